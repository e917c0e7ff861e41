#include "check/text_rows.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "check/bars.h"
#include "check/line_reason.h"
#include "check/row_number.h"

#include "listing/decide/explain.h"

namespace vmsel::check {

namespace {

using Count = unsigned long long;

class TextRows : public RowWriter {
 public:
  TextRows(const RulesReport& report, const Look& look) : report_(report), look_(look) {}

  void rules(TextOut& out) override { out << rules_summary(report_); }

  void begin_listing(const FileNames& names) override {
    names_ = names;
    line_number_ = RowNumber(": ");
    reason_text_.emplace(report_.rules, report_, names_.rules);
  }

  // The row put together where it is buffered; explain_line writes what
  // does not fit in a block, or what the rules have no origin noted for.
  void line(TextOut& out, const LineView& line, const Verdict& v, std::uint32_t size, const Tally& tally) override {
    const std::size_t need = names_.listing.size() + 1 + Short::kRoom + reason_text_->most() + 1;
    if (need <= TextOut::kBlock) {
      char* p = out.room(need);
      std::memcpy(p, names_.listing.data(), names_.listing.size());
      p += names_.listing.size();
      *p++ = ':';
      const Short& number = line_number_.next(static_cast<Count>(line.number));
      std::memcpy(p, number.bytes.data(), Short::kRoom);
      p += number.size;
      p = reason_text_->write(p, line.text, v, size, tally);
      if (p != nullptr) {
        *p++ = '\n';
        out.commit(p);
        return;
      }
    }
    reason_.clear();
    explain_line(reason_, report_.rules, report_, names_.rules, line.text, v, size, tally);
    out << names_.listing << ':' << static_cast<Count>(line.number) << ": " << reason_ << '\n';
  }

  void end_listing(TextOut& out, const DryTotals& totals, bool several) override {
    out << totals_text(totals, several ? std::string(names_.listing) + ": " : std::string());
  }

  void end_all(TextOut& out, const DryTotals& all, std::size_t listings) override {
    if (listings > 1) out << totals_text(all, "all " + count_of(listings, "listing") + ": ");
  }

  // The bars of the rules that decided lines begin in one column, after
  // the longest of their texts; those that decided nothing have none.
  void begin_usage(TextOut&, const RuleUsage& usage) override {
    most_ = 0;
    bar_at_ = 0;
    const auto measure = [this, &usage](const KeyRow& key, const Origin& o, const RuleUse& use) {
      if (use.lines == 0) return;
      most_ = std::max(most_, use.lines);
      bar_at_ = std::max(bar_at_, columns_of(usage_text({names_.rules, o.line, key, o.text, use, usage.listings})) + 2);
    };
    for (const KeyRow& key : kKeys) {
      if (key.list < 0) continue;
      const auto list = static_cast<std::size_t>(key.list);
      const std::vector<Origin>& origins = report_.entries[list];
      for (std::size_t slot = 0; slot < origins.size() && slot < usage.entries[list].size(); ++slot)
        measure(key, origins[slot], usage.entries[list][slot]);
    }
    for (const KeyRow* key : kLimitKeys)
      if (report_.origin_of(key->key).line != 0)
        measure(*key, report_.origin_of(key->key), usage.limits[key_index(key->key)]);
  }

  void usage_row(TextOut& out, const UsageRow& row) override {
    const std::string text = usage_text(row);
    out << text;
    if (row.use.lines > 0 && most_ > 0) {
      const std::size_t cells = std::max(kLeastBarCells, look_.width > bar_at_ ? look_.width - bar_at_ : 0);
      out << std::string(bar_at_ > columns_of(text) ? bar_at_ - columns_of(text) : 2, ' ')
          << bar(row.use.lines, most_, cells, look_.blocks, false);
    }
    out << '\n';
  }

  void near_misses(TextOut&, const std::vector<NearMiss>&) override {}

 private:
  // "RULES:LINE 'TEXT': decided ...", without its bar.
  static std::string usage_text(const UsageRow& row) {
    std::string out = std::string(row.rules) + ":" + std::to_string(row.line) + " " + quoted(row.text) + ": decided ";
    const RuleUse& use = row.use;
    if (use.lines == 0) return out + "nothing in " + count_of(row.listings, "listing");
    out += count_of(use.lines, "line") + " (" + count_of(use.bytes, "byte") + ") in ";
    if (row.listings != 1) out += std::to_string(use.listings) + " of ";
    return out + count_of(row.listings, "listing");
  }

  const RulesReport& report_;
  Look look_;
  FileNames names_;
  std::uint64_t most_ = 0;   // the most lines a rule decided
  std::size_t bar_at_ = 0;   // the column the bars begin at, from 0
  RowNumber line_number_{": "};
  std::optional<LineReason> reason_text_;  // for the rules file named in names_
  std::string reason_;  // kept, so a row explain_line writes costs no allocation
};

}  // namespace

std::unique_ptr<RowWriter> text_rows(const RulesReport& report, const Look& look) {
  return std::make_unique<TextRows>(report, look);
}

}  // namespace vmsel::check
