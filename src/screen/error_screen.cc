#include "screen/error_screen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/colours.h"

namespace vmsel {

namespace {

constexpr std::size_t kReasonRows = 4;
constexpr int kReasonLastRow = 22;
constexpr std::size_t kWidth = TextScreen::kWidth;

// The text in rows of at most 80 cells, each broken at its last blank (the
// blank dropped), or, in a word longer than a row, after 80 cells.
std::vector<std::string> wrapped(std::string_view text) {
  std::vector<std::string> rows;
  while (text.size() > kWidth) {
    const std::size_t blank = text.substr(0, kWidth + 1).rfind(' ');
    const bool at_blank = blank != std::string_view::npos && blank > 0;
    const std::size_t len = at_blank ? blank : kWidth;
    rows.emplace_back(text.substr(0, len));
    text.remove_prefix(at_blank ? len + 1 : len);
  }
  if (!text.empty()) rows.emplace_back(text);
  return rows;
}

// At most kReasonRows rows; a longer text keeps its start and, whole, its
// last 80 cells, which say what became of the files.
std::vector<std::string> reason_rows(std::string_view text) {
  std::vector<std::string> rows = wrapped(text);
  if (rows.size() <= kReasonRows) return rows;
  rows.resize(kReasonRows - 1);
  std::string& last = rows.back();
  last = last.substr(0, std::min(last.size(), kWidth - 3)) + "...";
  rows.emplace_back(text.substr(text.size() - kWidth));
  return rows;
}

}  // namespace

void draw_error_screen(Console& con, std::string_view message, std::string_view reason) {
  const std::vector<std::string> rows = reason_rows(reason);
  // Set before the drawing, which tells the display.
  con.screen.keep_top = static_cast<int>(kReasonLastRow + 1 - rows.size());
  con.screen.keep_bottom = TextScreen::kHeight;
  color(con, kLightGray, kBlack);
  window(con, 1, 1, 80, 25);
  clrscr(con);
  for (std::size_t r = 0; r < rows.size(); ++r)
    printat(con, static_cast<std::int16_t>(1), static_cast<std::int16_t>(kReasonLastRow + 1 - rows.size() + r), rows[r]);
  printat(con, 1, 23, kKeyHint);
  printat(con, 1, 25, message);
  _setcursortype(con, 2);
}

}  // namespace vmsel
