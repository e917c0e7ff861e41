#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "check/rules_check.h"
#include "check/text_out.h"
#include "common/dos_text.h"
#include "listing/classify.h"
#include "listing/tally.h"

namespace vmsel::check {

// What the dry run counted: the sums and the lines as the listing pass
// counts them.
struct DryTotals {
  Tally tally;
  LineCounts counts;
};

// The names the output gives the two files, as typed.
struct FileNames {
  std::string_view rules, listing;
};

// Where the dry run writes: its rows, and its warnings about the listing.
struct DryOut {
  TextOut& rows;
  TextOut& warnings;
};

// Walks the listing as VMSEL41b's pass does and writes each line's
// outcome: with tsv, one tab-separated line (number, outcome, size, rules
// line, kind, message number); otherwise a line that says why. A line
// that VMSEL41b would mark though it looks like no message is warned of.
// Writes nothing else anywhere. classifier must be built on report.rules;
// in is set to read the listing's first line.
void dry_run(DosReader& in, const RulesReport& report, const Classifier& classifier, const FileNames& names,
             bool tsv, const DryOut& out, DryTotals& totals);

// The figures the summary panel would show, and the count of each outcome.
std::string totals_text(const DryTotals& totals);

}  // namespace vmsel::check
