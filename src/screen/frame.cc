/*
 * Draws what surrounds the list: title bar, double lines and footer. draw_frame goes through the
 * console calls and leaves the list window current, while draw_title writes the top two rows
 * straight into a screen's cells, at that screen's width. Both shorten the name through
 * title_name; restore_screen takes the window and colours back.
 */
#include "screen/frame.h"

#include "console/colours.h"
#include "common/version.h"

namespace vmsel {

namespace {

constexpr char kDoubleLine = '\xCD';
constexpr const char* kTitle = " VELDMAR Mail Selector V" VMSEL_VERSION;

// The footer row: the maker's notice in exactly 80 columns.
std::string footer_text() {
  std::string text = std::string(" ") + kMakerNotice + " - " + kMakerAddress;
  text.resize(TextScreen::kWidth, ' ');
  return text;
}

}  // namespace

std::string title_name(std::string cells) {
  if (cells.size() > kTitleNameCells) cells = "..." + cells.substr(cells.size() - (kTitleNameCells - 3));
  return cells;
}

void draw_frame(Console& con, const std::string& name_cells) {
  _setcursortype(con, 0);
  color(con, kLightGray, kBlack);
  clrscr(con);

  color(con, kYellow, kBlue);
  std::string title = kTitle;
  title.resize(TextScreen::kWidth, ' ');
  printat(con, 1, 1, title);

  const std::string name = title_name(name_cells);
  const auto n = static_cast<std::int16_t>(name.size());  // at most kTitleNameCells
  printat(con, static_cast<std::int16_t>(68 - n), 1, "ULS-file:");
  color(con, kBlink + kBlue, kCyan);
  // The name and its two blanks end in column 79: with n = 37 the label starts in column 31 and
  // this field in column 41.
  gotoxy(con, 78 - n, 1);
  cputs(con, " " + name + " ");

  color(con, kRed, kBlack);
  const std::string line(TextScreen::kWidth, kDoubleLine);
  printat(con, 1, 2, line);
  printat(con, 1, 23, line);

  color(con, kYellow, kBlue);
  // No position is set: the line on row 23 fills all 80 columns, so the cursor already stands at
  // the start of row 24.
  cputs(con, footer_text());

  color(con, kBlack, kLightGray);
  window(con, 1, 3, 80, 22);
  clrscr(con);
}

void draw_title(TextScreen& s, const std::string& name_cells) {
  const std::string name = " " + title_name(name_cells) + " ";
  // Cells outside columns 1 to s.width are skipped, as on a narrow screen the name can start left
  // of column 1. The mask 0x8F keeps the blink bit with the text colour; bg goes into bits 4 to 6.
  const auto put = [&](int col, int row, std::string_view text, Colour fg, Colour bg) {
    for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= s.width; ++i)
      if (col + static_cast<int>(i) >= 1)
        s.at(col + static_cast<int>(i), row) = Cell{static_cast<std::uint8_t>(text[i]),
                                                    static_cast<std::uint8_t>((fg & 0x8F) | (bg & 7) << 4)};
  };
  std::string title = kTitle;
  title.resize(static_cast<std::size_t>(s.width), ' ');
  put(1, 1, title, kYellow, kBlue);
  const int name_at = s.width - static_cast<int>(name.size());  // the last column stays the bar's
  put(name_at - 10, 1, "ULS-file:", kYellow, kBlue);
  put(name_at, 1, name, static_cast<Colour>(kBlink + kBlue), kCyan);
  put(1, 2, std::string(static_cast<std::size_t>(s.width), kDoubleLine), kRed, kBlack);
  ++s.version;
}

void restore_screen(Console& con) {
  // The window comes first, or clrscr would clear only the list window draw_frame left.
  window(con, 1, 1, 80, 25);
  _setcursortype(con, 2);
  color(con, kLightGray, kBlack);
  clrscr(con);
}

}  // namespace vmsel
