#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "check/rules_check.h"
#include "check/text_out.h"
#include "common/dos_text.h"
#include "listing/classify.h"
#include "listing/tally.h"

namespace vmsel::check {

// What the dry run counted: the sums as the listing pass adds them, and
// the lines of each outcome.
struct DryTotals {
  Tally tally;
  std::uint64_t lines = 0;
  std::array<std::uint64_t, 4> by_category = {};  // indexed by Category
  std::uint64_t marked = 0;                       // selected lines marked before
};

// The names the output gives the two files, as typed.
struct FileNames {
  std::string_view rules, listing;
};

// Classifies every line of the listing as VMSEL41b's pass does and writes
// its outcome: with tsv, one tab-separated line (number, outcome, size,
// rules line, kind); otherwise a line that says why. Writes nothing else
// anywhere. classifier must be built on report.rules.
void dry_run(DosReader& in, const RulesReport& report, const Classifier& classifier, const FileNames& names,
             bool tsv, TextOut& out, DryTotals& totals);

// The figures the summary panel would show, and the count of each outcome.
std::string totals_text(const DryTotals& totals);

}  // namespace vmsel::check
