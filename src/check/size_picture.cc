/*
 * Counts messages by size and writes one report, a picture or a table, once the last listing has
 * ended. SizesRows takes each decided line into counts_, which is not reset between listings, so
 * the figures cover them all together; end_all then hands the counts to size_picture or
 * size_table. Both use class_name, limit_on and mark_after, so they name the classes alike and put
 * the MAXSIZE row after the same class.
 */
#include "check/size_picture.h"

#include <algorithm>
#include <climits>

#include "listing/decide/explain.h"

namespace vmsel::check {

namespace {

using Count = unsigned long long;

// The bytes a class begins at and those it ends below.
std::uint64_t class_from(std::size_t c) { return c == 0 ? 0 : std::uint64_t{1024} << (c - 1); }
// Class 3 runs from 4096 up to, but not including, 8192. The last class, 22, ends below 2 to the
// 32nd, hence the 64-bit shift.
std::uint64_t class_below(std::size_t c) { return std::uint64_t{1024} << c; }

// "under 1 Kb", "2-4 Kb", "1-2 Mb".
std::string class_name(std::size_t c) {
  if (c == 0) return "under 1 Kb";
  // Class 10 is 512-1024 Kb; class 11 begins at 1024 Kb and so turns to 1-2 Mb.
  const std::uint64_t from = class_from(c) >> 10, below = class_below(c) >> 10;
  if (from < 1024) return std::to_string(from) + "-" + std::to_string(below) + " Kb";
  return std::to_string(from >> 10) + "-" + std::to_string(below >> 10) + " Mb";
}

// A limit the picture marks: on, and no limit held at the largest, which
// is none.
bool limit_on(const Rules& rules, RuleKey key) {
  // The dots bind before .*, so limit.bytes is a pointer to member taken from the key's row, then
  // applied to rules.
  const std::int64_t bytes = rules.*row_of(key).limit.bytes;
  return bytes > 0 && bytes != INT64_MAX;
}

// The class after whose row the size limit is marked: the one that holds
// it, or the last one shown where it is past them all.
std::size_t mark_after(const SizeCounts& counts, std::int64_t limit) {
  // A limit of 6000 is in class 3, as 6000 >> 10 is 5, three bits wide; with only two classes used
  // it falls back to class 1. Zero is tested for because used - 1 would wrap.
  return std::min(size_class(static_cast<std::uint64_t>(limit)), counts.used == 0 ? 0 : counts.used - 1);
}

// "6000 bytes (R.CFG:23)": the limit and the line that set it.
std::string limit_value(const LimitsShown& limits, RuleKey key) {
  return limit_text(key, limits.report.rules.*row_of(key).limit.bytes) + " (" + std::string(limits.rules) + ":" +
         std::to_string(limits.report.origin_of(key).line) + ")";
}

// What a limit left out of the messages the rules select; the mark row
// leaves the last part to the columns above it.
std::string left_out_text(const SizeCount& out, bool in_row) {
  // The sum is rounded down, so less than 1024 bytes left out reads as 0 Kb.
  return "leaves out " + count_of(static_cast<std::size_t>(out.messages), "message") +
         (in_row ? ", " : " the rules select, ") + std::to_string(out.bytes >> 10) + " Kb";
}

// Text wider than the column comes back whole; testing first keeps the unsigned subtraction from
// wrapping.
std::string right(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

std::string left(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

}  // namespace

std::string size_picture(const SizeCounts& counts, const LimitsShown& limits, const Look& look) {
  const Rules& rules = limits.report.rules;
  // The widths start at those of the headings and can only grow.
  std::size_t name_w = 4, messages_w = 8, kb_w = 2, selected_w = 8;
  std::uint64_t most = 0;
  for (std::size_t c = 0; c < counts.used; ++c) {
    const SizeCount& k = counts.classes[c];
    name_w = std::max(name_w, class_name(c).size());
    messages_w = std::max(messages_w, std::to_string(k.messages).size());
    kb_w = std::max(kb_w, std::to_string(k.bytes >> 10).size());
    selected_w = std::max(selected_w, std::to_string(k.selected).size());
    most = std::max(most, k.messages);
  }
  const bool size_limit = limit_on(rules, RuleKey::kMaxSize);
  // The mark row puts the limit's spelling in the name column, so it must fit there too.
  if (size_limit) name_w = std::max(name_w, row_of(RuleKey::kMaxSize).spelling.size());
  // With names 10 wide and the other columns at their least this is 36, which leaves 44 cells of a
  // width of 80.
  const std::size_t fixed = name_w + 2 + 2 + messages_w + 2 + kb_w + 2 + selected_w;
  // On a narrow look the bar keeps kLeastBarCells and the row runs past the width.
  const std::size_t cells = std::max(kLeastBarCells, look.width > fixed ? look.width - fixed : 0);
  const auto row = [&](const std::string& name, const std::string& drawn, const std::string& messages,
                       const std::string& kb, const std::string& selected) {
    return left(name, name_w) + "  " + drawn + "  " + right(messages, messages_w) + "  " + right(kb, kb_w) + "  " +
           right(selected, selected_w) + "\n";
  };

  std::string out = row("size", std::string(cells, ' '), "messages", "Kb", "selected");
  if (counts.used == 0) out += "no messages\n";
  for (std::size_t c = 0; c < counts.used; ++c) {
    const SizeCount& k = counts.classes[c];
    out += row(class_name(c), bar(k.messages, most, cells, look.blocks, true), std::to_string(k.messages),
               std::to_string(k.bytes >> 10), std::to_string(k.selected));
    // mark_after gives a class below used, so the mark row comes exactly once.
    if (size_limit && c == mark_after(counts, rules.MAXSIZE)) {
      // A rule across the bar's columns, the limit before it and what it
      // left out after it.
      const std::string start =
          left(std::string(row_of(RuleKey::kMaxSize).spelling), name_w) + "  " + limit_value(limits, RuleKey::kMaxSize) + " ";
      const std::string end = " " + left_out_text(counts.left_out[key_index(RuleKey::kMaxSize)], true);
      const std::size_t used = columns_of(start) + columns_of(end);
      const std::size_t rule = std::max<std::size_t>(3, look.width > used ? look.width - used : 0);
      out += start;
      // The line-drawing character is more than one byte, so the string's fill constructor can't
      // repeat it.
      for (std::size_t i = 0; i < rule; ++i) out += look.blocks ? "\u2500" : "-";
      out += end + "\n";
    }
  }
  if (limit_on(rules, RuleKey::kMaxGet))
    out += std::string(row_of(RuleKey::kMaxGet).spelling) + " " + limit_value(limits, RuleKey::kMaxGet) + " " +
           left_out_text(counts.left_out[key_index(RuleKey::kMaxGet)], false) + "\n";
  return out;
}

std::string size_table(const SizeCounts& counts, const LimitsShown& limits) {
  const Rules& rules = limits.report.rules;
  const auto limit_row = [&](RuleKey key) {
    const SizeCount& k = counts.left_out[key_index(key)];
    // The limit itself goes under from, and below stays empty, which keeps the six columns of the
    // heading.
    return std::string(row_of(key).spelling) + "\t" + std::to_string(rules.*row_of(key).limit.bytes) + "\t\t" +
           std::to_string(k.messages) + "\t" + std::to_string(k.bytes >> 10) + "\t0\n";
  };
  const bool size_limit = limit_on(rules, RuleKey::kMaxSize);
  std::string out = "class\tfrom\tbelow\tmessages\tkb\tselected\n";
  // With no classes the loop below doesn't run, so the limit's row is written here; the picture
  // leaves it out in that case.
  if (size_limit && counts.used == 0) out += limit_row(RuleKey::kMaxSize);
  for (std::size_t c = 0; c < counts.used; ++c) {
    const SizeCount& k = counts.classes[c];
    out += class_name(c) + "\t" + std::to_string(class_from(c)) + "\t" + std::to_string(class_below(c)) + "\t" +
           std::to_string(k.messages) + "\t" + std::to_string(k.bytes >> 10) + "\t" + std::to_string(k.selected) + "\n";
    if (size_limit && c == mark_after(counts, rules.MAXSIZE)) out += limit_row(RuleKey::kMaxSize);
  }
  if (limit_on(rules, RuleKey::kMaxGet)) out += limit_row(RuleKey::kMaxGet);
  return out;
}

namespace {

// Counts each line by its size and writes the picture after the last
// listing; nothing else.
class SizesRows : public RowWriter {
 public:
  // report is kept by reference and must outlive the writer; look is copied.
  SizesRows(const RulesReport& report, const Look& look, bool table) : report_(report), look_(look), table_(table) {}

  void rules(TextOut&) override {}
  // Kept for end_all, which is given no names; the last listing's call stands.
  void begin_listing(const FileNames& names) override { rules_name_ = names.rules; }
  void line(TextOut&, const LineView&, const Verdict& v, std::uint32_t size, const Tally&) override {
    counts_.count(v, size);
  }
  void end_listing(TextOut&, const DryTotals&, bool) override {}
  void end_all(TextOut& out, const DryTotals&, std::size_t) override {
    const LimitsShown limits{report_, rules_name_};
    out << (table_ ? size_table(counts_, limits) : size_picture(counts_, limits, look_));
  }
  void begin_usage(TextOut&, const RuleUsage&) override {}
  void usage_row(TextOut&, const UsageRow&) override {}
  void near_misses(TextOut&, const std::vector<NearMiss>&) override {}

 private:
  const RulesReport& report_;
  Look look_;
  bool table_;
  std::string rules_name_;
  SizeCounts counts_;
};

}  // namespace

std::unique_ptr<RowWriter> text_sizes(const RulesReport& report, const Look& look) {
  return std::make_unique<SizesRows>(report, look, false);
}
// size_table takes no Look, so look has no effect on this form.
std::unique_ptr<RowWriter> tsv_sizes(const RulesReport& report, const Look& look) {
  return std::make_unique<SizesRows>(report, look, true);
}

}  // namespace vmsel::check
