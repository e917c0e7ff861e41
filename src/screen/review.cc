/*
 * Keeps the state of an interactive look through a decided listing, takes keys one at a time and
 * paints the result as text cells. The Review holds position, mode, sums, hand changes, rules made
 * and undo steps; the ReviewSource reads rows and decides lines by rules. start_review fills the
 * Review, fit_review gives it a size and reads its rows, then review_key applies each key and
 * draw_review shows the outcome. A key that needs a long read reports through ReviewWork, which
 * can stop it. New rules are first tried as a trial in the source, which must be taken or dropped
 * before the next step.
 */
#include "screen/review.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "console/colours.h"
#include "console/keys.h"
#include "console/look.h"
#include "listing/decide/figures.h"
#include "listing/review/new_rule.h"
#include "screen/frame.h"
#include "screen/list_window.h"

namespace vmsel {

const char* const kReviewKeys =
    " h help  / ? n N find  Space mark  - + rule  u undo  Enter write  Esc quit";
// Taken by keys_row in place of kReviewKeys once the row is at least this long. Each escape is one
// byte and so one cell, which keeps strlen equal to the width drawn.
const char* const kReviewKeysWide =
    " h help  \x18\x19 PgUp PgDn  : line  \x1B\x1A sideways  / ? n N find  s x next  Space mark  - + rule"
    "  u undo  Enter write  Esc quit";

// The first entry is a heading. In the others the keys must stay within the first 21 cells, since
// draw_help paints exactly those in another colour.
const std::array<const char*, kReviewHelpRows> kReviewHelp = {
    " Keys of the review: letters as shown, but s, x, w and q in either case",
    " Up, k, Ctrl-P        the line above",
    " Down, j, Ctrl-N      the line below",
    " PgUp, b, Ctrl-B      a page up; PgDn, Ctrl-F: a page down",
    " Home, g, <           the first line; End, G, >: the last line",
    " a digit, :           go to a line: its number, then Enter or g",
    " Left, Right          the lines sideways, by half the width",
    " /, a text, Enter     the next line that holds the text, ASCII case ignored",
    " ?, a text, Enter     the same backward",
    " n, N                 the text again: the same way, the other way",
    " s, x                 the next selected, the next excluded line",
    " Space                change the current line's mark; again: as the rules had it",
    " -, +                 exclude, keep by the line's t TO, a AD, f FROM or r a word",
    " =                    the rules lines made, as they will be added",
    " u                    take back the last change or rule, then the one before",
    " U                    take back all changes and rules (asks first)",
    " Enter, w             write the listing (and add the rules made; asks first)",
    " Esc, q               leave without writing (asks first after changes)",
    " h, F1                this help; any key goes back to the list",
};

namespace {

constexpr int kEsc = 27;

// Null when the line is not among the rows held, as with an empty listing or after a failed read,
// so callers test it. With top 41 and current 43 it is rows[2]. The first test keeps the unsigned
// subtraction from wrapping. The pointer goes into r.rows and does not outlast the next fetch.
const ReviewRow* current_row(const Review& r) {
  if (r.current < r.top || r.current - r.top >= r.rows.size()) return nullptr;
  return &r.rows[r.current - r.top];
}

void say_unread(Review& r, const Outcome& o) { r.notice = "cannot read TEMP.$$$ (" + reason_of(o) + ")"; }

// Rows are read afresh whenever the top, the list's height or the deciding rules change. A failure
// only leaves a notice, and the review goes on.
void fetch(Review& r, ReviewSource& source) {
  if (Outcome o = source.rows(r.top, r.list_rows(), r.rows); o.failed()) say_unread(r, o);
}

// The top that puts the last line on the last row: 100 lines in 20 rows give 81. A listing that
// fits whole gives 1.
std::uint64_t last_top(const Review& r) { return r.lines > r.list_rows() ? r.lines - r.list_rows() + 1 : 1; }

// Puts the current line at n, scrolling only as far as it takes to show it.
void go_to(Review& r, ReviewSource& source, std::uint64_t n) {
  // std::clamp is undefined when its upper bound is below the lower one, so an empty listing must
  // leave before the next line.
  if (r.lines == 0) return;
  n = std::clamp<std::uint64_t>(n, 1, r.lines);
  r.current = n;
  std::uint64_t top = r.top;
  if (n < top) top = n;
  if (n >= top + r.list_rows()) top = n - r.list_rows() + 1;
  // Moving within the view needs no read. Having no rows at all asks for one even when the top
  // stays, so a read that left nothing is tried again.
  if (top != r.top || r.rows.empty()) {
    r.top = top;
    fetch(r, source);
  }
}

// Pages by the list's height, the current line keeping its row.
void page(Review& r, ReviewSource& source, bool down) {
  if (r.lines == 0) return;
  const std::uint64_t rows = r.list_rows();
  // The current line's offset within the view, carried over to the new page. With 100 lines in 20
  // rows, top 75 and current 77, a page down is held at top 81 and the current line becomes 83.
  const std::uint64_t row = r.current - r.top;
  std::uint64_t top = 1;
  if (down)
    top = std::min(r.top + rows, last_top(r));
  else if (r.top > rows)
    top = r.top - rows;
  // The view can go no further that way, so the key moves the current line to the very end or
  // start instead.
  if (top == r.top) {
    go_to(r, source, down ? r.lines : 1);
    return;
  }
  r.top = top;
  r.current = std::min(top + row, r.lines);
  fetch(r, source);
}

// By half the width; to the right only while a line in view goes on past
// its right edge.
void sideways(Review& r, bool right) {
  // At least one column, so that a very narrow width still moves.
  const std::size_t step = static_cast<std::size_t>(std::max(1, r.width / 2));
  if (!right) {
    // Columns count from 1, and the comparison comes first because the subtraction is unsigned and
    // would wrap.
    r.column = r.column > step ? r.column - step : 1;
    return;
  }
  std::size_t longest = 0;
  for (const ReviewRow& row : r.rows) longest = std::max(longest, row.text.size());
  // With width 80 and a longest line of 132 the column goes from 1 to 41 and then 81. There 80 +
  // 80 passes 132, and a further key does nothing.
  if (r.column - 1 + static_cast<std::size_t>(r.width) < longest) r.column += step;
}

// A change by hand leads to one of two categories only; R-lines and short lines are turned away in
// change_mark.
Category category_after(const ReviewChange& c) { return c.marked ? kSelected : kExcluded; }

// The next line after the current one shown in category c, the user's
// changes counted, going on from the first line past the end.
std::uint64_t next_shown(const Review& r, const ReviewSource& source, Category c) {
  // The first changed line from `from` to `to`, both included, that now shows as c. Lines count
  // from 1, so 0 can stand for none.
  auto changed_into = [&](std::uint64_t from, std::uint64_t to) -> std::uint64_t {
    for (auto it = r.changes.lower_bound(from); it != r.changes.end() && it->first <= to; ++it)
      if (category_after(it->second) == c) return it->first;
    return 0;
  };
  // next_of goes on from the top past the end: a line not past the one
  // asked after means the search has gone round, every line of c changed.
  auto by_rules = [&](std::uint64_t after, std::uint64_t to) -> std::uint64_t {
    // Lines changed by hand are stepped over, as the rules' category no longer holds for them;
    // changed_into answers for those.
    for (std::uint64_t n = after;;) {
      const std::uint64_t next = source.next_of(c, n);
      if (next <= n || next > to) return 0;
      if (!r.changes.contains(next)) return next;
      n = next;
    }
  };
  auto first_of = [&](std::uint64_t after, std::uint64_t to) -> std::uint64_t {
    const std::uint64_t a = by_rules(after, to), b = changed_into(after + 1, to);
    if (a == 0) return b;
    if (b == 0) return a;
    return std::min(a, b);
  };
  if (std::uint64_t n = first_of(r.current, r.lines)) return n;
  // From the top: by_rules looks after line 0.
  return first_of(0, r.current);
}

// A long read's progress as the keys row says it (what is done, and how
// far it has come), told to work; stopped once the user stops it.
ReadProgress shown_progress(Review& r, ReviewWork* work, const char* doing, bool& stopped) {
  // The function holds r and stopped by reference, so it must not outlive the caller's locals.
  // Returning false asks the reader to stop.
  return [&r, work, doing, &stopped](std::uint64_t done, std::uint64_t total) {
    // Without a ReviewWork there is nobody to show progress to or to stop the read, so it runs to
    // its end.
    if (work == nullptr) return true;
    // An empty total counts as finished, which also avoids dividing by zero. 3 of 8 shows as 37%.
    r.work = doing + std::to_string(total == 0 ? 100 : done * 100 / total) + "%";
    stopped = !work->go_on(r);
    return !stopped;
  };
}

// Repeats r.search from the current line in the given direction. The source does the wrapping
// round; this only tells from the line found whether it happened.
void find_again(Review& r, ReviewSource& source, bool backward, ReviewWork* work) {
  if (r.search.empty()) {
    r.notice = "nothing searched for yet: / or ? then the text and Enter";
    return;
  }
  bool stopped = false;
  const ReadProgress progress = shown_progress(r, work, "searching... ", stopped);
  std::uint64_t n = 0;
  const Outcome o = backward ? source.find_back(r.search, r.current, n, progress)
                             : source.find(r.search, r.current, n, progress);
  // keys_row shows r.work ahead of r.notice, so text left here would hide whatever is reported
  // below.
  r.work.clear();
  if (o.failed()) {
    say_unread(r, o);
    return;
  }
  // Tested before n, because a search broken off may have found nothing yet and would be reported
  // as a text that is not in the listing.
  if (stopped) {
    r.notice = "search stopped";
    return;
  }
  if (n == 0) {
    r.notice = "'" + r.search + "' is not in the listing";
    return;
  }
  if (!backward && n <= r.current) r.notice = "found from the top: '" + r.search + "'";
  if (backward && n >= r.current) r.notice = "found from the bottom: '" + r.search + "'";
  go_to(r, source, n);
}

void jump(Review& r, ReviewSource& source, Category c) {
  const std::uint64_t n = next_shown(r, source, c);
  if (n == 0) {
    r.notice = c == kSelected ? "no line is selected" : "no line is excluded";
    return;
  }
  if (n <= r.current)
    r.notice = c == kSelected ? "next selected line, from the top" : "next excluded line, from the top";
  go_to(r, source, n);
}

// A change's share of the sums: in them while marked, out while not.
void count_change(Review& r, const ReviewChange& c, bool in) {
  // A mark that agrees with the rules is already in their sums. This comes about when a later rule
  // decides a line the way the user had marked it.
  if (c.marked == c.rules_marked) return;
  // Unmarking a selected line of 500 bytes goes in with marked false and takes 500 off both sums;
  // taking that change out again adds the 500 back.
  if (c.marked == in) {
    r.getBYTES += c.size;
    r.totBYTES += c.size;
  } else {
    r.getBYTES -= c.size;
    r.totBYTES -= c.size;
  }
}

// Line n's change becomes c (none: as the rules had it), the sums with it.
void set_change(Review& r, std::uint64_t n, const std::optional<ReviewChange>& c) {
  // The old change's share has to leave the sums before the entry is erased, since its size and
  // marks are known only there.
  if (auto it = r.changes.find(n); it != r.changes.end()) {
    count_change(r, it->second, false);
    r.changes.erase(it);
  }
  if (c) {
    count_change(r, *c, true);
    r.changes[n] = *c;
  }
}

// Switches the current line between the rules' mark and its opposite, and records a step so that
// undo can go back.
void change_mark(Review& r) {
  const ReviewRow* row = current_row(r);
  if (row == nullptr) return;
  const Category by_rules = row->verdict.category;
  if (by_rules == kRLine) {
    r.notice = "an R-line's mark cannot be changed";
    return;
  }
  if (by_rules == kShortLine) {
    r.notice = "a short line's mark cannot be changed";
    return;
  }
  // What the line had before this key, kept in the step. An empty value means no change by hand,
  // and undo then removes the entry.
  std::optional<ReviewChange> before;
  if (auto it = r.changes.find(row->number); it != r.changes.end()) before = it->second;
  std::optional<ReviewChange> after;
  // Changed again, a line is as the rules had it.
  const bool selected = by_rules == kSelected;
  // With a change already there, `after` stays empty and the change is dropped. A line taken out
  // counts by its size, a line put in by size_marked.
  if (!before)
    after = selected ? ReviewChange{false, row->size, row->in_copy, true}
                     : ReviewChange{true, row->size_marked, row->in_copy, false};
  r.steps.push_back({row->number, before});
  set_change(r, row->number, after);
}


// Terminals send either 8 or 127 for the Backspace key.
bool is_backspace(int key) { return key == 8 || key == 127; }

// Opens a prompt with `typed` already in it, so a digit pressed in the list becomes the first
// digit of the line number.
void prompt(Review& r, ReviewMode mode, std::string typed) {
  r.mode = mode;
  r.typed = std::move(typed);
}

std::string count_text(std::uint64_t n, const char* one, const char* many) {
  return grouped(n) + " " + (n == 1 ? one : many);
}

// Every line decided again by the pass's rules with `added` at the end,
// the work shown on the keys row: the trial, held; false, with the notice
// saying why (or, where the user stopped it, "stopped: " and
// stopped_says), where there is none.
bool try_added(Review& r, ReviewSource& source, const std::vector<std::string>& added, ReviewWork* work,
               RulesTrial& trial, const std::string& stopped_says) {
  bool stopped = false;
  const ReadProgress progress = shown_progress(r, work, "deciding every line again... ", stopped);
  const Outcome o = source.try_rules(added, progress, trial);
  r.work.clear();
  if (o.failed()) {
    // No trial may stay held in the source once this returns false. On true it is still held, and
    // the caller must take it or drop it.
    source.drop_trial();
    r.notice = "cannot decide the lines again (" + reason_of(o) + ")";
    return false;
  }
  // The stop can be noted by the source in the trial or by the progress function here; either one
  // makes the trial incomplete.
  if (trial.stopped || stopped) {
    source.drop_trial();
    r.notice = "stopped: " + stopped_says;
    return false;
  }
  return true;
}

// The trial's rules decide from now on: the rows, the sums, and what the
// changes by hand change in them.
void take_trial(Review& r, ReviewSource& source) {
  // This comes first, so that category_of, sums and the rows below answer by the new rules.
  source.take_trial();
  // Each change's idea of what the rules say is renewed before its share is counted, as
  // count_change compares the two.
  for (auto& [n, c] : r.changes) c.rules_marked = source.category_of(n) == kSelected;
  const Tally sums = source.sums();
  // The source's sums know nothing of changes by hand, so they replace the old figures and the
  // loop then counts every change in once more.
  r.getBYTES = sums.getBYTES;
  r.totBYTES = sums.totBYTES;
  for (const auto& [n, c] : r.changes) count_change(r, c, true);
  fetch(r, source);
}

bool decide_by(Review& r, ReviewSource& source, std::vector<std::string> added, ReviewWork* work,
               const std::string& stopped_says) {
  RulesTrial trial;
  if (!try_added(r, source, added, work, trial, stopped_says)) return false;
  take_trial(r, source);
  // Replaced only after the trial was taken, so a failed or stopped attempt leaves the list of
  // rules and the lines' verdicts in agreement.
  r.added = std::move(added);
  return true;
}

// What the trial changes as the user will see it: a line a change by hand
// holds keeps its mark, and counts in Get as the user marked it.
struct SeenEffect {
  std::uint64_t excluded, selected, getBYTES;
};
// Needs the trial still held: category_of gives the category by the present rules, and with true
// the one by the trial. After take_trial the difference would be gone.
SeenEffect seen_effect(const Review& r, const ReviewSource& source, const RulesTrial& t) {
  SeenEffect seen{t.now_excluded, t.now_selected, t.sums.getBYTES};
  for (const auto& [n, c] : r.changes) {
    const Category before = source.category_of(n), after = source.category_of(n, true);
    // The trial counted this line as changed, but the user's mark hides that, so it is taken off
    // again.
    if (before != after && after == kExcluded) --seen.excluded;
    if (before != after && after == kSelected) --seen.selected;
    // Unsigned arithmetic wraps, so adding 0 - size subtracts it: 1000 with an unmarked line of
    // 300 gives 700. The cast widens the size first, so that the wrap is at 64 bits.
    if (c.marked != (after == kSelected)) seen.getBYTES += c.marked ? c.size : 0 - std::uint64_t{c.size};
  }
  return seen;
}

// Gives for example "3 lines now excluded, 1 line now selected"; a count of zero is left out.
std::string effect_text(const SeenEffect& seen) {
  std::string text;
  if (seen.excluded > 0) text = count_text(seen.excluded, "line", "lines") + " now excluded";
  if (seen.selected > 0)
    text += (text.empty() ? "" : ", ") + count_text(seen.selected, "line", "lines") + " now selected";
  return text.empty() ? "no line changes" : text;
}

// Why a rule changes nothing, and how to make it all the same.
std::string nothing_text(const Review& r, const RulesTrial& t, const std::string& keys) {
  std::string why;
  if (t.marked_found > 0)
    why = "the " + count_text(t.marked_found, "line", "lines") +
          (t.marked_found == 1 ? " it finds stays" : " it finds stay") +
          " selected for the mark an earlier run left (--fresh decides " + (t.marked_found == 1 ? "it" : "them") +
          " again)";
  else
    why = r.keep ? "it finds no line that is excluded now" : "it finds no line that is selected now";
  return why + "; " + keys + " again adds it all the same";
}

// Tries r.added with the new line at its end, and takes the trial if the user would see a
// difference or has asked for the same line before.
void add_rule(Review& r, ReviewSource& source, const std::string& line, const std::string& keys, ReviewWork* work) {
  std::vector<std::string> added = r.added;
  added.push_back(line);
  RulesTrial trial;
  if (!try_added(r, source, added, work, trial, line + " is not added")) return;
  const SeenEffect seen = seen_effect(r, source, trial);
  // A rule without visible effect is refused once and remembered in r.insist. Asked for again, the
  // same line gets through, while a different one without effect is refused in its turn.
  if (seen.excluded == 0 && seen.selected == 0 && seen.getBYTES == r.getBYTES && r.insist != line) {
    source.drop_trial();
    r.insist = line;
    r.notice = line + " changes nothing: " + nothing_text(r, trial, keys);
    return;
  }
  r.insist.clear();
  // Kept for the notice, because take_trial overwrites r.getBYTES.
  const std::uint64_t get_before = r.getBYTES;
  const int at = source.first_added_line() + static_cast<int>(r.added.size());
  take_trial(r, source);
  r.added = std::move(added);
  // The true marks a rule step. Rule steps stand in the same order as r.added, so the latest one
  // always belongs to r.added.back(), which take_rule_back relies on.
  r.steps.push_back({r.current, std::nullopt, true});
  r.notice = "added " + line + " (" + r.rules_name + " line " + std::to_string(at) + "): " + effect_text(seen) +
             ", Get " + get_text(get_before) + " -> " + get_text(r.getBYTES);
  if (trial.marked_found > 0)
    r.notice += "; " + count_text(trial.marked_found, "line", "lines") +
                (trial.marked_found == 1 ? " it finds stays" : " it finds stay") + " marked by an earlier run (--fresh)";
}

// Decides every line again without the last rule. It may be called only when the latest step is a
// rule step.
void take_rule_back(Review& r, ReviewSource& source, ReviewWork* work) {
  // A copy, since decide_by replaces r.added and the notice needs the text afterwards.
  const std::string line = r.added.back();
  const std::uint64_t get_before = r.getBYTES;
  // If the lines cannot be decided again, or the user stops it, the step stays too and the same
  // key can be tried again.
  if (!decide_by(r, source, {r.added.begin(), r.added.end() - 1}, work, line + " stays")) return;
  r.steps.pop_back();
  r.notice = "took back " + line + ", Get " + get_text(get_before) + " -> " + get_text(r.getBYTES);
}

std::string field_shown(const Rules& rules, std::string_view text, RuleField field) {
  std::string value;
  return field_text(rules, text, field, value) ? quoted(value) : std::string("-");
}

// Opens the question by which field a rule is to be made, showing the line's own values beside the
// keys. No rule is made before the answer comes to rule_field_key.
void ask_rule(Review& r, const ReviewSource& source, bool keep) {
  const ReviewRow* row = current_row(r);
  if (row == nullptr) return;
  if (!source.can_add_rules()) {
    r.notice = "no rule can be made in this review";
    return;
  }
  if (row->verdict.category == kShortLine || row->verdict.category == kRLine) {
    r.notice = std::string(row->verdict.category == kRLine ? "an R-line" : "a short line") +
               " has no fields to make a rule of";
    return;
  }
  // make_rule reads this when the answer comes, one or more keys later.
  r.keep = keep;
  const Rules& rules = source.rules();
  r.asked = std::string(keep ? " keep by:" : " exclude by:") + "  t TO " + field_shown(rules, row->text, RuleField::kTo) +
            "  a AD " + field_shown(rules, row->text, RuleField::kAd) + "  f FROM " +
            field_shown(rules, row->text, RuleField::kFrom) + "  r a word  Esc";
  r.mode = ReviewMode::kRuleField;
}

// Makes the rule from the current line and passes it to add_rule, or shows why it was refused. The
// word matters for the remark field; the other callers pass an empty one.
void make_rule(Review& r, ReviewSource& source, RuleField field, const std::string& word, ReviewWork* work) {
  r.mode = ReviewMode::kList;
  const ReviewRow* row = current_row(r);
  if (row == nullptr) return;
  const NewRule made = new_rule(source.rules(), source.origins(), r.rules_name, row->text, r.keep, field, word);
  if (!made.refused.empty()) {
    r.notice = made.refused;
    return;
  }
  // Indexed by the number of the RuleField, so the order must follow that enum, and a new field
  // needs its key here.
  static constexpr char kFieldKeys[] = {'t', 'a', 'f', 'r'};
  const std::string keys =
      std::string(r.keep ? "+ " : "- ") + kFieldKeys[static_cast<std::size_t>(field)] + (word.empty() ? "" : " and the word");
  add_rule(r, source, made.line, keys, work);
}

// review_key has already put the mode back to kRuleField, so a key that is no answer leaves the
// question standing.
void rule_field_key(Review& r, ReviewSource& source, int key, ReviewWork* work) {
  switch (key) {
    case 't': case 'T': make_rule(r, source, RuleField::kTo, "", work); break;
    case 'a': case 'A': make_rule(r, source, RuleField::kAd, "", work); break;
    case 'f': case 'F': make_rule(r, source, RuleField::kFrom, "", work); break;
    case 'r': case 'R': prompt(r, ReviewMode::kRuleWord, ""); break;
    default: break;
  }
}

void rule_word_key(Review& r, ReviewSource& source, int key, ReviewWork* work) {
  if (key == '\r' || key == '\n') {
    make_rule(r, source, RuleField::kRemark, r.typed, work);
    // An empty word is refused: the prompt stays for another.
    if (r.typed.empty()) r.mode = ReviewMode::kRuleWord;
  } else if (is_backspace(key)) {
    if (!r.typed.empty()) r.typed.pop_back();
  } else if (key >= 0x20 && key < 0x7F && r.typed.size() < static_cast<std::size_t>(Rules::kRemarkWidth)) {
    // Printable ASCII only, and no more than kRemarkWidth characters.
    r.typed += static_cast<char>(key);
  }
}

// Takes back the latest step, whichever kind it is. Steps must go in reverse order, as each one
// holds only what was there just before it.
void undo(Review& r, ReviewSource& source, ReviewWork* work) {
  if (r.steps.empty()) {
    r.notice = "no change to take back";
    return;
  }
  if (r.steps.back().rule) {
    take_rule_back(r, source, work);
    return;
  }
  // A copy, as the step is removed before its line and earlier change are used.
  const ReviewStep step = r.steps.back();
  r.steps.pop_back();
  set_change(r, step.line, step.before);
  go_to(r, source, step.line);
  r.notice = "took back the change of line " + grouped(step.line);
}

void undo_all(Review& r, ReviewSource& source, ReviewWork* work) {
  // The wording and the count are taken now, while the changes and rules are still there to be
  // counted.
  const std::string made = made_text(r, false);
  const bool one = r.changes.size() + r.added.size() == 1;
  // The rules go first because this part can fail or be stopped. Then nothing else has been
  // touched, and all changes and steps remain.
  if (!r.added.empty() && !decide_by(r, source, {}, work, "the rules are not taken back")) return;
  while (!r.changes.empty()) set_change(r, r.changes.begin()->first, std::nullopt);
  r.steps.clear();
  r.notice = "took back " + std::string(one ? "the " : "all ") + made;
}

void go_to_typed(Review& r, ReviewSource& source) {
  if (r.typed.empty() || r.lines == 0) return;
  std::uint64_t n = 0;
  for (char c : r.typed) n = n > r.lines ? n : n * 10 + static_cast<std::uint64_t>(c - '0');
  if (n > r.lines) r.notice = "the listing has " + grouped(r.lines) + (r.lines == 1 ? " line" : " lines");
  go_to(r, source, n);
}


void find_key(Review& r, ReviewSource& source, int key, ReviewWork* work) {
  if (key == '\r' || key == '\n') {
    r.mode = ReviewMode::kList;
    // Enter on an empty prompt keeps the earlier text, so / or ? and Enter searches for it again
    // in the direction just chosen.
    if (!r.typed.empty()) r.search = r.typed;
    find_again(r, source, r.backward, work);
  } else if (is_backspace(key)) {
    if (!r.typed.empty()) r.typed.pop_back();
  } else if (key >= 0x20 && key < 0x7F && r.typed.size() < 60) {
    r.typed += static_cast<char>(key);
  }
}

void go_to_key(Review& r, ReviewSource& source, int key) {
  if (key == '\r' || key == '\n' || key == 'g') {
    r.mode = ReviewMode::kList;
    go_to_typed(r, source);
  } else if (is_backspace(key)) {
    if (!r.typed.empty()) r.typed.pop_back();
  } else if (key >= '0' && key <= '9' && r.typed.size() < 20) {
    r.typed += static_cast<char>(key);
  }
}

void list_key(Review& r, ReviewSource& source, int key, ReviewWork* work) {
  switch (key) {
    case kKeyUp: case 'k': case 16: go_to(r, source, r.current > 1 ? r.current - 1 : 1); break;
    // No test for the end is needed, as go_to holds the number within the listing. 14, like 16, 2
    // and 6 here, is the code a control key sends.
    case kKeyDown: case 'j': case 14: go_to(r, source, r.current + 1); break;
    case kKeyPageUp: case 'b': case 2: page(r, source, false); break;
    case kKeyPageDown: case 6: page(r, source, true); break;
    case kKeyHome: case 'g': case '<': go_to(r, source, 1); break;
    case kKeyEnd: case 'G': case '>': go_to(r, source, r.lines); break;
    case kKeyLeft: sideways(r, false); break;
    case kKeyRight: sideways(r, true); break;
    case '/': case '?':
      r.backward = key == '?';
      prompt(r, ReviewMode::kFind, "");
      break;
    case 'n': find_again(r, source, r.backward, work); break;
    // r.backward is left as it was, so n keeps to the original direction after any number of N.
    case 'N': find_again(r, source, !r.backward, work); break;
    case ':': prompt(r, ReviewMode::kGoTo, ""); break;
    case 's': case 'S': jump(r, source, kSelected); break;
    case 'x': case 'X': jump(r, source, kExcluded); break;
    case ' ': change_mark(r); break;
    case '-': case '+': ask_rule(r, source, key == '+'); break;
    case '=':
      if (r.added.empty())
        r.notice = "no rule made yet: - or + makes one from the current line";
      else
        r.mode = ReviewMode::kRulesMade;
      break;
    case 'u': undo(r, source, work); break;
    case 'U':
      if (r.changes.empty() && r.added.empty())
        r.notice = "no change to take back";
      else
        r.mode = ReviewMode::kUndoAll;
      break;
    case 'h': case kKeyF1: r.mode = ReviewMode::kHelp; break;
    // Writing asks first only when rules were made, as those also go into the rules file. Changes
    // by hand alone are written without a question.
    case '\r': case '\n': case 'w': case 'W':
      if (r.added.empty())
        r.end = Review::End::kWrite;
      else
        r.mode = ReviewMode::kWrite;
      break;
    case kEsc: case 'q': case 'Q':
      if (r.changes.empty() && r.added.empty())
        r.end = Review::End::kLeave;
      else
        r.mode = ReviewMode::kLeave;
      break;
    default:
      if (key >= '0' && key <= '9') prompt(r, ReviewMode::kGoTo, std::string(1, static_cast<char>(key)));
      break;
  }
}

}  // namespace

// The size is not set here: fit_review must follow, and it reads the rows again for the real
// height.
Review start_review(ReviewSource& source, const Tally& tally, std::int64_t MAXGET) {
  Review r;
  r.lines = source.lines();
  r.getBYTES = tally.getBYTES;
  r.totBYTES = tally.totBYTES;
  r.MAXGET = MAXGET;
  fetch(r, source);
  return r;
}

void fit_review(Review& r, ReviewSource& source, int width, int height) {
  r.width = width;
  r.height = height;
  std::uint64_t top = r.top;
  if (r.current >= top + r.list_rows()) top = r.current - r.list_rows() + 1;
  // A window grown higher would show empty rows under the last line, so the top is drawn back: 100
  // lines in 30 rows allow 71 at most.
  r.top = std::min(top, last_top(r));
  fetch(r, source);
}

void review_key(Review& r, ReviewSource& source, int key, ReviewWork* work) {
  // A notice lasts until the next key, whatever that key does.
  r.notice.clear();
  // The terminal gone: nothing more can be answered.
  if (key == -1) {
    r.end = Review::End::kLeave;
    r.mode = ReviewMode::kList;
    return;
  }
  const ReviewMode mode = r.mode;
  // Going back to the list is the rule, so help and the rules made close on any key, and a
  // question answered with anything but y is a no.
  if (mode != ReviewMode::kList) r.mode = ReviewMode::kList;
  switch (mode) {
    case ReviewMode::kList: list_key(r, source, key, work); break;
    case ReviewMode::kHelp:
    case ReviewMode::kRulesMade: break;
    case ReviewMode::kLeave:
      if (key == 'y') r.end = Review::End::kLeave;
      break;
    case ReviewMode::kWrite:
      if (key == 'y') r.end = Review::End::kWrite;
      break;
    case ReviewMode::kUndoAll:
      if (key == 'y') undo_all(r, source, work);
      break;
    case ReviewMode::kFind:
    case ReviewMode::kGoTo:
    case ReviewMode::kRuleField:
    case ReviewMode::kRuleWord:
      if (key == kEsc) break;
      // Restored before the handlers run, as they set the mode themselves when the prompt is done;
      // afterwards it would undo that.
      r.mode = mode;
      if (mode == ReviewMode::kFind)
        find_key(r, source, key, work);
      else if (mode == ReviewMode::kGoTo)
        go_to_key(r, source, key);
      else if (mode == ReviewMode::kRuleField)
        rule_field_key(r, source, key, work);
      else
        rule_word_key(r, source, key, work);
      break;
  }
}

// The category as the user sees it: a change by hand goes before the rules' verdict.
Category shown_category(const Review& r, const ReviewRow& row) {
  auto it = r.changes.find(row.number);
  return it == r.changes.end() ? row.verdict.category : category_after(it->second);
}

ShownReason shown_reason(const Review& r, const ReviewRow& row) {
  ShownReason shown{row.reason, row.rule_at, row.rule_size, row.name_size};
  auto it = r.changes.find(row.number);
  if (it == r.changes.end()) return shown;
  const std::string before = it->second.marked ? "marked by hand (" : "unmarked by hand (";
  shown.text = before + row.reason + ")";
  // The text before the rule has grown, so its place moves along: "marked by hand (" has 16
  // characters, and a rule at 5 is now at 21. The sizes stay the same.
  shown.rule_at += before.size();
  return shown;
}

// As the limits take the budget: one held at the largest is no limit.
bool past_limit(const Review& r) {
  // Zero and below set no limit either, and testing that first keeps the cast from turning a
  // negative into a huge number. Get exactly at MAXGET is not past it.
  return r.MAXGET > 0 && r.MAXGET < INT64_MAX && r.getBYTES > static_cast<std::uint64_t>(r.MAXGET);
}

namespace {

// Where text may be cut: the blanks outside its quoted parts ('...', with
// \' inside), which hold a field or a rule as one token.
std::vector<std::size_t> blanks_between_words(std::string_view text) {
  // In "excluded by 'a b' here" the places are 8, 11 and 17; the blank at 14 is inside the quotes.
  std::vector<std::size_t> at;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips the character after the backslash, so \' does not end the quoted part.
    if (quoted && text[i] == '\\') {
      ++i;
    } else if (text[i] == '\'') {
      quoted = !quoted;
    } else if (!quoted && text[i] == ' ') {
      at.push_back(i);
    }
  }
  return at;
}

// text in at most n cells: whole, or its first words, " ...", and its
// last words from a blank on; the last words are taken first, as they
// lead to what follows.
std::string middle_cut(std::string_view text, std::size_t n) {
  if (text.size() <= n) return std::string(text);
  const std::vector<std::size_t> blanks = blanks_between_words(text);
  // Head text[0, p), p a blank (or 0: none); tail text[q, end), q a blank
  // (or the end: none).
  auto size = [&](std::size_t p, std::size_t q) { return (p == 0 ? 3 : p + 4) + text.size() - q; };
  // "one two three four five" in 16 cells: the tail takes " five", the head "one" and then "two",
  // and " three" or " four" no longer fit. The result, "one two ... five", has exactly 16.
  std::size_t p = 0, q = text.size();
  std::size_t i = 0, j = blanks.size();  // the next blanks to try, for the head and for the tail
  // Tail and head take turns, one word each. The loop ends when neither can grow without passing n
  // or meeting the other.
  for (bool grew = true; grew;) {
    grew = false;
    if (j > i && blanks[j - 1] > p && size(p, blanks[j - 1]) <= n) {
      q = blanks[--j];
      grew = true;
    }
    while (i < j && blanks[i] == 0) ++i;
    if (i < j && blanks[i] < q && size(blanks[i], q) <= n) {
      p = blanks[i++];
      grew = true;
    }
  }
  // Reached with n below 3, where not even the dots fit whole.
  if (size(p, q) > n) return std::string("...").substr(0, n);
  return std::string(text.substr(0, p)) + (p == 0 ? "..." : " ...") + std::string(text.substr(q));
}

// A file's name cut at its front to n cells: ".../" and what follows one
// of its slashes, or "..." and its last bytes.
std::string front_cut(std::string_view name, std::size_t n) {
  if (name.size() <= n) return std::string(name);
  // Going from the left, the first slash that fits keeps the most: "/srv/lists/mail/rules.txt" in
  // 20 cells becomes ".../mail/rules.txt".
  for (std::size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1))
    if (name.size() - slash + 3 <= n) return "..." + std::string(name.substr(slash));
  if (n <= 3) return std::string("...").substr(0, n);
  return "..." + std::string(name.substr(name.size() - (n - 3)));
}

}  // namespace

