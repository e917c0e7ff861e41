#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "check/rules_check.h"
#include "common/dos_text.h"
#include "common/file_ops.h"
#include "listing/classify.h"
#include "listing/dos_marks.h"
#include "listing/tally.h"

namespace vmsel::check {

// Whether a line (less its line feed) is shaped as a listing's message
// line under the given columns: 15 bytes or more, a mark or a blank in
// column 1, a blank in column 2, and digits in the size field.
bool listing_shaped(std::string_view text, const Rules& rules);

// What a look through the listing found, counted as VMSEL41b's loop counts
// it: the lines that the rules reader would take as rules and those that
// look like messages, and a Ctrl-Z that ends it early.
struct ListingLook {
  LineCounts counts;
  std::string first_rules_text;  // the first rules line, as read, less its line feed
  CtrlZCut ctrl_z;
};

// Reads the listing open on fd through in, past a byte-order mark, to its
// end. classifier decides the lines as VMSEL41b would.
ListingLook look_at_listing(FileOps& files, int fd, DosReader& in, const Classifier& classifier);

// The warnings about the rules file as a whole, said after those about
// its lines: no key, or it reads as a listing (which, given a listing too,
// says the arguments look swapped).
void warn_whole_file(RulesReport& report, bool listing_given);
// The warnings about a listing as a whole: VMSEL41b's refusal of a file
// that is no listing (it holds rules, NUL bytes, or nothing that looks
// like a message), and a Ctrl-Z that drops what follows it.
void warn_listing(RulesReport& report, const ListingLook& look);

}  // namespace vmsel::check
