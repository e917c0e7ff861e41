#include "screen/review.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "console/colours.h"
#include "console/keys.h"
#include "console/look.h"
#include "listing/decide/figures.h"
#include "screen/frame.h"
#include "screen/list_window.h"

namespace vmsel {

const char* const kReviewKeys =
    " h help  / ? n N find  s x sel/excl  Space mark  u undo  Enter write  Esc quit";
const char* const kReviewKeysWide =
    " h help  \x18\x19 PgUp PgDn  : line  \x1B\x1A sideways  / ? n N find  s x sel/excl  Space mark"
    "  u U undo  Enter write  Esc quit";

const std::array<const char*, kReviewHelpRows> kReviewHelp = {
    " Keys of the review: letters as shown, but s, x, w and q in either case",
    " Up, k, Ctrl-P        the line above",
    " Down, j, Ctrl-N      the line below",
    " PgUp, b, Ctrl-B      a page up",
    " PgDn, Ctrl-F         a page down",
    " Home, g, <           the first line",
    " End, G, >            the last line",
    " a digit, :           go to a line: its number, then Enter or g",
    " Left, Right          the lines sideways, by half the width",
    " /, a text, Enter     the next line that holds the text, ASCII case ignored",
    " ?, a text, Enter     the same backward",
    " n, N                 the text again: the same way, the other way",
    " s, x                 the next selected, the next excluded line",
    " Space                change the current line's mark; again: as the rules had it",
    " u                    take back the last change, then the one before",
    " U                    take back all changes (asks first)",
    " Enter, w             write the listing with its marks",
    " Esc, q               leave without writing (asks first after changes)",
    " h, F1                this help; any key goes back to the list",
};

namespace {

constexpr int kEsc = 27;

const ReviewRow* current_row(const Review& r) {
  if (r.current < r.top || r.current - r.top >= r.rows.size()) return nullptr;
  return &r.rows[r.current - r.top];
}

void say_unread(Review& r, const Outcome& o) { r.notice = "cannot read TEMP.$$$ (" + reason_of(o) + ")"; }

void fetch(Review& r, ReviewSource& source) {
  if (Outcome o = source.rows(r.top, r.list_rows(), r.rows); o.failed()) say_unread(r, o);
}

std::uint64_t last_top(const Review& r) { return r.lines > r.list_rows() ? r.lines - r.list_rows() + 1 : 1; }

// Puts the current line at n, scrolling only as far as it takes to show it.
void go_to(Review& r, ReviewSource& source, std::uint64_t n) {
  if (r.lines == 0) return;
  n = std::clamp<std::uint64_t>(n, 1, r.lines);
  r.current = n;
  std::uint64_t top = r.top;
  if (n < top) top = n;
  if (n >= top + r.list_rows()) top = n - r.list_rows() + 1;
  if (top != r.top || r.rows.empty()) {
    r.top = top;
    fetch(r, source);
  }
}

// Pages by the list's height, the current line keeping its row.
void page(Review& r, ReviewSource& source, bool down) {
  if (r.lines == 0) return;
  const std::uint64_t rows = r.list_rows();
  const std::uint64_t row = r.current - r.top;
  std::uint64_t top = 1;
  if (down)
    top = std::min(r.top + rows, last_top(r));
  else if (r.top > rows)
    top = r.top - rows;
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
  const std::size_t step = static_cast<std::size_t>(std::max(1, r.width / 2));
  if (!right) {
    r.column = r.column > step ? r.column - step : 1;
    return;
  }
  std::size_t longest = 0;
  for (const ReviewRow& row : r.rows) longest = std::max(longest, row.text.size());
  if (r.column - 1 + static_cast<std::size_t>(r.width) < longest) r.column += step;
}

Category category_after(const ReviewChange& c) { return c.marked ? kSelected : kExcluded; }

// The next line after the current one shown in category c, the user's
// changes counted, going on from the first line past the end.
std::uint64_t next_shown(const Review& r, const ReviewSource& source, Category c) {
  auto changed_into = [&](std::uint64_t from, std::uint64_t to) -> std::uint64_t {
    for (auto it = r.changes.lower_bound(from); it != r.changes.end() && it->first <= to; ++it)
      if (category_after(it->second) == c) return it->first;
    return 0;
  };
  // next_of goes on from the top past the end: a line not past the one
  // asked after means the search has gone round, every line of c changed.
  auto by_rules = [&](std::uint64_t after, std::uint64_t to) -> std::uint64_t {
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

void find_again(Review& r, ReviewSource& source, bool backward, ReviewWork* work) {
  if (r.search.empty()) {
    r.notice = "nothing searched for yet: / or ? then the text and Enter";
    return;
  }
  bool stopped = false;
  const ReadProgress progress = [&](std::uint64_t done, std::uint64_t total) {
    if (work == nullptr) return true;
    r.work = "searching... " + std::to_string(total == 0 ? 100 : done * 100 / total) + "%";
    stopped = !work->go_on(r);
    return !stopped;
  };
  std::uint64_t n = 0;
  const Outcome o = backward ? source.find_back(r.search, r.current, n, progress)
                             : source.find(r.search, r.current, n, progress);
  r.work.clear();
  if (o.failed()) {
    say_unread(r, o);
    return;
  }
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
  if (auto it = r.changes.find(n); it != r.changes.end()) {
    count_change(r, it->second, false);
    r.changes.erase(it);
  }
  if (c) {
    count_change(r, *c, true);
    r.changes[n] = *c;
  }
}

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
  std::optional<ReviewChange> before;
  if (auto it = r.changes.find(row->number); it != r.changes.end()) before = it->second;
  std::optional<ReviewChange> after;
  // Changed again, a line is as the rules had it.
  if (!before)
    after = by_rules == kSelected ? ReviewChange{false, row->size, row->offset, row->in_copy}
                                  : ReviewChange{true, row->size_marked, row->offset, row->in_copy};
  r.steps.push_back({row->number, before});
  set_change(r, row->number, after);
}

std::string changes_text(std::size_t n) { return grouped(n) + (n == 1 ? " change" : " changes"); }

void undo(Review& r, ReviewSource& source) {
  if (r.steps.empty()) {
    r.notice = "no change to take back";
    return;
  }
  const ReviewStep step = r.steps.back();
  r.steps.pop_back();
  set_change(r, step.line, step.before);
  go_to(r, source, step.line);
  r.notice = "took back the change of line " + grouped(step.line);
}

void undo_all(Review& r) {
  const std::size_t n = r.changes.size();
  while (!r.changes.empty()) set_change(r, r.changes.begin()->first, std::nullopt);
  r.steps.clear();
  r.notice = "took back " + std::string(n == 1 ? "the " : "all ") + changes_text(n);
}

void go_to_typed(Review& r, ReviewSource& source) {
  if (r.typed.empty() || r.lines == 0) return;
  std::uint64_t n = 0;
  for (char c : r.typed) n = n > r.lines ? n : n * 10 + static_cast<std::uint64_t>(c - '0');
  if (n > r.lines) r.notice = "the listing has " + grouped(r.lines) + (r.lines == 1 ? " line" : " lines");
  go_to(r, source, n);
}

bool is_backspace(int key) { return key == 8 || key == 127; }

void find_key(Review& r, ReviewSource& source, int key, ReviewWork* work) {
  if (key == '\r' || key == '\n') {
    r.mode = ReviewMode::kList;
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

void prompt(Review& r, ReviewMode mode, std::string typed) {
  r.mode = mode;
  r.typed = std::move(typed);
}

void list_key(Review& r, ReviewSource& source, int key, ReviewWork* work) {
  switch (key) {
    case kKeyUp: case 'k': case 16: go_to(r, source, r.current > 1 ? r.current - 1 : 1); break;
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
    case 'N': find_again(r, source, !r.backward, work); break;
    case ':': prompt(r, ReviewMode::kGoTo, ""); break;
    case 's': case 'S': jump(r, source, kSelected); break;
    case 'x': case 'X': jump(r, source, kExcluded); break;
    case ' ': change_mark(r); break;
    case 'u': undo(r, source); break;
    case 'U':
      if (r.changes.empty())
        r.notice = "no change to take back";
      else
        r.mode = ReviewMode::kUndoAll;
      break;
    case 'h': case kKeyF1: r.mode = ReviewMode::kHelp; break;
    case '\r': case '\n': case 'w': case 'W': r.end = Review::End::kWrite; break;
    case kEsc: case 'q': case 'Q':
      if (r.changes.empty())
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
  r.top = std::min(top, last_top(r));
  fetch(r, source);
}

void review_key(Review& r, ReviewSource& source, int key, ReviewWork* work) {
  r.notice.clear();
  // The terminal gone: nothing more can be answered.
  if (key == -1) {
    r.end = Review::End::kLeave;
    r.mode = ReviewMode::kList;
    return;
  }
  const ReviewMode mode = r.mode;
  if (mode != ReviewMode::kList) r.mode = ReviewMode::kList;
  switch (mode) {
    case ReviewMode::kList: list_key(r, source, key, work); break;
    case ReviewMode::kHelp: break;
    case ReviewMode::kLeave:
      if (key == 'y') r.end = Review::End::kLeave;
      break;
    case ReviewMode::kUndoAll:
      if (key == 'y') undo_all(r);
      break;
    case ReviewMode::kFind:
    case ReviewMode::kGoTo:
      if (key == kEsc) break;
      r.mode = mode;
      if (mode == ReviewMode::kFind)
        find_key(r, source, key, work);
      else
        go_to_key(r, source, key);
      break;
  }
}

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
  shown.rule_at += before.size();
  return shown;
}

// As the limits take the budget: one held at the largest is no limit.
bool past_limit(const Review& r) {
  return r.MAXGET > 0 && r.MAXGET < INT64_MAX && r.getBYTES > static_cast<std::uint64_t>(r.MAXGET);
}

namespace {

// Where text may be cut: the blanks outside its quoted parts ('...', with
// \' inside), which hold a field or a rule as one token.
std::vector<std::size_t> blanks_between_words(std::string_view text) {
  std::vector<std::size_t> at;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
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
  std::size_t p = 0, q = text.size();
  std::size_t i = 0, j = blanks.size();  // the next blanks to try, for the head and for the tail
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
  if (size(p, q) > n) return std::string("...").substr(0, n);
  return std::string(text.substr(0, p)) + (p == 0 ? "..." : " ...") + std::string(text.substr(q));
}

// A file's name cut at its front to n cells: ".../" and what follows one
// of its slashes, or "..." and its last bytes.
std::string front_cut(std::string_view name, std::size_t n) {
  if (name.size() <= n) return std::string(name);
  for (std::size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1))
    if (name.size() - slash + 3 <= n) return "..." + std::string(name.substr(slash));
  if (n <= 3) return std::string("...").substr(0, n);
  return "..." + std::string(name.substr(name.size() - (n - 3)));
}

}  // namespace

std::string fit_reason(std::string_view lead, const ShownReason& reason, std::size_t width) {
  const std::string_view text = reason.text;
  std::string out = std::string(lead) + reason.text;
  if (out.size() <= width) return out;
  const std::size_t room = width > lead.size() ? width - lead.size() : 0;
  if (reason.rule_size == 0 || reason.rule_at + reason.rule_size > text.size())
    return (std::string(lead) + middle_cut(text, room)).substr(0, width);
  const std::string_view head = text.substr(0, reason.rule_at);
  const std::string_view name = text.substr(reason.rule_at, reason.name_size);
  const std::string_view rest = text.substr(reason.rule_at + reason.name_size, reason.rule_size - reason.name_size);
  const std::string_view tail = text.substr(reason.rule_at + reason.rule_size);
  const std::size_t fixed = rest.size() + tail.size();
  // The words before the rule give way first, down to "... ", then the
  // front of the name.
  const std::string least = head.ends_with(' ') ? "... " : "...";
  std::string shown_head, shown_name(name);
  if (room >= fixed + name.size() + least.size()) {
    shown_head = middle_cut(head, room - fixed - name.size());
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

std::vector<ColumnOne> marks_of(const Review& r) {
  std::vector<ColumnOne> marks;
  for (const auto& [n, c] : r.changes) marks.push_back({c.offset, c.in_copy, c.marked ? '*' : ' '});
  return marks;
}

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
  for (int i = 0; i < width && col + i <= s.width; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const auto b = at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : std::uint8_t{' '};
    s.at(col + i, row) = Cell{b, attr};
  }
}

void draw_rows(TextScreen& s, const Review& r) {
  for (std::uint64_t i = 0; i < r.list_rows(); ++i) {
    const int row = 3 + static_cast<int>(i);
    if (i >= r.rows.size()) {
      put_cells(s, 1, row, "", attr_of(kBlack, kLightGray), s.width);
      continue;
    }
    const ReviewRow& line = r.rows[i];
    const Category c = shown_category(r, line);
    const CategoryColours colours = line.number == r.current ? kCurrentColours[c] : kCategoryColours[c];
    std::string shown = line.text;
    if (auto it = r.changes.find(line.number); it != r.changes.end() && !shown.empty())
      shown[0] = it->second.marked ? '*' : ' ';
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

std::string keys_row(const Review& r, int width) {
  switch (r.mode) {
    case ReviewMode::kFind: return std::string(r.backward ? " Find backward: " : " Find: ") + r.typed + "_";
    case ReviewMode::kGoTo: return " :" + r.typed + "_";
    case ReviewMode::kHelp: return " any key goes back to the list";
    case ReviewMode::kLeave:
      return " leave without writing? " + changes_text(r.changes.size()) + " by hand " +
             (r.changes.size() == 1 ? "is" : "are") + " dropped (y/n)";
    case ReviewMode::kUndoAll:
      return r.changes.size() == 1 ? std::string(" take back the 1 change? (y/n)")
                                   : " take back all " + changes_text(r.changes.size()) + "? (y/n)";
    case ReviewMode::kList: break;
  }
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
  if (row == nullptr) return lead + "cannot be read";
  return fit_reason(lead, shown_reason(r, *row), width);
}

void draw_sums(TextScreen& s, const Review& r) {
  const int row = s.height;
  put_cells(s, 1, row, "", attr_of(kLightGray, kBlack), s.width);
  const GetFigure amount = get_figure(r.getBYTES);
  put_cells(s, 1, row, "Get:", attr_of(kLightGreen, kBlack), 4);
  char figure[32];
  std::snprintf(figure, sizeof figure, " %4llu ", static_cast<unsigned long long>(amount.value));
  const std::string fig = figure;
  put_cells(s, 5, row, fig, attr_of(kYellow, kMagenta), static_cast<int>(fig.size()));
  const int unit_at = 5 + static_cast<int>(fig.size());
  put_cells(s, unit_at, row, amount.unit, attr_of(kLightGreen, kBlack), 2);
  const int bar_at = unit_at + 3;
  const auto red = static_cast<int>(bar_cells(r.getBYTES, r.totBYTES));
  const std::string bar(kBarCells, '\xB2');
  put_cells(s, bar_at, row, bar, attr_of(kLightGreen, kBlack), kBarCells);
  put_cells(s, bar_at, row, bar, attr_of(kLightRed, kBlack), r.getBYTES == 0 ? 0 : red);
  std::string after;
  if (past_limit(r)) after = "past >MAXGET";
  if (!r.changes.empty()) after += (after.empty() ? "" : " ") + grouped(r.changes.size()) + " by hand";
  if (after.empty()) return;
  // After the bar where there is room; else over the bar's last cells, so
  // that the counts are always seen.
  const int at = std::min(bar_at + kBarCells + 1, s.width - static_cast<int>(after.size()) + 1);
  put_cells(s, std::max(1, at), row, after, attr_of(kLightRed, kBlack), static_cast<int>(after.size()));
}

}  // namespace

void draw_review(Console& con, const Review& r) {
  TextScreen& s = con.screen;
  draw_title(s, r.name);
  if (r.mode == ReviewMode::kHelp)
    draw_help(s, r);
  else
    draw_rows(s, r);
  put_cells(s, 1, s.height - 2, keys_row(r, s.width), attr_of(kYellow, kBlue), s.width);
  put_cells(s, 1, s.height - 1, reason_row(r, static_cast<std::size_t>(s.width)), attr_of(kLightGray, kBlack),
            s.width);
  draw_sums(s, r);
  ++s.version;
  con.dev.changed(s);
}

void fit_review_screen(Console& con, Review& r, ReviewSource& source) {
  const Device::Size size = review_size(con.dev.terminal_size());
  if (size.width != con.screen.width || size.height != con.screen.height) {
    color(con, kLightGray, kBlack);
    resize(con.screen, size.width, size.height);
  }
  fit_review(r, source, size.width, size.height);
}

void WorkOnScreen::start() {
  started_ = con_.dev.clock_ms();
  shown_.clear();
}

int WorkOnScreen::read_key() {
  if (typed_.empty()) return con_.dev.read_key(con_.screen);
  const int key = typed_.front();
  typed_.pop_front();
  return key;
}

bool WorkOnScreen::go_on(const Review& r) {
  for (int key; (key = con_.dev.poll_key(con_.screen)) != kKeyNone;) {
    if (key == kEsc || key == -1) return false;
    typed_.push_back(key);
  }
  if (r.work != shown_ && con_.dev.clock_ms() - started_ >= kShowAfterMs) {
    shown_ = r.work;
    draw_review(con_, r);
  }
  return true;
}

}  // namespace vmsel
