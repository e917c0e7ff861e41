#include "check/usage.h"

#include <memory>

#include "check/row_writer.h"

namespace vmsel::check {

namespace {

// Writes the rows of each segment of the file once that segment has read
// as it did the first time, so no row comes from a text changed since.
class UsageRows : public RulesObserver {
 public:
  UsageRows(const RulesReport& report, const RuleUsage& usage, std::string_view rules_name, RowWriter& rows,
            TextOut& out)
      : report_(report), usage_(usage), name_(rules_name), rows_(rows), out_(out) {
    rows_.begin_usage(held_, usage_);
  }

  void piece(int line_no, std::string_view piece, const LineEffect& e) override {
    if (changed_) return;
    row(line_no, piece, e);
    if (segments_.add(piece)) settle();
    if (changed_) held_text_.clear();
  }

  // Writes what is held, when the whole file read as it did the first
  // time; false, writing nothing more, when it did not.
  bool finish() {
    if (!changed_ && segments_.finish()) settle();
    if (changed_ || segments_.hashes().size() != report_.segments.hashes().size() || !same_as_first()) return false;
    held_.flush();
    out_ << held_text_;
    return true;
  }

 private:
  // The segment just ended: its rows go out if it is as the first reading
  // saw it.
  void settle() {
    const std::size_t i = segments_.hashes().size() - 1;
    const auto& first = report_.segments.hashes();
    if (i >= first.size() || first[i] != segments_.hashes()[i]) {
      changed_ = true;
      return;
    }
    held_.flush();
    out_ << held_text_;
    held_text_.clear();
  }

  void row(int line_no, std::string_view piece, const LineEffect& e) {
    if (e.key == RuleKey::kNone) return;
    const KeyRow& key = row_of(e.key);
    const std::string_view text = piece.substr(0, piece.size() - (piece.back() == '\n' ? 1 : 0));
    static const RuleUse kNothing;
    const RuleUse* use = &kNothing;
    if (key.read_as == ReadAs::kEntry || key.read_as == ReadAs::kWord) {
      if (e.slot >= 0) {
        const auto list = static_cast<std::size_t>(key.list);
        const auto slot = static_cast<std::size_t>(e.slot);
        const auto& origins = report_.entries[list];
        if (slot >= origins.size() || origins[slot].line != line_no || origins[slot].text != text) changed_ = true;
        ++slots_[list];
        use = &usage_.entries[list][slot];
      }
    } else if (key.read_as == ReadAs::kLimit) {
      const Origin& o = report_.origin_of(e.key);
      bool& found = limits_found_[key_index(e.key)];
      // The line in force is the last that set the limit: the one the
      // first reading noted.
      if (!found && o.line == line_no && o.text == text) {
        found = true;
        use = &usage_.limits[key_index(e.key)];
      }
    } else {
      return;
    }
    rows_.usage_row(held_, {name_, line_no, key, text, *use, usage_.listings});
  }

  // Whether the entries and limits read as they did the first time.
  bool same_as_first() const {
    for (std::size_t list = 0; list < slots_.size(); ++list)
      if (slots_[list] != report_.entries[list].size()) return false;
    for (const KeyRow* key : kLimitKeys)
      if (limits_found_[key_index(key->key)] != (report_.origin_of(key->key).line != 0)) return false;
    return true;
  }

  const RulesReport& report_;
  const RuleUsage& usage_;
  std::string_view name_;
  RowWriter& rows_;
  TextOut& out_;
  std::string held_text_;  // the rows of the segment begun, not yet written
  TextOut held_{held_text_};
  Segments segments_;
  std::array<std::size_t, kLists> slots_{};
  bool changed_ = false;
  std::array<bool, kKeyCount> limits_found_{};  // by key: whether the line in force was met again
};

}  // namespace

Outcome write_usage(DosReader& rules_in, const RulesReport& report, const RuleUsage& usage,
                    std::string_view rules_name, RowWriter& rows, TextOut& out) {
  UsageRows usage_rows(report, usage, rules_name, rows, out);
  const auto rules = std::make_unique<Rules>();
  const Outcome read = read_rules(rules_in, *rules, &usage_rows);
  if (read.kind == Outcome::kRulesUnreadable) return read;
  const bool same = !read.failed() && usage_rows.finish();
  if (!same)
    return failure(Outcome::kRulesChanged, 0, "changed while vmsel-check read it: the rules' use is not written in full");
  return {};
}

}  // namespace vmsel::check
