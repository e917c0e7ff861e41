#pragma once

#include <memory>

#include "check/bars.h"
#include "check/row_writer.h"

namespace vmsel::check {

// The form for a program (--tsv): a tab-separated row for each listing
// line (listing, line number, outcome, size, rules line, kind, message
// number), nothing else of the dry run; the usage as rows under a header
// row, then the rules that nearly matched under a header row of their
// own. report is that of the rules the listings are run under, and
// outlives the writer; it draws no bars, whatever the look.
std::unique_ptr<RowWriter> tsv_rows(const RulesReport& report, const Look& look = {});

}  // namespace vmsel::check
