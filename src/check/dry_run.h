#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "check/file_warnings.h"
#include "check/rules_check.h"
#include "check/text_out.h"
#include "check/usage.h"
#include "common/dos_text.h"
#include "listing/decide/classify.h"
#include "listing/decide/tally.h"

namespace vmsel::check {

// What the dry run counted: the sums and the lines as the listing pass
// counts them.
struct DryTotals {
  Tally tally;
  LineCounts counts;
};

// The names the output gives the two files, as typed but escaped as each
// stream writes them (see check_main).
struct FileNames {
  std::string_view rules, listing;  // in the rows, on standard output
  std::string_view listing_warned;  // in the warnings, on standard error
};

// Where the dry run writes: its rows, and its warnings about the listing.
struct DryOut {
  TextOut& rows;
  TextOut& warnings;
};

class RowWriter;
class NearMisses;

// Walks the listing as VMSEL41b's pass does and hands each line's outcome
// to rows, which writes it in its form, after telling it of the listing.
// A line that VMSEL41b would mark though it looks like no message is
// warned of as it goes by, a file that VMSEL41b refuses as no listing
// after its last line. Writes nothing else anywhere. classifier must be
// built on report.rules. With usage, counts there what each rule decided.
// With fresh, a '*' in column 1 is taken as a blank, as VMSEL41b --fresh
// takes it. With near, each line is shown it, for the rules that nearly
// matched.
void dry_run(DosReader& in, const RulesReport& report, const Classifier& classifier, const FileNames& names,
             RowWriter& rows, const DryOut& out, DryTotals& totals, RuleUsage* usage = nullptr, bool fresh = false,
             NearMisses* near = nullptr);

// Writes a warning about the listing as a whole, if it says anything:
// "LISTING:LINE: warning: TEXT", without the line where it names none.
void write_listing_warning(TextOut& out, std::string_view listing, const ListingWarning& warning);

// The figures the summary panel would show, and the count of each outcome,
// each line after prefix.
std::string totals_text(const DryTotals& totals, std::string_view prefix = {});
// Adds one listing's totals to those over several.
void add_totals(DryTotals& all, const DryTotals& one);

}  // namespace vmsel::check
