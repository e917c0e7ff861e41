/*
 * Words the warnings that concern a file as a whole, from figures gathered while it was read.
 * warn_whole_file adds its warnings to the rules report, while the listing functions return theirs
 * for the caller to write. not_listing is the one judge of whether a file is a listing:
 * listing_refusal speaks only when it says no and ctrl_z_warning only when it says yes, so the
 * same counts never give both.
 */
#include "check/file_warnings.h"

#include <algorithm>

#include "check/blanks.h"
#include "common/ascii.h"
#include "listing/decide/classify.h"
#include "listing/decide/field.h"
#include "listing/pass/not_listing.h"
#include "listing/decide/size_field.h"

namespace vmsel::check {

namespace {

constexpr std::string_view kSwapped = "are the two arguments swapped? (the rules file comes first)";
constexpr std::string_view kListingAlone = "is it the listing? (the rules file comes first)";

}  // namespace

void warn_whole_file(RulesReport& report, bool listing_given) {
  const RulesShape& shape = report.shape;
  // A single line with a key is enough to rule out both warnings below.
  if (shape.key_lines > 0) return;
  add_file_warning(report, "no rule: every message of " + std::to_string(kShortLimit) +
                               " characters or more will be selected");
  if (reads_as_listing(shape))
    add_file_warning(report, "this reads as a listing, not as rules: no key, and " + std::to_string(shape.listing_shaped) +
                                 " of its " + count_of(shape.long_lines, "line") +
                                 " of " + std::to_string(kShortLimit) + " bytes or more are shaped as messages; " +
                                 std::string(listing_given ? kSwapped : kListingAlone));
}

std::string rules_in_listing(const LineCounts& counts) {
  if (counts.rules_lines == 0) return "";
  std::string text = "the listing holds rules, not messages: " + quoted(counts.rules_text) + " is a rules line";
  // The quoted line is one of those counted, so the rest is one fewer: 3 rules lines give "(and 2
  // more rules lines)".
  if (counts.rules_lines > 1) text += " (and " + count_of(counts.rules_lines - 1, "more rules line") + ")";
  return text + "; " + std::string(kSwapped);
}

ListingWarning listing_refusal(const LineCounts& counts, const Rules& rules) {
  const NotListing why = not_listing(counts);
  if (why == NotListing::kListing) return {};
  if (why == NotListing::kRules) return {counts.rules_line, rules_in_listing(counts)};
  return {0, "does not look like a listing (" + not_listing_reason(why, rules) +
                 "): VMSEL41b refuses it and changes nothing"};
}

ListingWarning ctrl_z_warning(const LineCounts& counts, const CtrlZCut& cut) {
  if (cut.line == 0 || not_listing(counts) != NotListing::kListing) return {};
  return {cut.line, ctrl_z_text(cut)};
}

}  // namespace vmsel::check
