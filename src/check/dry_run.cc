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

// The rules-file line of the rule that decided a line, 0 where no line of
// the file did (nothing excluded it, or PERSONAL at its default).
int rule_line(const RulesReport& report, const Verdict& v) {
  const Origin* o = decided_by(report, v);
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

  bool on_line(LineView& line, const Verdict& v, std::uint32_t size) override {
    const Count n = static_cast<Count>(line.number);
    if (v.reason == Reason::kRules && v.rule == RuleKey::kNone && !looks_like_message(line.text, report_.rules))
      out_.warnings << names_.listing_warned << ':' << n
                    << ": warning: no size and no message number, yet " << static_cast<unsigned long long>(kShortLimit)
                    << " characters or more: VMSEL41b will mark this line as a message to get\n";
    if (usage_ != nullptr) usage_->count(v, size);
    TextOut& rows = out_.rows;
    if (tsv_) {
      write_tsv(rows, n, v, size, message_number(line.text, report_.rules, number_width_));
    } else {
      reason_.clear();
      explain_line(reason_, report_.rules, report_, names_.rules, line.text, v, size, tally_);
      rows << names_.listing << ':' << n << ": " << reason_ << '\n';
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
    const int list = row_of(v.rule).list;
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
  std::string reason_;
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
  std::array<Short, kKeyCount> by_setting_;  // by key
};

}  // namespace

void dry_run(DosReader& in, const RulesReport& report, const Classifier& classifier, const FileNames& names,
             bool tsv, const DryOut& out, DryTotals& totals, RuleUsage* usage, bool fresh) {
  if (usage != nullptr) usage->begin_listing();
  FreshMarks fresh_marks;
  LineReader lines(in, fresh ? &fresh_marks : nullptr);
  DryRows rows(report, names, tsv, out, totals.tally, usage);
  walk_listing(lines, classifier, Decide::kRule, rows, totals.tally, totals.counts);
  write_listing_warning(out.warnings, names.listing_warned, listing_refusal(totals.counts, report.rules));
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
  all.tally.getBYTES += one.tally.getBYTES;
  all.tally.totBYTES += one.tally.totBYTES;
  all.counts.lines += one.counts.lines;
  for (std::size_t i = 0; i < all.counts.by_category.size(); ++i)
    all.counts.by_category[i] += one.counts.by_category[i];
  all.counts.marked += one.counts.marked;
}

}  // namespace vmsel::check
