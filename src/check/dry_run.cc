/*
 * Runs a listing through the shared listing loop without marking it, and turns what was counted
 * into text. dry_run sets up a line reader and a DryRows sink, and walk_listing then calls the
 * sink with each line and its verdict. The loop and the sink share one tally, the caller's, so a
 * row is written against the sums as they stand at that line. The verdict on the file as a whole
 * comes after the walk, since it rests on the finished counts. totals_text and add_totals work on
 * those same totals afterwards.
 */
#include "check/dry_run.h"

#include <string>

#include "check/file_warnings.h"
#include "check/near_miss.h"
#include "check/row_writer.h"
#include "listing/pass/dos_marks.h"
#include "listing/decide/explain.h"
#include "listing/decide/figures.h"
#include "listing/pass/line_reader.h"
#include "listing/decide/message_fields.h"
#include "listing/pass/walk.h"

namespace vmsel::check {

namespace {

using Count = unsigned long long;

// Hands each line the loop passes on to the row writer, with the warnings
// and the count of what each rule decided.
class DryRows : public LineSink {
 public:
  DryRows(const RulesReport& report, const FileNames& names, RowWriter& rows, const DryOut& out, const Tally& tally,
          RuleUsage* usage, NearMisses* near)
      : report_(report), names_(names), rows_(rows), out_(out), tally_(tally), usage_(usage), near_(near) {}

  bool on_line(LineView& line, const Verdict& v, std::uint32_t size) override {
    // kRules with no rule key is the default outcome: no rule excluded the line, so it is
    // selected. Other verdicts skip the test, and so does a line that looks like a message.
    if (v.reason == Reason::kRules && v.rule == RuleKey::kNone && !looks_like_message(line.text, report_.rules))
      out_.warnings << names_.listing_warned << ':' << static_cast<Count>(line.number)
                    << ": warning: no size and no message number, yet " << static_cast<Count>(kShortLimit)
                    << " characters or more: VMSEL41b will mark this line as a message to get\n";
    if (usage_ != nullptr) usage_->count(v, size);
    if (near_ != nullptr) near_->see(line.text, v);
    rows_.line(out_.rows, line, v, size, tally_);
    return true;
  }

 private:
  const RulesReport& report_;
  const FileNames& names_;
  RowWriter& rows_;
  const DryOut& out_;
  const Tally& tally_;  // as the loop counts it: an excluded line is in no sum
  RuleUsage* usage_;
  NearMisses* near_;
};

}  // namespace

void dry_run(DosReader& in, const RulesReport& report, const Classifier& classifier, const FileNames& names,
             RowWriter& rows, const DryOut& out, DryTotals& totals, RuleUsage* usage, bool fresh,
             NearMisses* near) {
  // The rule counter and the row writer are both told of the listing before its first line reaches
  // the sink.
  if (usage != nullptr) usage->begin_listing();
  rows.begin_listing(names);
  // Declared ahead of the reader, which is given its address, so that it is destroyed after the
  // reader.
  FreshMarks fresh_marks;
  LineReader lines(in, fresh ? &fresh_marks : nullptr);
  DryRows sink(report, names, rows, out, totals.tally, usage, near);
  // totals.tally is the object the sink holds by const reference: the loop changes it and the rows
  // see the change.
  walk_listing(lines, classifier, Decide::kRule, sink, totals.tally, totals.counts);
  write_listing_warning(out.warnings, names.listing_warned, listing_refusal(totals.counts, report.rules));
}

void write_listing_warning(TextOut& out, std::string_view listing, const ListingWarning& w) {
  // An empty text is how a ListingWarning says that there is nothing to warn of.
  if (w.text.empty()) return;
  out << listing;
  if (w.line > 0) out << ':' << static_cast<Count>(w.line);
  out << ": warning: " << w.text << '\n';
}

std::string totals_text(const DryTotals& t, std::string_view prefix) {
  const auto get = t.tally.getBYTES, tot = t.tally.totBYTES;
  std::string out = std::string(prefix) + "Get: " + get_text(get) + " (" + count_of(get, "byte") +
                    " selected, of " + std::to_string(tot) + " counted)";
  // With nothing to get, a fixed text takes the place of the bar, so bar_cells is called only with
  // a figure other than zero.
  if (get == 0)
    out += ": *** All Mail has been Imported ***\n";
  else
    out += "; bar: " + std::to_string(bar_cells(get, tot)) + " of " + std::to_string(kBarCells) + " cells\n";
  const auto& c = t.counts.by_category;
  out += std::string(prefix) + count_of(t.counts.lines, "line") + ": " + std::to_string(c[kSelected]) + " selected";
  if (t.counts.marked > 0) out += " (" + std::to_string(t.counts.marked) + " already marked)";
  out += ", " + count_of(c[kRLine], "R-line") + ", " + std::to_string(c[kExcluded]) + " excluded, " +
         count_of(c[kShortLine], "short line") + "\n";
  return out;
}

// Adds the sums, the line count, the categories and the marked lines, and no other count.
// listing_refusal also reads the rules lines, so it has to be asked about each listing's own
// totals, not about these.
void add_totals(DryTotals& all, const DryTotals& one) {
  all.tally.getBYTES += one.tally.getBYTES;
  all.tally.totBYTES += one.tally.totBYTES;
  all.counts.lines += one.counts.lines;
  for (std::size_t i = 0; i < all.counts.by_category.size(); ++i)
    all.counts.by_category[i] += one.counts.by_category[i];
  all.counts.marked += one.counts.marked;
}

}  // namespace vmsel::check
