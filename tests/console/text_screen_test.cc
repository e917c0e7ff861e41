/*
 * Drives a text screen held in memory and reads back its cells, attribute byte and cursor. Each
 * test builds its own TextScreen, so no state passes from one to the next. Columns and rows count
 * from 1, and at() takes the column first. The fields cx, cy and the window edges are screen
 * coordinates, while gotoxy and the cursor_x and cursor_y helpers count from the window's top left
 * cell. Order matters in the setups: the window is set before the cursor is placed in it, and attr
 * before the write that is to carry it.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/window_cursor.h"

namespace vmsel {
namespace {

// Both ends are included, so columns 3 to 7 give five characters. The cast to char lets a glyph
// byte such as 0xCD compare equal to the same byte in a string literal.
std::string row(const TextScreen& s, int r, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out += static_cast<char>(s.at(c, r).ch);
  return out;
}

struct ColourCase {
  int start_attr;
  int text, back;
  int expect;
};

// The low four bits of attr are the text colour, the next three the background and the top one
// blink. 142 is 0x8E, so textcolor turns 0x07 into 0x8E; background 5 then adds 0x50, giving 0xDE.
TEST(TextScreen, ColourBitArithmetic) {
  const ColourCase cases[] = {
      {0x07, 142, 5, 0xDE},  // blinking yellow on magenta
      {0xDE, 7, 0, 0x07},    // light gray on black, blink gone
      {0x07, 129, 3, 0xB1},  // blinking blue on cyan
      {0x00, 15, 7, 0x7F},
      {0x00, 16 + 4, 9, 0x14},  // bit 4 of the text colour is dropped, background 9 keeps 1
      {0x7F, 0, 8, 0x00},
  };
  for (const ColourCase& c : cases) {
    TextScreen s;
    s.attr = static_cast<std::uint8_t>(c.start_attr);
    textcolor(s, c.text);
    textbackground(s, c.back);
    EXPECT_EQ(s.attr, c.expect) << c.text << " on " << c.back;
  }
}

TEST(TextScreen, TextBackgroundKeepsTextColourAndBlink) {
  TextScreen s;
  s.attr = 0x8E;
  textbackground(s, 1);
  EXPECT_EQ(s.attr, 0x9E);
}

TEST(TextScreen, WindowRulesAndCursor) {
  TextScreen s;
  window(s, 1, 3, 80, 22);
  EXPECT_EQ(s.top, 3);
  EXPECT_EQ(s.cy, 3);
  EXPECT_EQ(testing::cursor_x(s), 1);
  EXPECT_EQ(testing::cursor_y(s), 1);

  // Zero edges, edges past 80 by 25, and a right or bottom edge before its opposite. Each call
  // must leave the earlier window whole, not clamp the bad edge.
  const int rejected[][4] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26},
                             {10, 1, 9, 25}, {1, 10, 80, 9}};
  for (const auto& w : rejected) {
    window(s, w[0], w[1], w[2], w[3]);
    EXPECT_EQ(s.left, 1);
    EXPECT_EQ(s.top, 3);
    EXPECT_EQ(s.right, 80);
    EXPECT_EQ(s.bottom, 22);
  }

  // Window row 20 is the last one here: 3 + 20 - 1 = screen row 22.
  gotoxy(s, 5, 20);
  EXPECT_EQ(s.cx, 5);
  EXPECT_EQ(s.cy, 22);
  gotoxy(s, 5, 21);  // outside the window: ignored
  gotoxy(s, 0, 1);
  gotoxy(s, 81, 1);
  EXPECT_EQ(s.cx, 5);
  EXPECT_EQ(s.cy, 22);
}

TEST(TextScreen, ClrscrFillsOnlyTheWindow) {
  TextScreen s;
  s.at(1, 1).ch = 'x';
  window(s, 2, 2, 4, 3);
  s.attr = 0x70;
  clrscr(s);
  EXPECT_EQ(s.at(1, 1).ch, 'x');
  EXPECT_EQ(s.at(2, 2).attr, 0x70);
  EXPECT_EQ(s.at(4, 3).attr, 0x70);
  EXPECT_EQ(s.at(5, 3).attr, 0x07);
  EXPECT_EQ(s.at(2, 4).attr, 0x07);
  EXPECT_EQ(s.cx, 2);
  EXPECT_EQ(s.cy, 2);
}

TEST(TextScreen, CursorType) {
  TextScreen s;
  _setcursortype(s, 0);
  EXPECT_FALSE(s.cursor_visible);
  _setcursortype(s, 1);
  EXPECT_FALSE(s.cursor_visible);
  _setcursortype(s, 2);
  EXPECT_TRUE(s.cursor_visible);
}

// Output cases in a window of columns 3-7, rows 2-4.
struct OutputCase {
  const char* name;
  int x, y;  // start, window coordinates
  // A std::string and not a char pointer, because one case holds a NUL byte and has to give its
  // length.
  std::string bytes;
  int end_x, end_y;
  std::string rows[3];
  int bells;
};

TEST(TextScreen, OutputTable) {
  const OutputCase cases[] = {
      {"plain", 1, 1, "ab", 3, 1, {"ab   ", "     ", "     "}, 0},
      {"wrap at right edge", 4, 1, "abc", 2, 2, {"   ab", "c    ", "     "}, 0},
      {"full row moves to next row", 1, 1, "abcde", 1, 2, {"abcde", "     ", "     "}, 0},
      {"line feed keeps column", 2, 1, "a\nb", 4, 2, {" a   ", "  b  ", "     "}, 0},
      {"carriage return to left column", 3, 2, "ab\rc", 2, 2, {"     ", "c ab ", "     "}, 0},
      {"backspace", 1, 1, "ab\bc", 3, 1, {"ac   ", "     ", "     "}, 0},
      {"backspace stops at left column", 1, 1, "\b\bz", 2, 1, {"z    ", "     ", "     "}, 0},
      {"bell rings, cursor stays", 1, 1, "a\ab", 3, 1, {"ab   ", "     ", "     "}, 1},
      {"lf on bottom row scrolls", 1, 3, "abc\n\r", 1, 3, {"     ", "abc  ", "     "}, 0},
      {"full bottom row scrolls", 1, 3, "vwxyz", 1, 3, {"     ", "vwxyz", "     "}, 0},
      {"glyph bytes stored as they are", 1, 1, std::string("\x01\xCD\0\x7F", 4), 5, 1,
       {std::string("\x01\xCD\0\x7F ", 5), "     ", "     "}, 0},
  };
  for (const OutputCase& c : cases) {
    TextScreen s;
    window(s, 3, 2, 7, 4);
    clrscr(s);
    gotoxy(s, c.x, c.y);
    // The return value counts the bell bytes, which take up no cell.
    int bells = put_bytes(s, c.bytes);
    EXPECT_EQ(bells, c.bells) << c.name;
    EXPECT_EQ(testing::cursor_x(s), c.end_x) << c.name;
    EXPECT_EQ(testing::cursor_y(s), c.end_y) << c.name;
    for (int r = 0; r < 3; ++r) EXPECT_EQ(row(s, 2 + r, 3, 7), c.rows[r]) << c.name << " row " << r;
    EXPECT_EQ(s.at(2, 3).ch, ' ') << c.name << ": left of the window untouched";
    EXPECT_EQ(s.at(8, 3).ch, ' ') << c.name << ": right of the window untouched";
  }
}

TEST(TextScreen, ScrollFillsWithAttributeOfOldBottomRowsLeftCell) {
  TextScreen s;
  window(s, 1, 1, 80, 25);
  s.attr = 0x17;
  clrscr(s);
  gotoxy(s, 1, 25);
  s.attr = 0x4E;
  put_bytes(s, "x");  // the old bottom row's leftmost cell now has 0x4E
  // A third attribute, different from both 0x17 and 0x4E, shows that the new row's fill does not
  // come from the current attr.
  s.attr = 0x70;
  put_bytes(s, "\n");
  EXPECT_EQ(s.at(1, 24).ch, 'x');
  EXPECT_EQ(s.at(1, 25).attr, 0x4E);
  EXPECT_EQ(s.at(80, 25).attr, 0x4E);
  EXPECT_EQ(s.at(1, 25).ch, ' ');
}

TEST(TextScreen, EightyCharactersFromColumnOne) {
  TextScreen s;
  gotoxy(s, 1, 10);
  // The wrap comes with the 80th character itself, not with the one after it. That is why the same
  // write on row 25 below already scrolls the screen.
  put_bytes(s, std::string(80, 'a'));
  EXPECT_EQ(testing::cursor_x(s), 1);
  EXPECT_EQ(testing::cursor_y(s), 11);

  gotoxy(s, 1, 25);
  put_bytes(s, std::string(80, 'b'));
  EXPECT_EQ(testing::cursor_y(s), 25);
  EXPECT_EQ(s.at(1, 24).ch, 'b');
  EXPECT_EQ(s.at(1, 10).ch, ' ');
  EXPECT_EQ(s.at(1, 9).ch, 'a');  // scrolled up with the rest
}

TEST(TextScreen, ThreeLettersLfCrOnBottomRow) {
  TextScreen s;
  window(s, 1, 3, 80, 22);
  gotoxy(s, 1, 20);
  // The line feed scrolls while the cursor is still in column 4; only the carriage return brings
  // it back to column 1.
  put_bytes(s, "abc\n\r");
  EXPECT_EQ(s.at(1, 21).ch, 'a');
  EXPECT_EQ(s.at(3, 21).ch, 'c');
  EXPECT_EQ(s.at(1, 22).ch, ' ');
  EXPECT_EQ(testing::cursor_x(s), 1);
  EXPECT_EQ(testing::cursor_y(s), 20);
}

TEST(TextScreen, LongTextStaysInWindow) {
  TextScreen s;
  window(s, 10, 5, 20, 8);
  // The window has 11 columns and 4 rows, so 5000 characters fill it many times over and scroll it
  // hundreds of times. The four cells checked next lie just outside its edges.
  put_bytes(s, std::string(5000, 'q'));
  EXPECT_EQ(s.at(9, 5).ch, ' ');
  EXPECT_EQ(s.at(21, 8).ch, ' ');
  EXPECT_EQ(s.at(10, 4).ch, ' ');
  EXPECT_EQ(s.at(10, 9).ch, ' ');
  EXPECT_GE(s.cx, 10);
  EXPECT_LE(s.cx, 20);
  EXPECT_EQ(s.cy, 8);
}

// A screen of the terminal's size: the cells both sizes share stay where
// they were, the window and the scrolling take the new edges.
TEST(TextScreen, ResizeKeepsTheSharedCells) {
  TextScreen s;
  put_bytes(s, "top left");
  gotoxy(s, 80, 25);
  put_bytes(s, "Z");  // the last cell: the screen scrolls up by one
  resize(s, 120, 40);
  EXPECT_EQ(s.width, 120);
  // Blank because the scroll caused by "Z" pushed "top left" off row 1, not because of the resize.
  EXPECT_EQ(s.at(1, 1).ch, ' ');
  EXPECT_EQ(s.at(80, 24).ch, 'Z');
  EXPECT_EQ(s.at(120, 40), (Cell{' ', 0x07}));
  EXPECT_EQ(s.right, 120);
  EXPECT_EQ(s.bottom, 40);
  window(s, 1, 30, 120, 40);
  EXPECT_EQ(s.top, 30);
  // Window row 11 is screen row 40, so "W" lands in the last cell and scrolls rows 30 to 40 only.
  // "Z" on row 24 lies above the window and stays.
  gotoxy(s, 120, 11);
  put_bytes(s, "W");
  EXPECT_EQ(s.at(120, 39).ch, 'W');
  EXPECT_EQ(s.at(80, 24).ch, 'Z');
  resize(s, 80, 25);
  EXPECT_EQ(s.at(80, 24).ch, 'Z');
  EXPECT_EQ(s.storage.size(), 80u * 25u);
  // Sizes out of range are clamped, not refused: width 0 becomes 1 and the height stops at
  // kMaxHeight.
  resize(s, 0, 100000);
  EXPECT_EQ(s.width, 1);
  EXPECT_EQ(s.height, TextScreen::kMaxHeight);
}

}  // namespace
}  // namespace vmsel
