#include "check/tsv_rows.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "check/row_number.h"

#include "listing/decide/explain.h"
#include "listing/decide/message_fields.h"

namespace vmsel::check {

namespace {

using Count = unsigned long long;

constexpr std::string_view kOutcome[4] = {"selected", "r-line", "excluded", "short"};
constexpr std::string_view kUsageHeader = "rules\tline\tkey\tvalue\tlines\tbytes\tlistings\n";
constexpr std::string_view kNearHeader = "rules\tline\tkey\tvalue\tnear\tseen\tlines\n";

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

class TsvRows : public RowWriter {
 public:
  explicit TsvRows(const RulesReport& report) : report_(report), number_width_(message_width(report.rules)) {
    work_out_columns();
  }

  void rules(TextOut&) override {}

  void begin_listing(const FileNames& names) override {
    names_ = names;
    listing_ = Short::of(std::string(names.listing) + "\t");
    line_number_ = RowNumber("\t");
  }

  void line(TextOut& out, const LineView& line, const Verdict& v, std::uint32_t size, const Tally&) override {
    write_row(out, static_cast<Count>(line.number), v, size,
              message_number(line.text, report_.rules, number_width_));
  }

  void end_listing(TextOut&, const DryTotals&, bool) override {}
  void end_all(TextOut&, const DryTotals&, std::size_t) override {}

  void begin_usage(TextOut& out, const RuleUsage&) override { out << kUsageHeader; }

  void usage_row(TextOut& out, const UsageRow& row) override {
    const RuleUse& use = row.use;
    out << row.rules << '\t' << static_cast<Count>(row.line) << '\t' << row.key.spelling << '\t'
        << visible(row.text.substr(row.key.spelling.size())) << '\t' << static_cast<Count>(use.lines) << '\t'
        << static_cast<Count>(use.bytes) << '\t' << static_cast<Count>(use.listings) << '\n';
  }

  // A row for each value seen near a rule: "inside" for a word found
  // inside a longer one, "blanks" or "begins" for a field near an entry.
  void near_misses(TextOut& out, const std::vector<NearMiss>& found) override {
    if (found.empty()) return;
    out << kNearHeader;
    for (const NearMiss& m : found) {
      const std::string_view value = std::string_view(m.origin->text).substr(m.key->spelling.size());
      for (const Seen& seen : m.seen)
        out << names_.rules << '\t' << static_cast<Count>(m.origin->line) << '\t' << m.key->spelling << '\t'
            << visible(value) << '\t'
            << (m.key->read_as == ReadAs::kWord ? std::string_view("inside") : near_kind(m.stored, seen.text)) << '\t'
            << visible(seen.text) << '\t' << static_cast<Count>(seen.lines) << '\n';
    }
  }

 private:
  // The row put together where it is buffered, its fields but the size
  // and the message number worked out before: a million rows cost a few
  // million calls less.
  void write_row(TextOut& out, Count n, const Verdict& v, std::uint32_t size, std::string_view number) {
    constexpr std::size_t kDigits = std::numeric_limits<Count>::digits10 + 1;
    const std::size_t need = 4 * Short::kRoom + kDigits + 1 + number.size() + 1;
    if (names_.listing.size() + 1 > Short::kRoom || need > TextOut::kBlock) {
      out << names_.listing << '\t' << n << '\t' << kOutcome[v.category] << '\t' << static_cast<Count>(size) << '\t'
          << static_cast<Count>(rule_line(report_, v)) << '\t' << rule_kind(v) << '\t' << number << '\n';
      return;
    }
    char* p = out.room(need);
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
    out.commit(p);
  }

  // The rules line and kind columns of the rule that decided, each with
  // its tab.
  const Short& decided_by(const Verdict& v) const {
    if (v.reason == Reason::kMarked) return marked_;
    if ((v.reason != Reason::kRules && v.reason != Reason::kKept) || v.rule == RuleKey::kNone) return none_;
    const int list = row_of(v.rule).list;
    if (list >= 0) return by_entry_[static_cast<std::size_t>(list)][static_cast<std::size_t>(v.entry)];
    return by_setting_[key_index(v.rule)];
  }

  void work_out_columns() {
    for (std::size_t c = 0; c < outcomes_.size(); ++c) outcomes_[c] = Short::of(std::string(kOutcome[c]) + "\t");
    const auto columns = [this](const Verdict& v) {
      return Short::of(std::to_string(rule_line(report_, v)) + "\t" + std::string(rule_kind(v)) + "\t");
    };
    none_ = columns({});
    marked_ = columns({kSelected, Reason::kMarked});
    for (const KeyRow& key : kKeys) {
      const Verdict v{kExcluded, Reason::kRules, key.key};
      if (key.list < 0) {
        by_setting_[key_index(key.key)] = columns(v);
        continue;
      }
      auto& texts = by_entry_[static_cast<std::size_t>(key.list)];
      const std::size_t count = report_.entries_of(key.key).size();
      for (std::size_t slot = 0; slot < count; ++slot)
        texts.push_back(columns({v.category, v.reason, v.rule, static_cast<int>(slot)}));
    }
  }

  const RulesReport& report_;
  std::size_t number_width_;
  FileNames names_;
  RowNumber line_number_{"\t"};
  Short listing_;
  std::array<Short, std::size(kOutcome)> outcomes_;
  Short none_;    // where no rule decided
  Short marked_;  // a line marked before
  std::array<std::vector<Short>, kLists> by_entry_;  // by list, then slot
  std::array<Short, kKeyCount> by_setting_;          // by key
};

}  // namespace

std::unique_ptr<RowWriter> tsv_rows(const RulesReport& report, const Look& /*look*/) {
  return std::make_unique<TsvRows>(report);
}

}  // namespace vmsel::check
