/*
 * Tells when the listing and the rules file look to have been given in each other's place, and
 * words the warnings. look_at_listing walks the listing once, gathering counts, the first rules
 * line and any Ctrl-Z cut into a ListingLook, which warn_listing turns into warnings.
 * warn_whole_file judges the rules file from counts already in the report, so the rules must have
 * been read before it is called.
 */
#include "check/swapped.h"

#include <algorithm>

#include "check/visible.h"
#include "common/ascii.h"
#include "listing/classify.h"
#include "listing/field.h"
#include "listing/line_reader.h"
#include "listing/not_listing.h"
#include "listing/size_field.h"
#include "listing/walk.h"

namespace vmsel::check {

namespace {

constexpr std::string_view kSwapped = "are the two arguments swapped? (the rules file comes first)";
constexpr std::string_view kListingAlone = "is it the listing? (the rules file comes first)";

std::string str(std::uint64_t n) { return std::to_string(n); }

}  // namespace

bool listing_shaped(std::string_view text, const Rules& rules) {
  // Comes first, as the next tests index the first two characters.
  if (text.size() < kShortLimit) return false;
  if (text[0] != ' ' && text[0] != '*' && text[0] != 'R') return false;
  if (text[1] != ' ') return false;
  const std::string_view size = field_at(text, rules.P_SIZE, kSizeWidth);
  const std::size_t lead = leading_blanks(size);
  // Blanks may lead the digits but not follow or replace them: "  812" passes, "812  " and an
  // all-blank field fail.
  return lead < size.size() && std::all_of(size.begin() + static_cast<std::ptrdiff_t>(lead), size.end(),
                                           [](char c) { return ascii_digit(c); });
}

namespace {

// Keeps the first rules line's text, as it was before the loop marked it.
class FirstRulesLine : public LineSink {
 public:
  FirstRulesLine(const LineCounts& counts, std::string& text) : counts_(counts), text_(text) {}
  bool on_line(const LineView& line, const Verdict&, std::uint32_t) override {
    // counts_ is the walk's own, so this matches only because a line is counted before it comes
    // here.
    if (line.number != counts_.rules_line) return true;
    std::string_view t = line.text;
    if (line.rest == nullptr && !t.empty() && t.back() == '\n') t.remove_suffix(1);
    text_.assign(t.substr(0, kRulesPiece));
    // Column 1 is put back in the copy alone; line.text keeps the mark.
    text_[0] = counts_.rules_line_start;
    return true;
  }

 private:
  const LineCounts& counts_;
  std::string& text_;
};

}  // namespace

ListingLook look_at_listing(FileOps& files, int fd, DosReader& in, const Classifier& classifier) {
  ListingLook look;
  skip_byte_order_mark(in);
  LineReader lines(in);
  // first writes into look, so look must stay in place until the walk ends.
  FirstRulesLine first(look.counts, look.first_rules_text);
  Tally tally;
  walk_listing(lines, classifier, Decide::kCategory, first, tally, look.counts);
  // Needs the walk's line count, so it comes after it.
  look.ctrl_z = ctrl_z_cut(files, fd, in, look.counts.lines);
  return look;
}

void warn_whole_file(RulesReport& report, bool listing_given) {
  if (report.key_lines > 0) return;
  add_file_warning(report, "no rule: every message of 15 characters or more will be selected");
  // Half is enough: 3 of 6 warns, 2 of 5 doesn't. The test above zero keeps out a file with no
  // long lines, where 0 >= 0 would hold.
  if (report.listing_shaped > 0 && report.listing_shaped * 2 >= report.long_lines)
    add_file_warning(report, "this reads as a listing, not as rules: no key, and " + str(report.listing_shaped) +
                                 " of its " + count_of(report.long_lines, "line") +
                                 " of 15 bytes or more are shaped as messages; " +
                                 std::string(listing_given ? kSwapped : kListingAlone));
}

void warn_listing(RulesReport& report, const ListingLook& look) {
  const LineCounts& c = look.counts;
  const NotListing why = not_listing(c);
  if (why == NotListing::kRules) {
    std::string text = "the listing holds rules, not messages: " + quoted(look.first_rules_text) + " is a rules line";
    // The quoted line is not counted again: of 4 rules lines, 3 are more.
    if (c.rules_lines > 1) text += " (and " + count_of(c.rules_lines - 1, "more rules line") + ")";
    text += "; " + std::string(kSwapped);
    add_listing_warning(report, static_cast<int>(c.rules_line), std::move(text));
  } else if (why != NotListing::kListing) {
    add_listing_warning(report, 0,
                        "does not look like a listing (" + not_listing_reason(why, report.rules) +
                            "): VMSEL41b refuses it and changes nothing");
  }
  // A refused file loses nothing to its Ctrl-Z.
  if (why == NotListing::kListing && look.ctrl_z.line != 0)
    add_listing_warning(report, static_cast<int>(look.ctrl_z.line), ctrl_z_text(look.ctrl_z));
}

}  // namespace vmsel::check
