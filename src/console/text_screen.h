#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vmsel {

// One character cell: a code-page-437 byte and a PC attribute byte
// (bits 0-3 text colour, 4-6 background, 7 blink).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// The emulated text screen: cells, current attribute, text window and
// cursor. Pure data; nothing here does I/O. The run draws on 80 x 25; the
// review takes the terminal's size (see resize).
struct TextScreen {
  static constexpr int kWidth = 80;
  static constexpr int kHeight = 25;
  // The most a screen takes, whatever the terminal: a larger one shows it
  // at its top left.
  static constexpr int kMaxWidth = 1024;
  static constexpr int kMaxHeight = 512;

  int width = kWidth, height = kHeight;
  // Rows are stored in any order and found through row_slot, so scrolling a
  // full-width window moves row numbers instead of cells: a listing scrolls
  // by a million lines. Reach cells through at().
  std::vector<Cell> storage = std::vector<Cell>(static_cast<std::size_t>(kWidth * kHeight));
  std::vector<std::uint16_t> row_slot = identity_rows(kHeight);
  std::uint8_t attr = 0x07;
  // Window edges and cursor in screen coordinates, 1-based; the functions
  // below take and give window coordinates and convert at the window's edge.
  int left = 1, top = 1, right = kWidth, bottom = kHeight;
  int cx = 1, cy = 1;
  bool cursor_visible = true;
  // Rows that must stay in view on a display smaller than the screen (0:
  // none), as an error message's: the display shows them from its top, cut
  // to its width, the last ones where not all fit, in place of its notice.
  int keep_top = 0, keep_bottom = 0;
  // Counts every change to cells or cursor, so a display can tell whether
  // it has anything new to draw.
  std::uint64_t version = 0;

  Cell& at(int col, int row) { return storage[static_cast<std::size_t>(row_slot[row - 1] * width + (col - 1))]; }
  const Cell& at(int col, int row) const {
    return storage[static_cast<std::size_t>(row_slot[row - 1] * width + (col - 1))];
  }

  static std::vector<std::uint16_t> identity_rows(int n) {
    std::vector<std::uint16_t> r(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) r[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
    return r;
  }
};

// Gives the screen another size (held within 1 x 1 and the most above):
// the cells the two sizes share keep their place, the others are blank in
// the current attribute; the window becomes the whole screen and the
// cursor its top-left cell, as after window().
void resize(TextScreen& s, int width, int height);

void textcolor(TextScreen& s, int c);
void textbackground(TextScreen& s, int c);
void window(TextScreen& s, int left, int top, int right, int bottom);
void clrscr(TextScreen& s);
void gotoxy(TextScreen& s, int x, int y);
// 0 hides the cursor, 2 shows the normal one; other values are ignored.
void _setcursortype(TextScreen& s, int shape);

// Writes bytes at the cursor as the console does (bell, backspace, line
// feed, carriage return, wrap, scroll). Returns how many bells were rung.
int put_bytes(TextScreen& s, std::string_view bytes);
// Whether bytes hold a bell or a backspace, the bytes within a line that
// the console acts on.
bool holds_bell_or_backspace(std::string_view bytes);
// The window's bottom row made blank in attribute attr, the cursor at its
// start, as a scroll leaves it.
void fresh_bottom_row(TextScreen& s, std::uint8_t attr);

}  // namespace vmsel