// Fits the lead and reason into one row of width cells. The lead goes in whole where it can;
// shortening falls on the reason, and the part naming the rule is held longest.
std::string fit_reason(std::string_view lead, const ShownReason& reason, std::size_t width) {
  const std::string_view text = reason.text;
  std::string out = std::string(lead) + reason.text;
  if (out.size() <= width) return out;
  const std::size_t room = width > lead.size() ? width - lead.size() : 0;
  // Without a rule marked in the text, or with a place outside it, there is nothing to protect,
  // and the middle is cut from the whole.
  if (reason.rule_size == 0 || reason.rule_at + reason.rule_size > text.size())
    return (std::string(lead) + middle_cut(text, room)).substr(0, width);
  const std::string_view head = text.substr(0, reason.rule_at);
  const std::string_view name = text.substr(reason.rule_at, reason.name_size);
  // name_size must not be above rule_size, or this unsigned subtraction wraps. With rule_at 12,
  // name_size 9 and rule_size 17 the name is 12 to 20, the rest 21 to 28 and the tail starts at
  // 29.
  const std::string_view rest = text.substr(reason.rule_at + reason.name_size, reason.rule_size - reason.name_size);
  const std::string_view tail = text.substr(reason.rule_at + reason.rule_size);
  const std::size_t fixed = rest.size() + tail.size();
  // The words before the rule give way first, down to "... ", then the
  // front of the name.
  const std::string least = head.ends_with(' ') ? "... " : "...";
  std::string shown_head, shown_name(name);
  // With room 70, 30 fixed and a name of 20, the 54 cells needed are there, and the head gets the
  // 20 that remain.
  if (room >= fixed + name.size() + least.size()) {
    shown_head = middle_cut(head, room - fixed - name.size());
    // middle_cut may come down to bare dots, which would run into the name; `least` has the blank
    // between them.
    if (shown_head.size() < least.size()) shown_head = least;
  } else {
    shown_head = least;
    // A rule too long for the row keeps its name, and is cut at its end.
    if (room > fixed + least.size()) shown_name = front_cut(name, room - fixed - least.size());
  }
  out = std::string(lead) + shown_head + shown_name + std::string(rest) + std::string(tail);
  // Only a rule longer than the row itself is cut, at its end.
  if (out.size() > width) out = out.substr(0, width >= 3 ? width - 3 : 0) + std::string("...").substr(0, width);
  return out;
}

