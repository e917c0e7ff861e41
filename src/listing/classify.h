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

// Why a line got its category: the line itself (already marked, short,
// an R-line), or else the rules, with the key whose entry or setting
// excluded it (RuleKey::kNone where none did) and the index of the entry
// in its list.
enum class Reason : std::uint8_t { kRules, kMarked, kShort, kRLine };
struct Verdict {
  Category category = kSelected;
  Reason reason = Reason::kRules;
  RuleKey rule = RuleKey::kNone;
  int entry = -1;  // index in the list of the rule's key; -1 otherwise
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
// once per run: it keeps upper-cased copies of the entries, and the remark
// words as one automaton, so each line costs only the comparisons and one
// pass over its remark.
class Classifier {
 public:
  explicit Classifier(const Rules& rules);
  Classifier(const Classifier&) = delete;  // built once per run, used by reference
  Classifier& operator=(const Classifier&) = delete;

  const Rules& rules() const { return rules_; }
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
  using State = std::uint16_t;
  // Where a search through a remark stands: the automaton's state and the
  // lowest index of a word found so far (the number of words while none).
  struct Search {
    State state = 0;
    int best;
  };
  struct EntryTable;
  static int in_table(std::string_view field, const EntryTable& table);
  void build_automaton(const std::vector<std::string>& words);
  Search start_search() const;
  void feed(std::string_view text, Search& at, int enough) const;
  int any_word_in(std::string_view remark) const;
  int first_word_in(std::string_view remark) const;
  template <typename FindWord>
  Verdict decide(std::string_view string, FindWord find_word) const;

  // An exclusion list of six-byte entries, with the column of the field
  // compared.
  // A field is looked for among the entries only where its bit in
  // may_hold, one of 256 picked by a hash of the value, is set: most
  // fields match no entry, and go by in one test.
  struct EntryTable {
    RuleKey key;
    const std::int16_t* column;  // in rules_
    std::vector<Entry> entries;
    std::array<std::uint64_t, 4> may_hold;
  };
  const Rules& rules_;
  static constexpr std::size_t kTables = [] {
    std::size_t n = 0;
    for (const KeyRow& k : kKeys) n += k.read_as == ReadAs::kEntry ? 1 : 0;
    return n;
  }();
  std::array<EntryTable, kTables> tables_;  // in the order they are tried
  int words_ = 0;
  int empty_word_ = -1;  // index of the first empty word, which matches everywhere
  // The remark words as an Aho-Corasick automaton over classes of bytes:
  // a byte no word holds is class 0, a letter and its lower case share one.
  // Row s of next_ (1 << shift_ wide) gives the state after each class; the
  // states from first_found_ on are those in which a word ends, and
  // found_word_ holds for each the lowest index of the words ending there.
  std::array<std::uint8_t, 256> class_of_{};
  unsigned shift_ = 0;
  std::vector<State> next_;
  std::array<State, 256> from_root_{};  // row 0 of next_ by byte, for the bytes that begin no word
  State first_found_ = 1;
  std::vector<std::int16_t> found_word_;
};

}  // namespace vmsel
