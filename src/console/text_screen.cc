#include "console/text_screen.h"

#include <algorithm>
#include <cstring>

namespace vmsel {

void textcolor(TextScreen& s, int c) {
  s.attr = static_cast<std::uint8_t>((s.attr & 0x70) | (c & 0x8F));
}

void textbackground(TextScreen& s, int c) {
  s.attr = static_cast<std::uint8_t>((s.attr & 0x8F) | ((c * 16) & 0x70));
}

void window(TextScreen& s, int left, int top, int right, int bottom) {
  auto on_x = [](int v) { return v >= 1 && v <= TextScreen::kWidth; };
  auto on_y = [](int v) { return v >= 1 && v <= TextScreen::kHeight; };
  if (!on_x(left) || !on_x(right) || !on_y(top) || !on_y(bottom)) return;
  if (right < left || bottom < top) return;
  s.left = left;
  s.top = top;
  s.right = right;
  s.bottom = bottom;
  s.cx = left;
  s.cy = top;
  ++s.version;
}

static void fill_row(TextScreen& s, int row, std::uint8_t attr) {
  for (int col = s.left; col <= s.right; ++col) s.at(col, row) = Cell{' ', attr};
}

void clrscr(TextScreen& s) {
  for (int row = s.top; row <= s.bottom; ++row) fill_row(s, row, s.attr);
  s.cx = s.left;
  s.cy = s.top;
  ++s.version;
}

void gotoxy(TextScreen& s, int x, int y) {
  int col = s.left + x - 1;
  int row = s.top + y - 1;
  if (x < 1 || y < 1 || col > s.right || row > s.bottom) return;
  s.cx = col;
  s.cy = row;
  ++s.version;
}

int wherex(const TextScreen& s) { return s.cx - s.left + 1; }
int wherey(const TextScreen& s) { return s.cy - s.top + 1; }

void _setcursortype(TextScreen& s, int shape) {
  if (shape == 0) s.cursor_visible = false;
  if (shape == 2) s.cursor_visible = true;
  ++s.version;
}

// The new bottom row takes the attribute of the old bottom row's leftmost cell.
static void scroll_up(TextScreen& s) {
  std::uint8_t fill = s.at(s.left, s.bottom).attr;
  int width = s.right - s.left + 1;
  for (int row = s.top; row < s.bottom; ++row)
    std::memmove(&s.at(s.left, row), &s.at(s.left, row + 1), width * sizeof(Cell));
  fill_row(s, s.bottom, fill);
}

static void after_byte(TextScreen& s) {
  if (s.cx > s.right) {
    s.cx = s.left;
    ++s.cy;
  }
  if (s.cy > s.bottom) {
    scroll_up(s);
    s.cy = s.bottom;
  }
}

int put_bytes(TextScreen& s, std::string_view bytes) {
  int bells = 0;
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(bytes[i]);
    switch (b) {
      case 7:
        ++bells;
        ++i;
        break;
      case 8:
        if (s.cx > s.left) --s.cx;
        ++i;
        break;
      case 10:
        ++s.cy;
        ++i;
        break;
      case 13:
        s.cx = s.left;
        ++i;
        break;
      default: {
        // A run of plain bytes up to the row's end is stored in one go.
        Cell* row = &s.at(s.cx, s.cy);
        int room = s.right - s.cx + 1;
        int k = 0;
        while (k < room && i < n) {
          auto c = static_cast<unsigned char>(bytes[i]);
          if (c == 7 || c == 8 || c == 10 || c == 13) break;
          row[k].ch = c;
          row[k].attr = s.attr;
          ++k;
          ++i;
        }
        s.cx += k;
        break;
      }
    }
    after_byte(s);
  }
  ++s.version;
  return bells;
}

}  // namespace vmsel
