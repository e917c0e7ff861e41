#include "listing/walk.h"

#include "listing/limits.h"
#include "listing/message_fields.h"
#include "listing/size_field.h"
#include "rules/rules.h"

namespace vmsel {

void walk_listing(LineReader& lines, const Classifier& classifier, Decide decide, LineSink& sink, Tally& tally,
                  LineCounts& counts) {
  const Rules& rules = classifier.rules();
  sink.begin();
  while (lines.next()) {
    const std::string_view head = lines.head();  // the line, or its start; marked in place
    Verdict v = decide == Decide::kRule ? lines.explain(classifier) : lines.classify(classifier);
    apply_limits(v, head, tally, rules);
    ++counts.lines;
    ++counts.by_category[v.category];
    // A key has '>' within its first few columns; most lines are ruled out
    // by that test, inline, without a call.
    const bool key = holds_rules_key(head);
    if (key && counts.rules_lines++ == 0) {
      counts.rules_line = counts.lines;
      std::string_view piece = head.substr(0, kRulesPiece);
      if (piece.back() == '\n') piece.remove_suffix(1);
      counts.rules_text = piece;
    }
    if (v.category == kSelected) {
      if (head[0] == '*') ++counts.marked;
      lines.mark();
    }
    // The size is read after the line is marked.
    const std::uint32_t size = read_size(head, rules.P_SIZE);
    if (!key) counts.message_lines += looks_like_message(head, rules, size) ? 1 : 0;
    count_line(tally, v.category, size);
    if (!sink.on_line({counts.lines, head, lines.whole() ? nullptr : &lines.rest(), lines.out(), lines.plain()}, v, size)) break;
  }
  counts.nul_bytes = lines.held_nul();
  sink.end();
}

}  // namespace vmsel
