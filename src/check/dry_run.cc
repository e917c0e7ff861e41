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

int list_of(Reason r) {
  switch (r) {
    case Reason::kTo: return kToList;
    case Reason::kAd: return kAdList;
    case Reason::kFrom: return kFromList;
    case Reason::kRemark: return kRemList;
    default: return -1;
  }
}

const Origin* origin_of(const RulesReport& report, const Verdict& v) {
  if (v.reason == Reason::kPersonal) return &report.personal;
  const int list = list_of(v.reason);
  if (list < 0 || v.entry < 0) return nullptr;
  return &report.entries[static_cast<std::size_t>(list)][static_cast<std::size_t>(v.entry)];
}

// Where an upper-case word stands in text, ignoring ASCII case.
std::size_t find_upper(std::string_view text, const std::string& word) {
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && ascii_upper(text[i + k]) == word[k]) ++k;
    if (k == word.size()) return i;
  }
  return std::string_view::npos;
}

std::string by(const FileNames& names, const Origin& o) {
  return std::string(names.rules) + ":" + std::to_string(o.line) + " " + quoted(o.text);
}

std::string why_excluded(const RulesReport& report, const FileNames& names, std::string_view line, const Verdict& v) {
  const Rules& r = report.rules;
  const Origin& o = *origin_of(report, v);
  switch (v.reason) {
    case Reason::kPersonal:
      return "flag P, by " + (o.line == 0 ? std::string("PERSONAL 0, the default") : by(names, o));
    case Reason::kTo: return "TO " + quoted(field_at(line, r.P_TO, Rules::kEntryWidth)) + ", by " + by(names, o);
    case Reason::kAd: return "AD " + quoted(field_at(line, r.P_AD, Rules::kEntryWidth)) + ", by " + by(names, o);
    case Reason::kFrom:
      return "FROM " + quoted(field_at(line, r.P_FROM, Rules::kEntryWidth)) + ", by " + by(names, o);
    default: break;
  }
  const char* word = r.bufREM[v.entry];
  const std::string up = upcase_ascii(std::string(word, strnlen(word, Rules::kRemarkWidth)));
  if (up.empty()) return "the empty remark word is found in every remark, by " + by(names, o);
  const std::string_view remark = field_at(line, r.P_REM, std::string_view::npos);
  const std::size_t at = find_upper(remark, up);
  if (at == std::string_view::npos) return "remark word " + quoted(word) + ", by " + by(names, o);
  return "remark holds " + quoted(remark.substr(at, up.size())) + " at column " +
         std::to_string(static_cast<std::size_t>(r.P_REM) + at) + ", by " + by(names, o);
}

void describe(TextOut& out, const RulesReport& report, const FileNames& names, std::string_view line,
              const Verdict& v, std::uint32_t size) {
  switch (v.reason) {
    case Reason::kMarked: out << "selected, already marked: " << static_cast<Count>(size) << " bytes"; break;
    case Reason::kNoRule: out << "selected: " << static_cast<Count>(size) << " bytes"; break;
    case Reason::kRLine: out << "R-line: " << static_cast<Count>(size) << " bytes, counted in the total only"; break;
    case Reason::kShort: {
      const bool lf = !line.empty() && line.back() == '\n';
      out << "short line: " << count_of(line.size(), "byte") << (lf ? " with its line feed" : "") << ", fewer than 15";
      break;
    }
    default: out << "excluded: " << why_excluded(report, names, line, v); break;
  }
}

// The rules-file line of the rule that decided a line, 0 where no line of
// the file did (nothing excluded it, or PERSONAL at its default).
int rule_line(const RulesReport& report, const Verdict& v) {
  const Origin* o = origin_of(report, v);
  return o == nullptr ? 0 : o->line;
}

// "personal", "to", "ad", "from", "remark", or "-" where nothing excluded
// the line.
std::string_view rule_kind(const Verdict& v) {
  switch (v.reason) {
    case Reason::kPersonal: return "personal";
    case Reason::kTo: return "to";
    case Reason::kAd: return "ad";
    case Reason::kFrom: return "from";
    case Reason::kRemark: return "remark";
    default: return "-";
  }
}

// Writes each line's row as the loop hands it on.
class DryRows : public LineSink {
 public:
  DryRows(const RulesReport& report, const FileNames& names, bool tsv, const DryOut& out)
      : report_(report), names_(names), tsv_(tsv), out_(out) {}

  bool on_line(const LineView& line, const Verdict& v, std::uint32_t size) override {
    const Count n = static_cast<Count>(line.number);
    if (v.reason == Reason::kNoRule && looks_like_no_message(line.text, report_.rules))
      out_.warnings << names_.listing << ':' << n
                    << ": warning: no size and no message number, yet 15 characters or more: VMSEL41b will mark "
                       "this line as a message to get\n";
    TextOut& rows = out_.rows;
    if (tsv_) {
      rows << n << '\t' << kOutcome[v.category] << '\t' << static_cast<Count>(size) << '\t'
           << static_cast<Count>(rule_line(report_, v)) << '\t' << rule_kind(v) << '\t'
           << message_number(line.text, report_.rules) << '\n';
    } else {
      rows << names_.listing << ':' << n << ": ";
      describe(rows, report_, names_, line.text, v, size);
      rows << '\n';
    }
    return true;
  }

 private:
  const RulesReport& report_;
  const FileNames& names_;
  bool tsv_;
  const DryOut& out_;
};

}  // namespace

void dry_run(DosReader& in, const RulesReport& report, const Classifier& classifier, const FileNames& names,
             bool tsv, const DryOut& out, DryTotals& totals) {
  totals.tally.status = 1;
  LineReader lines(in);
  DryRows rows(report, names, tsv, out);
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
