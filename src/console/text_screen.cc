#include "console/text_screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include "common/bytes.h"

namespace vmsel {

namespace {

static_assert(sizeof(Cell) == 2 && std::is_trivially_copyable_v<Cell>);
constexpr bool kLittle = std::endian::native == std::endian::little;

// Stores n cells of bytes p in attribute attr. A listing streams through
// here a million lines at a time, so on little-endian machines four cells
// go in each 64-bit store: the bytes are spread apart and the attribute
// fills the gaps.
void store_cells(Cell* dst, const char* p, std::size_t n, std::uint8_t attr) {
  std::size_t j = 0;
  if constexpr (kLittle) {
    const std::uint64_t attrs = 0x0100010001000100ull * attr;
    for (; j + 4 <= n; j += 4) {
      std::uint32_t four;
      std::memcpy(&four, p + j, 4);
      std::uint64_t x = four;
      x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
      x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
      x |= attrs;
      std::memcpy(static_cast<void*>(dst + j), &x, 8);
    }
  }
  for (; j < n; ++j) dst[j] = Cell{static_cast<std::uint8_t>(p[j]), attr};
}

void fill_row(TextScreen& s, int row, std::uint8_t attr) {
  Cell* first = &s.at(s.left, row);
  const std::size_t n = static_cast<std::size_t>(s.right - s.left + 1);
  std::size_t j = 0;
  if constexpr (kLittle) {
    const std::uint64_t blanks = 0x0100010001000100ull * attr | 0x0020002000200020ull;
    for (; j + 4 <= n; j += 4) std::memcpy(static_cast<void*>(first + j), &blanks, 8);
  }
  for (; j < n; ++j) first[j] = Cell{' ', attr};
}

// The new bottom row takes the attribute of the old bottom row's leftmost cell.
void scroll_up(TextScreen& s) {
  std::uint8_t fill = s.at(s.left, s.bottom).attr;
  if (s.left == 1 && s.right == s.width) {
    auto first = s.row_slot.begin() + (s.top - 1);
    std::rotate(first, first + 1, s.row_slot.begin() + s.bottom);
  } else {
    int width = s.right - s.left + 1;
    for (int row = s.top; row < s.bottom; ++row)
      std::memmove(&s.at(s.left, row), &s.at(s.left, row + 1), width * sizeof(Cell));
  }
  fill_row(s, s.bottom, fill);
}

// Bytes that are not simply stored: bell, backspace, line feed, carriage return.
constexpr std::array<bool, 256> kControl = [] {
  std::array<bool, 256> t{};
  t[7] = t[8] = t[10] = t[13] = true;
  return t;
}();

void after_byte(TextScreen& s) {
  if (s.cx > s.right) {
    s.cx = s.left;
    ++s.cy;
  }
  if (s.cy > s.bottom) {
    scroll_up(s);
    s.cy = s.bottom;
  }
}

// How many bytes from p (at least one, at most limit) hold no control byte.
// Control bytes are all below 14, so eight bytes at a time are ruled out
// with one test.
std::size_t plain_run(const char* p, std::size_t limit) {
  std::size_t k = 1;
  while (k + 8 <= limit && !eight_bytes_hold_one_below(p + k, 14)) k += 8;
  while (k < limit && !kControl[static_cast<unsigned char>(p[k])]) ++k;
  return k;
}

}  // namespace

bool holds_bell_or_backspace(std::string_view bytes) {
  auto acted_on = [](char c) { return c == 7 || c == 8; };
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (!eight_bytes_hold_one_below(p + i, 9)) continue;
    if (std::any_of(p + i, p + i + 8, acted_on)) return true;
  }
  return std::any_of(p + i, p + n, acted_on);
}

void fresh_bottom_row(TextScreen& s, std::uint8_t attr) {
  fill_row(s, s.bottom, attr);
  s.cx = s.left;
  s.cy = s.bottom;
  ++s.version;
}

void textcolor(TextScreen& s, int c) {
  s.attr = static_cast<std::uint8_t>((s.attr & 0x70) | (c & 0x8F));
}

void textbackground(TextScreen& s, int c) {
  // Shifts only the low three bits: c * 16 overflows for a large c.
  s.attr = static_cast<std::uint8_t>((s.attr & 0x8F) | ((c & 7) << 4));
}

void window(TextScreen& s, int left, int top, int right, int bottom) {
  auto on_x = [&](int v) { return v >= 1 && v <= s.width; };
  auto on_y = [&](int v) { return v >= 1 && v <= s.height; };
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

void resize(TextScreen& s, int width, int height) {
  width = std::clamp(width, 1, TextScreen::kMaxWidth);
  height = std::clamp(height, 1, TextScreen::kMaxHeight);
  std::vector<Cell> cells(static_cast<std::size_t>(width * height), Cell{' ', s.attr});
  for (int row = 1; row <= std::min(height, s.height); ++row)
    for (int col = 1; col <= std::min(width, s.width); ++col)
      cells[static_cast<std::size_t>((row - 1) * width + (col - 1))] = s.at(col, row);
  s.storage = std::move(cells);
  s.row_slot = TextScreen::identity_rows(height);
  s.width = width;
  s.height = height;
  s.left = s.top = 1;
  s.right = width;
  s.bottom = height;
  s.cx = s.cy = 1;
  s.keep_top = s.keep_bottom = 0;
  ++s.version;
}

void clrscr(TextScreen& s) {
  for (int row = s.top; row <= s.bottom; ++row) fill_row(s, row, s.attr);
  s.cx = s.left;
  s.cy = s.top;
  ++s.version;
}

void gotoxy(TextScreen& s, int x, int y) {
  // Checked against the window's size first: left + x overflows for a large x.
  if (x < 1 || y < 1 || x > s.right - s.left + 1 || y > s.bottom - s.top + 1) return;
  s.cx = s.left + x - 1;
  s.cy = s.top + y - 1;
  ++s.version;
}


void _setcursortype(TextScreen& s, int shape) {
  if (shape == 0) s.cursor_visible = false;
  if (shape == 2) s.cursor_visible = true;
  ++s.version;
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
        const std::size_t limit = std::min(static_cast<std::size_t>(s.right - s.cx + 1), n - i);
        const std::size_t k = plain_run(bytes.data() + i, limit);
        store_cells(&s.at(s.cx, s.cy), bytes.data() + i, k, s.attr);
        i += k;
        s.cx += static_cast<int>(k);
        break;
      }
    }
    after_byte(s);
  }
  ++s.version;
  return bells;
}

}  // namespace vmsel
