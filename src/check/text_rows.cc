#include "check/text_rows.h"

#include <string>

#include "listing/decide/explain.h"

namespace vmsel::check {

namespace {

using Count = unsigned long long;

class TextRows : public RowWriter {
 public:
  explicit TextRows(const RulesReport& report) : report_(report) {}

  void rules(TextOut& out) override { out << rules_summary(report_); }

  void begin_listing(const FileNames& names) override { names_ = names; }

  void line(TextOut& out, const LineView& line, const Verdict& v, std::uint32_t size, const Tally& tally) override {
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

  void begin_usage(TextOut&) override {}

  void usage_row(TextOut& out, const UsageRow& row) override {
    out << row.rules << ':' << static_cast<Count>(row.line) << ' ' << quoted(row.text) << ": decided ";
    const RuleUse& use = row.use;
    if (use.lines == 0) {
      out << "nothing in " << count_of(row.listings, "listing") << '\n';
      return;
    }
    out << count_of(use.lines, "line") << " (" << count_of(use.bytes, "byte") << ") in ";
    if (row.listings != 1) out << static_cast<Count>(use.listings) << " of ";
    out << count_of(row.listings, "listing") << '\n';
  }

 private:
  const RulesReport& report_;
  FileNames names_;
  std::string reason_;  // kept, so a row costs no allocation
};

}  // namespace

std::unique_ptr<RowWriter> text_rows(const RulesReport& report) { return std::make_unique<TextRows>(report); }

}  // namespace vmsel::check
