#include "check/dry_run.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <vector>

#include "check/swapped.h"
#include "check/visible.h"
#include "common/ascii.h"
#include "listing/field.h"
#include "listing/figures.h"
#include "listing/dos_marks.h"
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
    return count_of(size, "byte") + ", over the size limit, by " + by(names, o);
  if (v.rule == RuleKey::kMaxGet)
    return "would take Get past " + limit_text(RuleKey::kMaxGet, r.MAXGET) + " (" + get_text(tally.getBYTES) +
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
    case Reason::kMarked: out << "selected, already marked: " << count_of(size, "byte"); break;
    case Reason::kKept: out << "selected: kept, " << why_decided(report, names, line, v, tally, size); break;
    case Reason::kRules:
      if (v.rule != RuleKey::kNone) {
        out << "excluded: " << why_decided(report, names, line, v, tally, size);
        break;
      }
      out << "selected: " << count_of(size, "byte"); break;
    case Reason::kRLine: out << "R-line: " << count_of(size, "byte") << ", counted in the total only"; break;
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

// The kind of the key that decided the line, "marked" for a line marked
// before, or "-" where no rule did.
std::string_view rule_kind(const Verdict& v) {
  if (v.reason == Reason::kMarked) return "marked";
  if ((v.reason != Reason::kRules && v.reason != Reason::kKept) || v.rule == RuleKey::kNone) return "-";
  return row_of(v.rule).kind;
}

// Writes each line's row as the loop hands it on.
class DryRows : public LineSink {
 public:
  DryRows(const RulesReport& report, const FileNames& names, bool tsv, const DryOut& out, const Tally& tally,
          RuleUsage* usage)
      : report_(report),
        names_(names),
        tsv_(tsv),
        out_(out),
        tally_(tally),
        usage_(usage),
        number_width_(message_width(report.rules)) {
    if (tsv_) work_out_columns();
  }

  bool on_line(const LineView& line, const Verdict& v, std::uint32_t size) override {
    const Count n = static_cast<Count>(line.number);
    if (v.reason == Reason::kRules && v.rule == RuleKey::kNone && !looks_like_message(line.text, report_.rules))
      out_.warnings << names_.listing << ':' << n
                    << ": warning: no size and no message number, yet 15 characters or more: VMSEL41b will mark "
                       "this line as a message to get\n";
    if (usage_ != nullptr) usage_->count(v, size);
    TextOut& rows = out_.rows;
    if (tsv_) {
      write_tsv(rows, n, v, size, message_number(line.text, report_.rules, number_width_));
    } else {
      rows << names_.listing << ':' << n << ": ";
      describe(rows, report_, names_, line.text, v, size, tally_);
      rows << '\n';
    }
    return true;
  }

 private:
  // A short field padded so that it is copied in one step of a fixed
  // size.
  struct Short {
    static constexpr std::size_t kRoom = 32;
    std::array<char, kRoom> bytes{};
    std::size_t size = 0;
    static Short of(std::string_view text) {
      Short f;
      f.size = std::min(text.size(), kRoom);
      std::copy_n(text.begin(), f.size, f.bytes.begin());
      return f;
    }
  };

  // The row put together where it is buffered, its fields but the size
  // and the message number worked out before: a million rows cost a few
  // million calls less.
  void write_tsv(TextOut& rows, Count n, const Verdict& v, std::uint32_t size, std::string_view number) {
    constexpr std::size_t kDigits = std::numeric_limits<Count>::digits10 + 1;
    const std::size_t need = 4 * Short::kRoom + kDigits + 1 + number.size() + 1;
    if (names_.listing.size() + 1 > Short::kRoom || need > TextOut::kBlock) {
      rows << names_.listing << '\t' << n << '\t' << kOutcome[v.category] << '\t' << static_cast<Count>(size)
           << '\t' << static_cast<Count>(rule_line(report_, v)) << '\t' << rule_kind(v) << '\t' << number << '\n';
      return;
    }
    char* p = rows.room(need);
    const auto put = [&p](const Short& f) {
      std::memcpy(p, f.bytes.data(), Short::kRoom);
      p += f.size;
    };
    put(listing_);
    put(line_number_.next(n));
    put(outcomes_[v.category]);
    p = std::to_chars(p, p + kDigits, size).ptr;
    *p++ = '\t';
    put(decided_by(v));
    p = std::copy(number.begin(), number.end(), p);
    *p++ = '\n';
    rows.commit(p);
  }

