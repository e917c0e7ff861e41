/*
 * Reports what each rule decided by reading the rules file a second time. During read_rules,
 * UsageRows::piece matches lines against the origins kept in the RulesReport, picks the RuleUse
 * counted for that slot or limit, and writes its row at once. same_as_first then compares totals,
 * so a changed file is noticed only after rows have gone out, and write_usage returns false with
 * the reason.
 */
#include "check/usage.h"

#include <memory>

#include "check/visible.h"

namespace vmsel::check {

namespace {

using Count = unsigned long long;

constexpr std::string_view kHeader = "rules\tline\tkey\tvalue\tlines\tbytes\tlistings\n";

class UsageRows : public RulesObserver {
 public:
  UsageRows(const RulesReport& report, const RuleUsage& usage, std::string_view rules_name, bool tsv, TextOut& out)
      : report_(report), usage_(usage), name_(rules_name), tsv_(tsv), out_(out) {}

  void piece(int line_no, std::string_view piece, const LineEffect& e) override {
    if (e.key == RuleKey::kNone) return;
    const KeyRow& key = row_of(e.key);
    // The origins were kept without their line feed, so it is dropped before comparing; the last
    // line of a file may have none.
    const std::string_view text = piece.substr(0, piece.size() - (piece.back() == '\n' ? 1 : 0));
    // A line that is not in force keeps this all-zero record, so it still gets a row, saying it
    // decided nothing.
    static const RuleUse kNothing;
    const RuleUse* use = &kNothing;
    if (key.read_as == ReadAs::kEntry || key.read_as == ReadAs::kWord) {
      if (e.slot >= 0) {
        const auto list = static_cast<std::size_t>(key.list);
        const auto slot = static_cast<std::size_t>(e.slot);
        const auto& origins = report_.entries[list];
        // A file that has grown can give a slot the first reading never filled, so the size is
        // tested before origins[slot] is read. A mismatch is only noted here; the row is still
        // written.
        if (slot >= origins.size() || origins[slot].line != line_no || origins[slot].text != text) changed_ = true;
        ++slots_[list];
        use = &usage_.entries[list][slot];
      }
    } else if (key.read_as == ReadAs::kLimit) {
      const Origin& o = report_.origin_of(e.key);
      bool& found = e.key == RuleKey::kMaxSize ? maxsize_found_ : maxget_found_;
      // The line in force is the last that set the limit: the one the
      // first reading noted.
      if (!found && o.line == line_no && o.text == text) {
        found = true;
        use = e.key == RuleKey::kMaxSize ? &usage_.maxsize : &usage_.maxget;
      }
    } else {
      return;
    }
    write_row(line_no, key, text, *use);
  }

  // Whether the file read as it did the first time.
  bool same_as_first() const {
    // Finds entries that are gone: with the last of 5 removed, the other 4 still match their
    // origins, but 4 slots are counted against 5.
    for (std::size_t list = 0; list < slots_.size(); ++list)
      if (slots_[list] != report_.entries[list].size()) return false;
    return !changed_ && maxsize_found_ == (report_.maxsize.line != 0) && maxget_found_ == (report_.maxget.line != 0);
  }

 private:
  void write_row(int line_no, const KeyRow& key, std::string_view text, const RuleUse& use) {
    if (tsv_) {
      out_ << name_ << '\t' << static_cast<Count>(line_no) << '\t' << key.spelling << '\t'
           << visible(text.substr(key.spelling.size())) << '\t' << static_cast<Count>(use.lines) << '\t'
           << static_cast<Count>(use.bytes) << '\t' << static_cast<Count>(use.listings) << '\n';
      return;
    }
    out_ << name_ << ':' << static_cast<Count>(line_no) << ' ' << quoted(text) << ": decided ";
    if (use.lines == 0) {
      out_ << "nothing in " << count_of(usage_.listings, "listing") << '\n';
      return;
    }
    out_ << count_of(use.lines, "line") << " (" << count_of(use.bytes, "byte") << ") in ";
    // One listing reads "in 1 listing"; with three it may read "in 2 of 3 listings".
    if (usage_.listings != 1) out_ << static_cast<Count>(use.listings) << " of ";
    out_ << count_of(usage_.listings, "listing") << '\n';
  }

  const RulesReport& report_;
  const RuleUsage& usage_;
  std::string_view name_;
  bool tsv_;
  TextOut& out_;
  std::array<std::size_t, kLists> slots_{};
  bool changed_ = false;
  bool maxsize_found_ = false, maxget_found_ = false;
};

}  // namespace

bool write_usage(DosReader& rules_in, const RulesReport& report, const RuleUsage& usage, std::string_view rules_name,
                 bool tsv, TextOut& out, std::string& why) {
  if (tsv) out << kHeader;
  UsageRows rows(report, usage, rules_name, tsv, out);
  // These rules are thrown away; the reading is done for its calls to rows.
  const auto rules = std::make_unique<Rules>();
  read_rules(rules_in, *rules, &rows);
  if (!rows.same_as_first()) {
    why = "changed while vmsel-check read it: the rules' use is not written in full";
    return false;
  }
  return true;
}

}  // namespace vmsel::check
