#pragma once

#include <memory>

#include "check/bars.h"
#include "check/row_writer.h"

namespace vmsel::check {

// The form for a reader: the rules summary; for each listing line
// "LISTING:N: " and why it got its outcome, then the listing's totals;
// for each rules line that decided, "RULES:LINE 'TEXT': decided ..." and
// a bar of the lines it decided, scaled to the rule that decided most.
// report is that of the rules the listings are run under, and outlives
// the writer.
std::unique_ptr<RowWriter> text_rows(const RulesReport& report, const Look& look = {});

}  // namespace vmsel::check
