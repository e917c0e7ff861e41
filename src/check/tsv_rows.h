#pragma once

#include <memory>

#include "check/row_writer.h"

namespace vmsel::check {

// The form for a program (--tsv): a tab-separated row for each listing
// line (listing, line number, outcome, size, rules line, kind, message
// number), nothing else of the dry run; the usage as rows under a header
// row. report is that of the rules the listings are run under, and
// outlives the writer.
std::unique_ptr<RowWriter> tsv_rows(const RulesReport& report);

}  // namespace vmsel::check
