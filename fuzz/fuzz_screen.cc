// The screen model under arbitrary calls: windows, cursor moves, colours and
// bytes. Each call is checked against a plain byte-at-a-time model of the
// PC console, and against the rules no call may break: the cursor stays in
// the window and nothing outside the window changes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/text_screen.h"
#include "fuzz_check.h"
#include "support/fake_device.h"

namespace {

using vmsel::Cell;
using vmsel::TextScreen;

// Mostly values near the screen's edges, now and then any int at all.
int coord(FuzzedDataProvider& in) {
  std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
  if (pick < 240) return pick % 90 - 5;
  return in.ConsumeIntegral<int>();
}

bool in_window(const TextScreen& s, int col, int row) {
  return col >= s.left && col <= s.right && row >= s.top && row <= s.bottom;
}

// Columns from..to of one row hold the same cells on both screens (each
// row's cells lie side by side, whatever order the rows are kept in).
bool same_cells(const TextScreen& a, const TextScreen& b, int row, int from, int to) {
  if (from > to) return true;
  return std::memcmp(&a.at(from, row), &b.at(from, row), sizeof(Cell) * static_cast<std::size_t>(to - from + 1)) == 0;
}

void check_invariants(const TextScreen& before, const TextScreen& s) {
  FUZZ_CHECK(1 <= s.left && s.left <= s.right && s.right <= TextScreen::kWidth);
  FUZZ_CHECK(1 <= s.top && s.top <= s.bottom && s.bottom <= TextScreen::kHeight);
  FUZZ_CHECK(in_window(s, s.cx, s.cy));
  for (int row = 1; row <= TextScreen::kHeight; ++row) {
    if (row < before.top || row > before.bottom) {
      FUZZ_CHECK(same_cells(s, before, row, 1, TextScreen::kWidth));
    } else {
      FUZZ_CHECK(same_cells(s, before, row, 1, before.left - 1));
      FUZZ_CHECK(same_cells(s, before, row, before.right + 1, TextScreen::kWidth));
    }
  }
}

// The model: one byte at a time, as the console's BIOS output does it.
int model_put(TextScreen& m, const std::string& bytes) {
  int bells = 0;
  for (unsigned char b : bytes) {
    if (b == 7) {
      ++bells;
    } else if (b == 8) {
      if (m.cx > m.left) --m.cx;
    } else if (b == 10) {
      ++m.cy;
    } else if (b == 13) {
      m.cx = m.left;
    } else {
      m.at(m.cx, m.cy) = Cell{b, m.attr};
      ++m.cx;
    }
    if (m.cx > m.right) {
      m.cx = m.left;
      ++m.cy;
    }
    if (m.cy > m.bottom) {
      std::uint8_t fill = m.at(m.left, m.bottom).attr;
      for (int row = m.top; row < m.bottom; ++row)
        for (int col = m.left; col <= m.right; ++col) m.at(col, row) = m.at(col, row + 1);
      for (int col = m.left; col <= m.right; ++col) m.at(col, m.bottom) = Cell{' ', fill};
      m.cy = m.bottom;
    }
  }
  return bells;
}

void expect_same(const TextScreen& m, const TextScreen& s) {
  for (int row = 1; row <= TextScreen::kHeight; ++row) FUZZ_CHECK(same_cells(m, s, row, 1, TextScreen::kWidth));
  FUZZ_CHECK(m.attr == s.attr);
  FUZZ_CHECK(m.left == s.left && m.top == s.top && m.right == s.right && m.bottom == s.bottom);
  FUZZ_CHECK(m.cx == s.cx && m.cy == s.cy);
  FUZZ_CHECK(m.cursor_visible == s.cursor_visible);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  vmsel::testing::FakeDevice dev;
  vmsel::Console con(dev);
  TextScreen& s = con.screen;

  while (in.remaining_bytes() > 0) {
    const TextScreen before = s;
    TextScreen m = s;  // what the call must leave
    switch (in.ConsumeIntegralInRange(0, 8)) {
      case 0: {
        int l = coord(in), t = coord(in), r = coord(in), b = coord(in);
        if (l >= 1 && t >= 1 && r <= TextScreen::kWidth && b <= TextScreen::kHeight && l <= r && t <= b) {
          m.left = l, m.top = t, m.right = r, m.bottom = b;
          m.cx = l, m.cy = t;
        }
        vmsel::window(con, l, t, r, b);
        break;
      }
      case 1: {
        int x = coord(in), y = coord(in);
        if (x >= 1 && y >= 1 && x <= m.right - m.left + 1 && y <= m.bottom - m.top + 1) {
          m.cx = m.left + x - 1;
          m.cy = m.top + y - 1;
        }
        vmsel::gotoxy(con, x, y);
        FUZZ_CHECK(s.cx - s.left == m.cx - m.left && s.cy - s.top == m.cy - m.top);
        break;
      }
      case 2: {
        int c = in.ConsumeIntegral<int>();
        // Text colour in bits 0-3, blink in bit 7; the background stays.
        m.attr = static_cast<std::uint8_t>((before.attr & 0x70) | (c & 0x0F) | (c & 0x80));
        vmsel::textcolor(con, c);
        break;
      }
      case 3: {
        int c = in.ConsumeIntegral<int>();
        // Background in bits 4-6 from the low three bits; the rest stays.
        m.attr = static_cast<std::uint8_t>((before.attr & 0x8F) | ((static_cast<unsigned>(c) & 7u) << 4));
        vmsel::textbackground(con, c);
        break;
      }
      case 4:
        for (int row = m.top; row <= m.bottom; ++row)
          for (int col = m.left; col <= m.right; ++col) m.at(col, row) = Cell{' ', m.attr};
        m.cx = m.left, m.cy = m.top;
        vmsel::clrscr(con);
        break;
      case 5: {
        std::string bytes = in.ConsumeRandomLengthString(400);
        int bells = model_put(m, bytes);
        FUZZ_CHECK(vmsel::put_bytes(s, bytes) == bells);
        break;
      }
      case 6: {
        // Through the console: the bells reach the device.
        std::string bytes = in.ConsumeRandomLengthString(400);
        bool formatted = in.ConsumeBool();
        std::size_t rung = dev.events.size();
        int bells = model_put(m, formatted ? bytes.substr(0, bytes.find('\0')) : bytes);
        if (formatted)
          vmsel::cprintf(con, "%s", bytes.c_str());
        else
          vmsel::cputs(con, bytes);
        FUZZ_CHECK(dev.events.size() - rung == static_cast<std::size_t>(bells));
        break;
      }
      case 7: {
        int shape = in.ConsumeIntegralInRange(-1, 3);
        if (shape == 0) m.cursor_visible = false;
        if (shape == 2) m.cursor_visible = true;
        vmsel::_setcursortype(con, shape);
        break;
      }
      case 8: {
        std::int16_t x = in.ConsumeIntegral<std::int16_t>(), y = in.ConsumeIntegral<std::int16_t>();
        std::string text = in.ConsumeRandomLengthString(100);
        if (x >= 1 && y >= 1 && x <= m.right - m.left + 1 && y <= m.bottom - m.top + 1) {
          m.cx = m.left + x - 1;
          m.cy = m.top + y - 1;
        }
        model_put(m, text);
        vmsel::printat(con, x, y, text);
        break;
      }
    }
    check_invariants(before, s);
    expect_same(m, s);
  }
  return 0;
}
