#include "check/dry_run.h"

#include <cstring>

#include "check/message_fields.h"
#include "check/visible.h"
#include "common/ascii.h"
#include "listing/field.h"
#include "listing/figures.h"
#include "listing/line_reader.h"
#include "listing/walk.h"

namespace vmsel::check {

namespace {

constexpr std::string_view kOutcome[4] = {"selected", "r-line", "excluded", "short"};

using Count = unsigned long long;

// The rules-file line of the rule that decided a line, 0 where no line of
// the file did (nothing excluded it, or PERSONAL at its default).
int rule_line(const RulesReport& report, const Verdict& v) {
  const Origin* o = decided_by(report, v);
  return o == nullptr ? 0 : o->line;
}

// The kind of the key that decided the line, or "-" where no rule did.
std::string_view rule_kind(const Verdict& v) {
  if ((v.reason != Reason::kRules && v.reason != Reason::kKept) || v.rule == RuleKey::kNone) return "-";
  return row_of(v.rule).kind;
}

// Writes each line's row as the loop hands it on.
class DryRows : public LineSink {
 public:
  DryRows(const RulesReport& report, const FileNames& names, bool tsv, const DryOut& out, const Tally& tally)
      : report_(report), names_(names), tsv_(tsv), out_(out), tally_(tally) {}

  bool on_line(const LineView& line, const Verdict& v, std::uint32_t size) override {
    const Count n = static_cast<Count>(line.number);
    if (v.reason == Reason::kRules && v.rule == RuleKey::kNone && looks_like_no_message(line.text, report_.rules))
      out_.warnings << names_.listing << ':' << n
                    << ": warning: no size and no message number, yet 15 characters or more: VMSEL41b will mark "
                       "this line as a message to get\n";
    TextOut& rows = out_.rows;
    if (tsv_) {
      rows << n << '\t' << kOutcome[v.category] << '\t' << static_cast<Count>(size) << '\t'
           << static_cast<Count>(rule_line(report_, v)) << '\t' << rule_kind(v) << '\t'
           << message_number(line.text, report_.rules) << '\n';
    } else {
      reason_.clear();
      explain_line(reason_, report_.rules, report_, names_.rules, line.text, v, size, tally_);
      rows << names_.listing << ':' << n << ": " << reason_ << '\n';
    }
    return true;
  }

 private:
  const RulesReport& report_;
  const FileNames& names_;
  bool tsv_;
  const DryOut& out_;
  const Tally& tally_;  // as the loop counts it: an excluded line is in no sum
  std::string reason_;
};

}  // namespace

void dry_run(DosReader& in, const RulesReport& report, const Classifier& classifier, const FileNames& names,
             bool tsv, const DryOut& out, DryTotals& totals, bool fresh) {
  totals.tally.status = 1;
  FreshMarks fresh_marks;
  LineReader lines(in, fresh ? &fresh_marks : nullptr);
  DryRows rows(report, names, tsv, out, totals.tally);
  walk_listing(lines, classifier, Decide::kRule, rows, totals.tally, totals.counts);
}

std::string totals_text(const DryTotals& t) {
  const auto get = t.tally.getBYTES, tot = t.tally.totBYTES;
  std::string out = "Get: " + get_text(get) + " (" + std::to_string(get) + " bytes selected, of " +
                    std::to_string(tot) + " counted)";
  if (get == 0)
    out += ": *** All Mail has been Imported ***\n";
  else
    out += "; bar: " + std::to_string(bar_cells(get, tot)) + " of " + std::to_string(kBarCells) + " cells\n";
  const auto& c = t.counts.by_category;
  out += count_of(t.counts.lines, "line") + ": " + std::to_string(c[kSelected]) + " selected";
  if (t.counts.marked > 0) out += " (" + std::to_string(t.counts.marked) + " already marked)";
  out += ", " + count_of(c[kRLine], "R-line") + ", " + std::to_string(c[kExcluded]) + " excluded, " +
         count_of(c[kShortLine], "short line") + "\n";
  return out;
}

}  // namespace vmsel::check