// Gives "2 rules and 1 change", or only the part that is not zero. With nothing made it says "0
// changes", so the text is never empty.
std::string made_text(const Review& r, bool by_hand) {
  std::string text;
  if (!r.added.empty()) text = count_text(r.added.size(), "rule", "rules");
  if (!r.changes.empty() || text.empty())
    text += (text.empty() ? "" : " and ") + count_text(r.changes.size(), "change", "changes") + (by_hand ? " by hand" : "");
  return text;
}

// A terminal below the least size gives an empty Size; a larger one is held to what a TextScreen
// can take.
Device::Size review_size(Device::Size terminal) {
  if (terminal.width < TextScreen::kWidth || terminal.height < TextScreen::kHeight - 1) return {};
  return {std::min(terminal.width, TextScreen::kMaxWidth), std::min(terminal.height, TextScreen::kMaxHeight)};
}

namespace {

// The current line in its category's colour turned into the background,
// so it stands out whatever the category.
constexpr CategoryColours kCurrentColours[] = {
    {kWhite, kBlue}, {kWhite, kBlack}, {kYellow, kRed}, {kWhite, kBrown}};

std::uint8_t attr_of(Colour text, Colour back) { return static_cast<std::uint8_t>(attribute(text, back)); }

// Cells written as they are: a listing's bytes are shown, never acted on.
// Blanks fill the rest of the width.
void put_cells(TextScreen& s, int col, int row, std::string_view bytes, std::uint8_t attr, int width) {
  // Columns count from 1. Text past the width or the screen's right edge is dropped, but the row
  // is not checked, so callers must pass a valid one.
  for (int i = 0; i < width && col + i <= s.width; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const auto b = at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : std::uint8_t{' '};
    s.at(col + i, row) = Cell{b, attr};
  }
}

void draw_rows(TextScreen& s, const Review& r) {
  for (std::uint64_t i = 0; i < r.list_rows(); ++i) {
    const int row = 3 + static_cast<int>(i);
    // Rows without a line are blanked too, or what was drawn there before would stay.
    if (i >= r.rows.size()) {
      put_cells(s, 1, row, "", attr_of(kBlack, kLightGray), s.width);
      continue;
    }
    const ReviewRow& line = r.rows[i];
    const Category c = shown_category(r, line);
    // Both tables are indexed by the Category, so their entries must follow its order.
    const CategoryColours colours = line.number == r.current ? kCurrentColours[c] : kCategoryColours[c];
    std::string shown = line.text;
    // The mark is the first character of the line, and it is set in the copy before the sideways
    // cut, so it scrolls out with the rest. r.rows keeps the rules' mark.
    if (auto it = r.changes.find(line.number); it != r.changes.end() && !shown.empty())
      shown[0] = it->second.marked ? '*' : ' ';
    // Column 41 starts at index 40. A line that ends before the column becomes a blank row in its
    // colours.
    const std::string_view from_column =
        r.column - 1 < shown.size() ? std::string_view(shown).substr(r.column - 1) : std::string_view();
    put_cells(s, 1, row, from_column,
              attr_of(static_cast<Colour>(colours.text), static_cast<Colour>(colours.back)), s.width);
  }
}

void draw_help(TextScreen& s, const Review& r) {
  for (std::uint64_t i = 0; i < r.list_rows(); ++i) {
    const int row = 3 + static_cast<int>(i);
    const std::string text = i < kReviewHelp.size() ? kReviewHelp[i] : "";
    put_cells(s, 1, row, text, attr_of(kBlack, kLightGray), s.width);
    // The keys stand out from what they do.
    if (i > 0) put_cells(s, 1, row, text.substr(0, 21), attr_of(kBlue, kLightGray), 21);
  }
}

// The rules lines made, as they will be added to the rules file.
void draw_added(TextScreen& s, const Review& r) {
  const std::uint64_t rows = r.list_rows();
  std::vector<std::string> text{" Lines to be added at the end of " + r.rules_name + ":", ""};
  const std::size_t room = rows > text.size() ? rows - text.size() : 0;
  // When not all fit, one row is kept for the count of the others: 20 rules in a room of 16 show
  // 15 and "... and 5 more lines".
  const std::size_t shown = r.added.size() <= room ? r.added.size() : room - 1;
  for (std::size_t i = 0; i < shown; ++i) text.push_back("   " + r.added[i]);
  if (shown < r.added.size()) text.push_back("   ... and " + count_text(r.added.size() - shown, "line", "lines") + " more");
  for (std::uint64_t i = 0; i < rows; ++i)
    put_cells(s, 1, 3 + static_cast<int>(i), i < text.size() ? text[i] : "", attr_of(kBlack, kLightGray), s.width);
}

std::string keys_row(const Review& r, int width) {
  switch (r.mode) {
    case ReviewMode::kFind: return std::string(r.backward ? " Find backward: " : " Find: ") + r.typed + "_";
    case ReviewMode::kGoTo: return " :" + r.typed + "_";
    case ReviewMode::kHelp: return " any key goes back to the list";
    case ReviewMode::kLeave:
      return " leave without writing? " + made_text(r, true) + " " +
             (r.changes.size() + r.added.size() == 1 ? "is" : "are") + " dropped (y/n)";
    case ReviewMode::kUndoAll:
      return r.changes.size() + r.added.size() == 1 ? " take back the " + made_text(r, false) + "? (y/n)"
                                                    : " take back all " + made_text(r, false) + "? (y/n)";
    case ReviewMode::kRuleField: return r.asked;
    case ReviewMode::kRuleWord:
      return std::string(r.keep ? " keep remarks holding: " : " exclude remarks holding: ") + r.typed +
             "_   Enter takes it, Esc gives up";
    case ReviewMode::kRulesMade: return " to be added at the end of " + r.rules_name + "; any key goes back";
    case ReviewMode::kWrite:
      return " add " + count_text(r.added.size(), "line", "lines") + " to " + r.rules_name + " and write " + r.name +
             "? (y/n)";
    case ReviewMode::kList: break;
  }
  // Reached in list mode only. Find, rule making and undo all set that mode before their long
  // read, which is why the progress is seen here.
  if (!r.work.empty()) return " " + r.work + "   Esc stops it";
  if (!r.notice.empty()) return " " + r.notice;
  return static_cast<std::size_t>(width) >= std::strlen(kReviewKeysWide) ? kReviewKeysWide : kReviewKeys;
}

std::string reason_row(const Review& r, std::size_t width) {
  const ReviewRow* row = current_row(r);
  if (r.lines == 0) return " the listing is empty";
  std::string lead = " " + grouped(r.current) + "/" + grouped(r.lines);
  if (r.column > 1) lead += " col " + grouped(r.column);
  lead += ": ";
  // The listing has lines, but the current one is not among the rows held.
  if (row == nullptr) return lead + "cannot be read";
  return fit_reason(lead, shown_reason(r, *row), width);
}

void draw_sums(TextScreen& s, const Review& r) {
  const int row = s.height;
  put_cells(s, 1, row, "", attr_of(kLightGray, kBlack), s.width);
  const GetFigure amount = get_figure(r.getBYTES);
  put_cells(s, 1, row, "Get:", attr_of(kLightGreen, kBlack), 4);
  char figure[32];
  // Padding to four digits keeps the unit and bar from moving: 37 fills six cells, the unit then
  // starts at column 11 and the bar at 14.
  std::snprintf(figure, sizeof figure, " %4llu ", static_cast<unsigned long long>(amount.value));
  const std::string fig = figure;
  put_cells(s, 5, row, fig, attr_of(kYellow, kMagenta), static_cast<int>(fig.size()));
  const int unit_at = 5 + static_cast<int>(fig.size());
  put_cells(s, unit_at, row, amount.unit, attr_of(kLightGreen, kBlack), 2);
  const int bar_at = unit_at + 3;
  const auto red = static_cast<int>(bar_cells(r.getBYTES, r.totBYTES));
  const std::string bar(kBarCells, '\xB2');
  put_cells(s, bar_at, row, bar, attr_of(kLightGreen, kBlack), kBarCells);
  // Drawn over the green bar, so only the cells past the red part stay green. With nothing to get,
  // no cell is red.
  put_cells(s, bar_at, row, bar, attr_of(kLightRed, kBlack), r.getBYTES == 0 ? 0 : red);
  std::string after;
  if (past_limit(r)) after = "past >MAXGET";
  if (!r.changes.empty()) after += (after.empty() ? "" : " ") + grouped(r.changes.size()) + " by hand";
  if (after.empty()) return;
  // After the bar where there is room; else over the bar's last cells, so
  // that the counts are always seen.
  const int at = std::min(bar_at + kBarCells + 1, s.width - static_cast<int>(after.size()) + 1);
  // Ten cells of text on a screen 80 wide start at column 71 at the latest, ending in the last
  // one.
  put_cells(s, std::max(1, at), row, after, attr_of(kLightRed, kBlack), static_cast<int>(after.size()));
}

}  // namespace

