#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "listing/decide/tally.h"

namespace vmsel {

// What a run got, for --summary: the messages (the lines that are not
// short) and how many of them are selected.
struct RunCounts {
  std::uint64_t messages = 0;
  std::uint64_t selected = 0;
  // Rules lines the review added to the rules file (named as shown).
  std::uint64_t rules_added = 0;
  std::string rules_file = {};
};

// The one line --summary prints, with its line feed: "BOARD1.ULS: 14 of 34
// messages selected, Get 45 Kb (46,321 bytes) of 98 Kb counted", Get as
// the panel shows it, of the total the bar is drawn against (the selected
// and the R-lines); for a listing that is not there, "X.ULS: not found,
// nothing selected"; then, after a review that added rules, "; 2 rules
// added to R.CFG". name is as shown, its controls made visible already.
std::string summary_line(std::string_view name, std::uint8_t status, const Tally& tally, const RunCounts& counts);

}  // namespace vmsel
