#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/rules.h"

namespace vmsel {

// Line categories, the values of skip.
enum Category : int { kSelected = 0, kRLine = 1, kExcluded = 2, kShortLine = 3 };

// Lines shorter than this, line feed included, are short lines.
constexpr std::size_t kShortLimit = 15;

// The field of `width` bytes at 1-based column `col`, cut at the line's end;
// empty when the column lies below 1 or past the end.
std::string_view field_at(std::string_view line, int col, std::size_t width);

// Decides the category of one listing line under a set of rules. Built
// once per run: it keeps upper-cased copies of the entries and remark words
// so each line costs only the comparisons.
class Classifier {
 public:
  explicit Classifier(const Rules& rules);
  Classifier(const Classifier&) = delete;  // by_first_ points into rem_
  Classifier& operator=(const Classifier&) = delete;
  int classify(std::string_view string);

 private:
  // Six upper-cased bytes packed in one number, so an entry is compared
  // in one step.
  using Entry = std::uint64_t;
  static bool in_table(std::string_view field, const std::vector<Entry>& table);
  bool remark_excluded(std::string_view remark);

  const Rules& rules_;
  std::vector<Entry> to_, ad_, from_;
  std::vector<std::string> rem_;
  // The remark words by their first byte, so a remark is searched in one
  // pass however many words there are; an empty word matches everywhere.
  std::array<std::vector<const std::string*>, 256> by_first_;
  bool empty_word_ = false;
};

}  // namespace vmsel