// Paints the whole screen from the Review without changing it, then hands it to the device. r must
// have been fitted to the screen's present size, as the row positions come from both.
void draw_review(Console& con, const Review& r) {
  TextScreen& s = con.screen;
  draw_title(s, r.name);
  if (r.mode == ReviewMode::kHelp)
    draw_help(s, r);
  else if (r.mode == ReviewMode::kRulesMade || r.mode == ReviewMode::kWrite)
    draw_added(s, r);
  else
    draw_rows(s, r);
  std::string keys = keys_row(r, s.width), reason = reason_row(r, static_cast<std::size_t>(s.width));
  // A notice longer than the row goes on over the reason's row, from a
  // blank between words.
  const auto width = static_cast<std::size_t>(s.width);
  if (keys.size() > width && r.mode == ReviewMode::kList && r.work.empty() && !r.notice.empty()) {
    // A blank exactly at index width counts too, as the cells before it then fill the row with
    // whole words.
    std::size_t cut = keys.rfind(' ', width);
    // The row starts with a blank, so a notice without another one gives 0, which would leave the
    // first row empty; it is cut at the width instead.
    if (cut == std::string::npos || cut == 0) cut = width;
    reason = " " + keys.substr(cut + (keys[cut] == ' ' ? 1 : 0));
    keys.resize(cut);
  }
  put_cells(s, 1, s.height - 2, keys, attr_of(kYellow, kBlue), s.width);
  put_cells(s, 1, s.height - 1, reason, attr_of(kLightGray, kBlack), s.width);
  draw_sums(s, r);
  // Raised after the last cell is written and before the device is told, so the new number stands
  // for the finished picture.
  ++s.version;
  con.dev.changed(s);
}