  // The rules line and kind columns of the rule that decided, each with
  // its tab.
  const Short& decided_by(const Verdict& v) const {
    if (v.reason == Reason::kMarked) return marked_;
    if ((v.reason != Reason::kRules && v.reason != Reason::kKept) || v.rule == RuleKey::kNone) return none_;
    const int list = kListOf[static_cast<std::size_t>(v.rule)];
    if (list >= 0) return by_entry_[static_cast<std::size_t>(list)][static_cast<std::size_t>(v.entry)];
    return by_setting_[static_cast<std::size_t>(v.rule)];
  }

  void work_out_columns() {
    listing_ = Short::of(std::string(names_.listing) + "\t");
    for (std::size_t c = 0; c < outcomes_.size(); ++c) outcomes_[c] = Short::of(std::string(kOutcome[c]) + "\t");
    const auto columns = [this](const Verdict& v) {
      return Short::of(std::to_string(rule_line(report_, v)) + "\t" + std::string(rule_kind(v)) + "\t");
    };
    none_ = columns({});
    marked_ = columns({kSelected, Reason::kMarked});
    for (const KeyRow& key : kKeys) {
      const Verdict v{kExcluded, Reason::kRules, key.key};
      if (key.list < 0) {
        by_setting_[static_cast<std::size_t>(key.key)] = columns(v);
        continue;
      }
      auto& texts = by_entry_[static_cast<std::size_t>(key.list)];
      const std::size_t count = report_.entries_of(key.key).size();
      for (std::size_t slot = 0; slot < count; ++slot)
        texts.push_back(columns({v.category, v.reason, v.rule, static_cast<int>(slot)}));
    }
  }

  const RulesReport& report_;
  const FileNames& names_;
  bool tsv_;
  const DryOut& out_;
  const Tally& tally_;  // as the loop counts it: an excluded line is in no sum
  RuleUsage* usage_;
  std::size_t number_width_;
  // The rows' line numbers, counted in decimal, each with its tab: each
  // is the last one and 1.
  struct Counter {
    Short text = Short::of("0\t");
    Count value = 0;
    const Short& next(Count n) {
      if (n != value + 1 || n == std::numeric_limits<Count>::max()) {
        text = Short::of(std::to_string(n) + "\t");
      } else {
        std::size_t i = text.size - 1;  // the tab's
        while (i > 0 && text.bytes[i - 1] == '9') text.bytes[--i] = '0';
        if (i > 0) {
          ++text.bytes[i - 1];
        } else {
          std::copy_backward(text.bytes.begin(), text.bytes.begin() + static_cast<std::ptrdiff_t>(text.size),
                             text.bytes.begin() + static_cast<std::ptrdiff_t>(text.size) + 1);
          text.bytes[0] = '1';
          ++text.size;
        }
      }
      value = n;
      return text;
    }
  };
  Counter line_number_;
  Short listing_;
  std::array<Short, std::size(kOutcome)> outcomes_;
  Short none_;  // where no rule decided
  Short marked_;  // a line marked before
  std::array<std::vector<Short>, kLists> by_entry_;  // by list, then slot
  std::array<Short, std::size(kKeys) + 1> by_setting_;  // by key
};

}  // namespace

void dry_run(DosReader& in, const RulesReport& report, const Classifier& classifier, const FileNames& names,
             bool tsv, const DryOut& out, DryTotals& totals, RuleUsage* usage) {
  totals.tally.status = 1;
  if (usage != nullptr) usage->begin_listing();
  LineReader lines(in);
  DryRows rows(report, names, tsv, out, totals.tally, usage);
  walk_listing(lines, classifier, Decide::kRule, rows, totals.tally, totals.counts);
  write_listing_warning(out.warnings, names.listing, listing_refusal(totals.counts, report.rules));
}

void write_listing_warning(TextOut& out, std::string_view listing, const ListingWarning& w) {
  if (w.text.empty()) return;
  out << listing;
  if (w.line > 0) out << ':' << static_cast<Count>(w.line);
  out << ": warning: " << w.text << '\n';
}

std::string totals_text(const DryTotals& t, std::string_view prefix) {
  const auto get = t.tally.getBYTES, tot = t.tally.totBYTES;
  std::string out = std::string(prefix) + "Get: " + get_text(get) + " (" + count_of(get, "byte") +
                    " selected, of " + std::to_string(tot) + " counted)";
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

void add_totals(DryTotals& all, const DryTotals& one) {
  all.tally.status = 1;
  all.tally.getBYTES += one.tally.getBYTES;
  all.tally.totBYTES += one.tally.totBYTES;
  all.counts.lines += one.counts.lines;
  for (std::size_t i = 0; i < all.counts.by_category.size(); ++i)
    all.counts.by_category[i] += one.counts.by_category[i];
  all.counts.marked += one.counts.marked;
}

}  // namespace vmsel::check
