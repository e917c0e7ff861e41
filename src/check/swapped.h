#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "check/rules_check.h"
#include "common/dos_text.h"

namespace vmsel::check {

// Whether a line (less its line feed) is shaped as a listing's message
// line under the given columns: 15 bytes or more, a mark or a blank in
// column 1, a blank in column 2, and digits in the size field.
bool listing_shaped(std::string_view text, const Rules& rules);

// The lines of a listing that the rules reader would take as rules.
struct RulesInListing {
  std::uint64_t count = 0;
  int first_line = 0;      // counted by line feeds, from 1; 0 while none
  std::string first_text;  // that line, less its line feed
};

// Reads the listing through to its end, line by line, for lines that
// begin with a key.
RulesInListing find_rules_lines(DosReader& in);

// The warnings about the rules file as a whole, said after those about
// its lines: no key, or it reads as a listing (which, given a listing too,
// says the arguments look swapped).
void warn_whole_file(RulesReport& report, bool listing_given);
// The warning for a listing that holds rules.
void warn_rules_in_listing(RulesReport& report, const RulesInListing& found);

}  // namespace vmsel::check