void fit_review_screen(Console& con, Review& r, ReviewSource& source) {
  const Device::Size size = review_size(con.dev.terminal_size());
  if (size.width != con.screen.width || size.height != con.screen.height) {
    color(con, kLightGray, kBlack);
    resize(con.screen, size.width, size.height);
  }
  // Done even when the size is the same, so every call also reads the rows in view again.
  fit_review(r, source, size.width, size.height);
}

// Belongs before each long piece of work: go_on measures its delay from here, and the cleared text
// makes the first progress count as new.
void WorkOnScreen::start() {
  started_ = con_.dev.clock_ms();
  shown_.clear();
}

// Keys typed during a long read come first, in the order they were typed; only then is the device
// asked.
int WorkOnScreen::read_key() {
  if (typed_.empty()) return con_.dev.read_key(con_.screen);
  const int key = typed_.front();
  typed_.pop_front();
  return key;
}

bool WorkOnScreen::go_on(const Review& r) {
  // Empties the waiting keys on every call. Esc or a lost terminal (-1) stops the work and is not
  // kept, while keys typed before it stay for read_key.
  for (int key; (key = con_.dev.poll_key(con_.screen)) != kKeyNone;) {
    if (key == kEsc || key == -1) return false;
    typed_.push_back(key);
  }
  // Work that ends within kShowAfterMs draws nothing. After that the screen is drawn only when the
  // text differs, so at most once for each new percentage.
  if (r.work != shown_ && con_.dev.clock_ms() - started_ >= kShowAfterMs) {
    shown_ = r.work;
    draw_review(con_, r);
  }
  return true;
}

}  // namespace vmsel
