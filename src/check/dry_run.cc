#include "check/dry_run.h"

#include <cstring>

#include "check/visible.h"
#include "common/ascii.h"
#include "listing/field.h"
#include "listing/figures.h"
#include "listing/line_reader.h"
#include "listing/message_fields.h"
#include "listing/walk.h"

namespace vmsel::check {

namespace {

constexpr std::string_view kOutcome[4] = {"selected", "r-line", "excluded", "short"};

using Count = unsigned long long;

const Origin* origin_of(const RulesReport& report, const Verdict& v) {
  if (v.rule == RuleKey::kNone) return nullptr;
  const KeyRow& key = row_of(v.rule);
  if (key.read_as == ReadAs::kNumber || key.read_as == ReadAs::kLimit) return &report.origin_of(v.rule);
  if (key.list < 0 || v.entry < 0) return nullptr;
  return &report.entries[static_cast<std::size_t>(key.list)][static_cast<std::size_t>(v.entry)];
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

// What in the line the entry or word of a list key matched, or the setting
// that excluded it.
std::string why_decided(const RulesReport& report, const FileNames& names, std::string_view line, const Verdict& v,
                        const Tally& tally, std::uint32_t size) {
  const Rules& r = report.rules;
  const Origin& o = *origin_of(report, v);
  const KeyRow& key = row_of(v.rule);
  const std::string name(key.name);
  if (key.read_as == ReadAs::kNumber)
    return "flag P, by " + (o.line == 0 ? name + " 0, the default" : by(names, o));
  if (v.rule == RuleKey::kMaxSize)
    return std::to_string(size) + " bytes, over the size limit, by " + by(names, o);
  if (v.rule == RuleKey::kMaxGet)
    return "would take Get past " + std::to_string(r.MAXGET) + " Kb (" + get_text(tally.getBYTES) +
           " got so far), by " + by(names, o);
  if (key.read_as == ReadAs::kEntry)
    return name + " " + quoted(field_at(line, r.*key.column, Rules::kEntryWidth)) + ", by " + by(names, o);
  const std::string_view word = stored_value(r, key, v.entry);
  const std::string up = upcase_ascii(std::string(word));
  if (up.empty()) return "the empty " + name + " word is found in every " + name + ", by " + by(names, o);
  const std::string_view remark = field_at(line, r.*key.column, std::string_view::npos);
  const std::size_t at = find_upper(remark, up);
  if (at == std::string_view::npos) return name + " word " + quoted(word) + ", by " + by(names, o);
  return name + " holds " + quoted(remark.substr(at, up.size())) + " at column " +
         std::to_string(static_cast<std::size_t>(r.*key.column) + at) + ", by " + by(names, o);
}

void describe(TextOut& out, const RulesReport& report, const FileNames& names, std::string_view line,
              const Verdict& v, std::uint32_t size, const Tally& tally) {
  switch (v.reason) {
    case Reason::kMarked: out << "selected, already marked: " << static_cast<Count>(size) << " bytes"; break;
    case Reason::kKept: out << "selected: kept, " << why_decided(report, names, line, v, tally, size); break;
    case Reason::kRules:
      if (v.rule != RuleKey::kNone) {
        out << "excluded: " << why_decided(report, names, line, v, tally, size);
        break;
      }
      out << "selected: " << static_cast<Count>(size) << " bytes"; break;
    case Reason::kRLine: out << "R-line: " << static_cast<Count>(size) << " bytes, counted in the total only"; break;
    case Reason::kShort: {
      const bool lf = !line.empty() && line.back() == '\n';
      out << "short line: " << count_of(line.size(), "byte") << (lf ? " with its line feed" : "") << ", fewer than 15";
      break;
    }
  }
}

// The rules-file line of the rule that decided a line, 0 where no line of
// the file did (nothing excluded it, or PERSONAL at its default).
int rule_line(const RulesReport& report, const Verdict& v) {
  const Origin* o = origin_of(report, v);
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
    if (v.reason == Reason::kRules && v.rule == RuleKey::kNone && !looks_like_message(line.text, report_.rules))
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
      describe(rows, report_, names_, line.text, v, size, tally_);
      rows << '\n';
    }
    return true;
  }

 private:
  const RulesReport& report_;
  const FileNames& names_;
  bool tsv_;
  const DryOut& out_;
  const Tally& tally_;  // as the loop counts it: an excluded line is in no sum
};

}  // namespace

void dry_run(DosReader& in, const RulesReport& report, const Classifier& classifier, const FileNames& names,
             bool tsv, const DryOut& out, DryTotals& totals) {
  totals.tally.status = 1;
  LineReader lines(in);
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
