#include "screen/review.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/colours.h"
#include "console/keys.h"
#include "console/look.h"
#include "listing/decide/figures.h"
#include "screen/list_window.h"

namespace vmsel {

const char* const kReviewKeys =
    "\x18\x19 PgUp PgDn Home End  / n find  s x sel/excl  Space mark  Enter write  Esc quit";

namespace {

const ReviewRow* current_row(const Review& r) {
  if (r.current < r.top || r.current - r.top >= r.rows.size()) return nullptr;
  return &r.rows[r.current - r.top];
}

void say_unread(Review& r, const Outcome& o) { r.notice = "cannot read TEMP.$$$ (" + reason_of(o) + ")"; }

void fetch(Review& r, ReviewSource& source) {
  if (Outcome o = source.rows(r.top, Review::kRows, r.rows); o.failed()) say_unread(r, o);
}

std::uint64_t last_top(const Review& r) { return r.lines > Review::kRows ? r.lines - Review::kRows + 1 : 1; }

// Puts the current line at n, scrolling only as far as it takes to show it.
void go_to(Review& r, ReviewSource& source, std::uint64_t n) {
  if (r.lines == 0) return;
  n = std::clamp<std::uint64_t>(n, 1, r.lines);
  r.current = n;
  std::uint64_t top = r.top;
  if (n < top) top = n;
  if (n >= top + Review::kRows) top = n - Review::kRows + 1;
  if (top != r.top || r.rows.empty()) {
    r.top = top;
    fetch(r, source);
  }
}

// Pages by the window's height, the current line keeping its row.
void page(Review& r, ReviewSource& source, bool down) {
  if (r.lines == 0) return;
  const std::uint64_t row = r.current - r.top;
  std::uint64_t top = 1;
  if (down)
    top = std::min(r.top + Review::kRows, last_top(r));
  else if (r.top > Review::kRows)
    top = r.top - Review::kRows;
  if (top == r.top) {
    go_to(r, source, down ? r.lines : 1);
    return;
  }
  r.top = top;
  r.current = std::min(top + row, r.lines);
  fetch(r, source);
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

void find_again(Review& r, ReviewSource& source) {
  if (r.search.empty()) {
    r.notice = "nothing searched for yet: / then the text and Enter";
    return;
  }
  std::uint64_t n = 0;
  if (Outcome o = source.find(r.search, r.current, n); o.failed()) {
    say_unread(r, o);
    return;
  }
  if (n == 0) {
    r.notice = "'" + r.search + "' is not in the listing";
    return;
  }
  if (n <= r.current) r.notice = "found from the top: '" + r.search + "'";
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
  if (auto it = r.changes.find(row->number); it != r.changes.end()) {
    // Back to what the rules decided.
    if (it->second.marked) {
      r.getBYTES -= it->second.size;
      r.totBYTES -= it->second.size;
    } else {
      r.getBYTES += it->second.size;
      r.totBYTES += it->second.size;
    }
    r.changes.erase(it);
    return;
  }
  if (by_rules == kSelected) {
    r.changes[row->number] = {false, row->size, row->offset, row->in_copy};
    r.getBYTES -= row->size;
    r.totBYTES -= row->size;
  } else {
    r.changes[row->number] = {true, row->size_marked, row->offset, row->in_copy};
    r.getBYTES += row->size_marked;
    r.totBYTES += row->size_marked;
  }
}

void type_key(Review& r, ReviewSource& source, int key) {
  if (key == 27 || key < 0) {
    r.typing = false;
  } else if (key == '\r' || key == '\n') {
    r.typing = false;
    if (!r.typed.empty()) r.search = r.typed;
    find_again(r, source);
  } else if (key == 8 || key == 127) {
    if (!r.typed.empty()) r.typed.pop_back();
  } else if (key >= 0x20 && key < 0x7F && r.typed.size() < 60) {
    r.typed += static_cast<char>(key);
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

void review_key(Review& r, ReviewSource& source, int key) {
  r.notice.clear();
  if (r.typing) {
    type_key(r, source, key);
    return;
  }
  switch (key) {
    case kKeyUp: go_to(r, source, r.current > 1 ? r.current - 1 : 1); break;
    case kKeyDown: go_to(r, source, r.current + 1); break;
    case kKeyPageUp: page(r, source, false); break;
    case kKeyPageDown: page(r, source, true); break;
    case kKeyHome: go_to(r, source, 1); break;
    case kKeyEnd: go_to(r, source, r.lines); break;
    case '/':
      r.typing = true;
      r.typed.clear();
      break;
    case 'n': find_again(r, source); break;
    case 's': case 'S': jump(r, source, kSelected); break;
    case 'x': case 'X': jump(r, source, kExcluded); break;
    case ' ': change_mark(r); break;
    case '\r': case '\n': case 'w': case 'W': r.end = Review::End::kWrite; break;
    case 27: case 'q': case 'Q': case -1: r.end = Review::End::kLeave; break;
    default: break;
  }
}

Category shown_category(const Review& r, const ReviewRow& row) {
  auto it = r.changes.find(row.number);
  return it == r.changes.end() ? row.verdict.category : category_after(it->second);
}

std::string shown_reason(const Review& r, const ReviewRow& row) {
  auto it = r.changes.find(row.number);
  if (it == r.changes.end()) return row.reason;
  return std::string(it->second.marked ? "marked by hand" : "unmarked by hand") + " (" + row.reason + ")";
}

// As the limits take the budget: one held at the largest is no limit.
bool past_limit(const Review& r) {
  return r.MAXGET > 0 && r.MAXGET < INT64_MAX && r.getBYTES > static_cast<std::uint64_t>(r.MAXGET);
}

std::vector<ColumnOne> marks_of(const Review& r) {
  std::vector<ColumnOne> marks;
  for (const auto& [n, c] : r.changes) marks.push_back({c.offset, c.in_copy, c.marked ? '*' : ' '});
  return marks;
}

namespace {

// The current line in its category's colour turned into the background,
// so it stands out whatever the category.
constexpr CategoryColours kCurrentColours[] = {
    {kWhite, kBlue}, {kWhite, kBlack}, {kYellow, kRed}, {kWhite, kBrown}};

std::uint8_t attr_of(Colour text, Colour back) { return static_cast<std::uint8_t>(attribute(text, back)); }

// Cells written as they are: a listing's bytes are shown, never acted on.
void put_cells(TextScreen& s, int col, int row, std::string_view bytes, std::uint8_t attr, int width) {
  for (int i = 0; i < width && col + i <= TextScreen::kWidth; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const auto b = at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : std::uint8_t{' '};
    s.at(col + i, row) = Cell{b, attr};
  }
}

void draw_rows(TextScreen& s, const Review& r) {
  for (std::uint64_t i = 0; i < Review::kRows; ++i) {
    const int row = 3 + static_cast<int>(i);
    if (i >= r.rows.size()) {
      put_cells(s, 1, row, "", attr_of(kBlack, kLightGray), TextScreen::kWidth);
      continue;
    }
    const ReviewRow& line = r.rows[i];
    const Category c = shown_category(r, line);
    const CategoryColours colours = line.number == r.current ? kCurrentColours[c] : kCategoryColours[c];
    std::string shown = line.text;
    if (auto it = r.changes.find(line.number); it != r.changes.end() && !shown.empty())
      shown[0] = it->second.marked ? '*' : ' ';
    put_cells(s, 1, row, shown, attr_of(static_cast<Colour>(colours.text), static_cast<Colour>(colours.back)),
              TextScreen::kWidth);
  }
}

void draw_sums(TextScreen& s, const Review& r) {
  const int row = 25;
  put_cells(s, 1, row, "", attr_of(kLightGray, kBlack), TextScreen::kWidth);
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
  if (past_limit(r)) {
    const int at = bar_at + kBarCells + 1;
    put_cells(s, at, row, "past >MAXGET", attr_of(kLightRed, kBlack), TextScreen::kWidth - at + 1);
  }
}

}  // namespace

void draw_review(Console& con, const Review& r) {
  TextScreen& s = con.screen;
  draw_rows(s, r);
  put_cells(s, 1, 23, kReviewKeys, attr_of(kYellow, kBlue), TextScreen::kWidth);
  std::string status;
  if (r.typing) {
    status = "Find: " + r.typed + "_";
  } else if (const ReviewRow* row = current_row(r)) {
    status = std::to_string(row->number) + ": " + (r.notice.empty() ? shown_reason(r, *row) : r.notice);
  } else {
    status = r.notice.empty() ? std::string("the listing is empty") : r.notice;
  }
  put_cells(s, 1, 24, " " + status, attr_of(kLightGray, kBlack), TextScreen::kWidth);
  draw_sums(s, r);
  ++s.version;
  con.dev.changed(s);
}

}  // namespace vmsel
