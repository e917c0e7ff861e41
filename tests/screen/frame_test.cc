/*
 * Draws the mail selector's frame and title bar into in-memory screens and compares them with
 * expected rows, one character per cell, for text, foreground and background separately. Each
 * drawing test goes from a console over a fake device, through the drawing call, to the rows read
 * back from the console's screen. Rows and columns count from 1 but string offsets from 0, so
 * column c is read at substr(c - 1).
 */
#include "screen/frame.h"

#include <gtest/gtest.h>

#include "support/fake_device.h"
#include "support/screen_picture.h"

namespace vmsel {
namespace {

using testing::row_bg;
using testing::row_fg;
using testing::row_bytes;
using testing::row_text;

// The maker's notice, padded to 80 columns.
const std::string kFooter =
    " (C) 1996 Veldmar Soft - Postbus 4141, 0000 XX Nergenshuizen, tel. 0999-414141  ";

class Frame : public ::testing::Test {
 protected:
  // Must stay declared before con: members are initialised in declaration order, and con is built
  // from this device.
  testing::FakeDevice dev;
  Console con{dev};
};

TEST_F(Frame, TwelveCharacterName) {
  draw_frame(con, "NERGENS1.ULS");
  const TextScreen& s = con.screen;
  EXPECT_EQ(row_text(s, 1), " VELDMAR Mail Selector V1.41b" + std::string(26, ' ') + "ULS-file:" + "  " +
                                "NERGENS1.ULS" + "  ");
  // Columns 66-79 form the highlighted name field: a blank, the 12 name cells and a blank. The
  // bar's own colours return in column 80.
  EXPECT_EQ(row_fg(s, 1), std::string(65, 'e') + std::string(14, '1') + "e");
  EXPECT_EQ(row_bg(s, 1), std::string(65, '1') + std::string(14, 'D') + "1");
  EXPECT_EQ(row_text(s, 1).substr(55, 9), "ULS-file:");  // columns 56-64
  EXPECT_EQ(row_text(s, 1).substr(66, 12), "NERGENS1.ULS");  // columns 67-78
}

TEST_F(Frame, Layout) {
  draw_frame(con, "A.ULS");
  const TextScreen& s = con.screen;
  EXPECT_EQ(row_text(s, 2), std::string(80, '='));
  EXPECT_EQ(row_fg(s, 2), std::string(80, '4'));
  EXPECT_EQ(row_bg(s, 2), std::string(80, '0'));
  for (int r = 3; r <= 22; ++r) {
    EXPECT_EQ(row_text(s, r), std::string(80, ' ')) << r;
    EXPECT_EQ(row_bg(s, r), std::string(80, '7')) << r;
    EXPECT_EQ(row_fg(s, r), std::string(80, '0')) << r;
  }
  EXPECT_EQ(row_text(s, 23), std::string(80, '='));
  EXPECT_EQ(row_text(s, 24), kFooter);
  EXPECT_EQ(row_fg(s, 24), std::string(80, 'e'));
  EXPECT_EQ(row_bg(s, 24), std::string(80, '1'));
  EXPECT_EQ(row_text(s, 25), std::string(80, ' '));
  EXPECT_EQ(row_fg(s, 25), std::string(80, '7'));
  EXPECT_EQ(row_bg(s, 25), std::string(80, '0'));
  EXPECT_FALSE(s.cursor_visible);
  // The text window covers just the blank rows 3-22, leaving the title and footer outside it. The
  // cursor starts in its top left corner, given in whole-screen coordinates, hence row 3 and not
  // 1.
  EXPECT_EQ((std::array{s.left, s.top, s.right, s.bottom}), (std::array{1, 3, 80, 22}));
  EXPECT_EQ(s.cx, 1);
  EXPECT_EQ(s.cy, 3);
}

// A name of up to 37 cells stands right-aligned, the label before it; a
// longer one shows "..." and its last 34, so the label starts in column 31
// and the title text stays whole.
TEST_F(Frame, LongNamesAreShortenedFromTheLeft) {
  const std::string title = " VELDMAR Mail Selector V1.41b";
  // Letters cycle so that a cut at the wrong place shows: the last 34 of 120 start at offset 86,
  // and 86 % 26 = 8 gives 'I'.
  auto name_of = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
    return s;
  };
  struct Case {
    std::size_t n;
    std::size_t label_column;
    std::string shown;
  } cases[] = {
      {12, 56, name_of(12)},
      {36, 32, name_of(36)},
      {37, 31, name_of(37)},
      {38, 31, "..." + name_of(38).substr(4)},
      {120, 31, "..." + name_of(120).substr(86)},
  };
  for (const Case& c : cases) {
    testing::FakeDevice d;
    Console con2(d);
    draw_frame(con2, name_of(c.n));
    const std::string row = row_text(con2.screen, 1);
    EXPECT_EQ(row.substr(0, title.size()), title) << c.n;
    // Label, gaps and name take 9 + 2 + n + 2 cells ending in column 80, so the label starts in
    // column 68 - n: 56 for n = 12, 31 for n = 37.
    EXPECT_EQ(row.find("ULS-file:"), c.label_column - 1) << c.n;
    EXPECT_EQ(row.substr(c.label_column - 1), "ULS-file:  " + c.shown + "  ") << c.n;
    EXPECT_EQ(row_bg(con2.screen, 1).substr(c.label_column + 9), std::string(c.shown.size() + 2, 'D') + "1") << c.n;
    EXPECT_EQ(row_text(con2.screen, 2), std::string(80, '=')) << c.n;
  }
  EXPECT_EQ(name_of(38).substr(4).size(), 34u);
}

// The name's cells, counted as cells: 40 characters of one byte each on
// the screen shorten as 40 ASCII ones do.
TEST_F(Frame, ShortenedByCells) {
  EXPECT_EQ(title_name(std::string(40, '\x94')), "..." + std::string(34, '\x94'));
  draw_frame(con, "P\x94ST.ULS");
  EXPECT_EQ(row_bytes(con.screen, 1).substr(59), "ULS-file:  P\x94ST.ULS  ") << "8 cells: the label at 60";
}

// The review's title bar: in 80 columns cell for cell the frame's, on a
// wider screen across it, the name at its right.
TEST_F(Frame, TitleAcrossAnyWidth) {
  // The names cover the empty field, two that fit, and one of 47 cells that must be shortened.
  for (const char* name : {"A.ULS", "NERGENS1.ULS", "", "A-NAME-OF-FORTY-CELLS-OR-MORE-FOR-THE-TITLE.ULS"}) {
    testing::FakeDevice d;
    Console framed(d);
    draw_frame(framed, name);
    TextScreen titled;
    draw_title(titled, name);
    for (int row : {1, 2})
      for (int col = 1; col <= 80; ++col) EXPECT_EQ(titled.at(col, row), framed.screen.at(col, row)) << name << col;
  }
  TextScreen wide;
  resize(wide, 120, 40);
  draw_title(wide, "NERGENS1.ULS");
  // The text at the right takes 25 cells, so in 120 columns the label starts in column 96, which
  // is offset 95.
  EXPECT_EQ(row_text(wide, 1).substr(95), "ULS-file:  NERGENS1.ULS  ");
  EXPECT_EQ(row_bg(wide, 1).substr(104), "1" + std::string(14, 'D') + "1");
  EXPECT_EQ(row_text(wide, 2), std::string(120, '='));
}

TEST_F(Frame, RestoreGivesACleanScreen) {
  draw_frame(con, "A.ULS");
  // Drawing the frame first matters: it leaves colours, a hidden cursor and a cursor position that
  // the restore has to undo.
  restore_screen(con);
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(row_text(con.screen, r), std::string(80, ' '));
    EXPECT_EQ(row_fg(con.screen, r), std::string(80, '7'));
    EXPECT_EQ(row_bg(con.screen, r), std::string(80, '0'));
  }
  EXPECT_TRUE(con.screen.cursor_visible);
  EXPECT_EQ(con.screen.cx, 1);
  EXPECT_EQ(con.screen.cy, 1);
}

}  // namespace
}  // namespace vmsel
