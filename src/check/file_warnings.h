#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "check/rules_check.h"
#include "listing/pass/dos_marks.h"
#include "listing/decide/tally.h"

namespace vmsel::check {

// The warnings about the rules file as a whole, said after those about
// its lines: no key, or it reads as a listing (which, given a listing too,
// says the arguments look swapped).
void warn_whole_file(RulesReport& report, bool listing_given);
// The warning for a listing that holds lines the rules reader takes as
// keys, as the loop over it counted them; empty when it holds none.
std::string rules_in_listing(const LineCounts& counts);

// A warning about a listing as a whole: the line it names (0 for none)
// and its text, empty when there is nothing to say.
struct ListingWarning {
  std::uint64_t line = 0;
  std::string text;
};
// VMSEL41b's refusal of a file given as the listing that is no listing (it
// holds rules, NUL bytes, or nothing that looks like a message), as the
// loop over it counted it.
ListingWarning listing_refusal(const LineCounts& counts, const Rules& rules);
// A Ctrl-Z that drops what follows it, in a listing VMSEL41b does not
// refuse (a refused one loses nothing).
ListingWarning ctrl_z_warning(const LineCounts& counts, const CtrlZCut& cut);

}  // namespace vmsel::check
