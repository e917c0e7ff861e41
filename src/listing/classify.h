#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listing/category.h"
#include "rules/rules.h"

namespace vmsel {

// Lines shorter than this, line feed included, are short lines.
constexpr std::size_t kShortLimit = 15;

// Why a line got its category: the test that decided it, and for the
// exclusion lists the index of the entry that matched.
enum class Reason : std::uint8_t { kNoRule, kMarked, kShort, kRLine, kPersonal, kTo, kAd, kFrom, kRemark };
struct Verdict {
  Category category = kSelected;
  Reason reason = Reason::kNoRule;
  int entry = -1;  // index in bufTO, bufAD, bufFROM or bufREM; -1 otherwise
  bool operator==(const Verdict&) const = default;
};

// The rest of a line that is too long to be held whole, piece by piece.
class LineRest {
 public:
  virtual ~LineRest() = default;
  // The next piece; false after the line's last one.
  virtual bool next(std::string_view& piece) = 0;
};

// Decides the category of one listing line under a set of rules. Built
// once per run: it keeps upper-cased copies of the entries and remark words
// so each line costs only the comparisons.
class Classifier {
 public:
  explicit Classifier(const Rules& rules);
  Classifier(const Classifier&) = delete;  // by_first_ points into rem_
  Classifier& operator=(const Classifier&) = delete;

  Category classify(std::string_view string) const;
  // The same decision, with the rule that made it; where several rules
  // would exclude the line, the first one tried, and within a list the
  // first entry in the rules file's order.
  Verdict explain(std::string_view string) const;
  // For a line of which only the start is held: head holds its first
  // bytes (every field but the remark lies within them) and rest gives the
  // remainder; the remark is searched as it streams by.
  Verdict explain_long(std::string_view head, LineRest& rest) const;

 private:
  // Six upper-cased bytes packed in one number, so an entry is compared
  // in one step.
  using Entry = std::uint64_t;
  static int in_table(std::string_view field, const std::vector<Entry>& table);
  bool remark_excluded(std::string_view remark) const;
  int first_word_in(std::string_view remark) const;
  Verdict fields(std::string_view string) const;

  const Rules& rules_;
  std::vector<Entry> to_, ad_, from_;
  std::vector<std::string> rem_;
  std::size_t longest_word_ = 0;
  // The remark words by their first byte, so a remark is searched in one
  // pass however many words there are; an empty word matches everywhere.
  std::array<std::vector<const std::string*>, 256> by_first_;
  bool empty_word_ = false;
};

}  // namespace vmsel
