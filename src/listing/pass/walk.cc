#include "listing/pass/walk.h"

#include <vector>

#include "listing/decide/limits.h"
#include "listing/decide/message_fields.h"
#include "listing/decide/size_field.h"
#include "rules/rules.h"

namespace vmsel {

namespace {

// Tells every sink, before the reader writes over the lines it gave out
// or hands their block on.
class TellEvery : public BeforeRefill {
 public:
  explicit TellEvery(Sinks sinks) : sinks_(sinks) {}
  void before_refill() override {
    for (LineSink* s : sinks_) s->lines_moving();
  }

 private:
  Sinks sinks_;
};

bool any_wants_rest(Sinks sinks) {
  for (LineSink* s : sinks)
    if (s->wants_rest()) return true;
  return false;
}

// The rest of a long line, piece by piece, to the sinks that want it, as
// long as one of them still does.
void tell_rest(LineReader& lines, Sinks sinks) {
  for (std::string_view piece; lines.next_piece(piece);) {
    bool more = false;
    for (LineSink* s : sinks)
      if (s->wants_rest() && s->on_rest(piece)) more = true;
    if (!more) break;
  }
  for (LineSink* s : sinks)
    if (s->wants_rest()) s->rest_done();
}

}  // namespace

void walk_listing(LineReader& lines, const Classifier& classifier, Decide decide, Sinks sinks, Tally& tally,
                  LineCounts& counts) {
  const Rules& rules = classifier.rules();
  TellEvery tell(sinks);
  lines.set_before_refill(&tell);
  for (LineSink* s : sinks) s->begin();
  std::vector<LineSink*> line_sinks;
  for (LineSink* s : sinks)
    if (s->wants_lines()) line_sinks.push_back(s);
  const bool rest_wanted = any_wants_rest(line_sinks);
  for (bool go_on = true; go_on && lines.next();) {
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
    LineView view{counts.lines, head, lines.whole(), lines.out(), lines.plain()};
    for (LineSink* s : line_sinks) go_on = s->on_line(view, v, size) && go_on;
    if (!view.whole && rest_wanted) tell_rest(lines, line_sinks);
  }
  counts.nul_bytes = lines.held_nul();
  for (LineSink* s : sinks) s->end();
  lines.set_before_refill(nullptr);
}

}  // namespace vmsel
