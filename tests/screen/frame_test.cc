#include "screen/frame.h"

#include <gtest/gtest.h>

#include "support/fake_device.h"
#include "support/screen_picture.h"

namespace vmsel {
namespace {

using testing::row_bg;
using testing::row_fg;
using testing::row_text;

class Frame : public ::testing::Test {
 protected:
  testing::FakeDevice dev;
  Console con{dev};
};

TEST_F(Frame, TwelveCharacterName) {
  draw_frame(con, "NERGENS1.ULS");
  const TextScreen& s = con.screen;
  EXPECT_EQ(row_text(s, 1), " VELDMAR Mail Selector V1.41b" + std::string(26, ' ') + "ULS-file:" + "  " +
                                "NERGENS1.ULS" + "  ");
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
  EXPECT_EQ(row_text(s, 24), footer_text());
  EXPECT_EQ(row_fg(s, 24), std::string(80, 'e'));
  EXPECT_EQ(row_bg(s, 24), std::string(80, '1'));
  EXPECT_EQ(row_text(s, 25), std::string(80, ' '));
  EXPECT_EQ(row_fg(s, 25), std::string(80, '7'));
  EXPECT_EQ(row_bg(s, 25), std::string(80, '0'));
  EXPECT_FALSE(s.cursor_visible);
  EXPECT_EQ((std::array{s.left, s.top, s.right, s.bottom}), (std::array{1, 3, 80, 22}));
  EXPECT_EQ(s.cx, 1);
  EXPECT_EQ(s.cy, 3);
}

TEST_F(Frame, FooterHoldsTheWholeNoticeInEightyColumns) {
  EXPECT_EQ(footer_text().size(), 80u);
  EXPECT_NE(footer_text().find(kMakerNotice), std::string::npos);
  EXPECT_NE(footer_text().find(kMakerAddress), std::string::npos);
}

TEST_F(Frame, LongNames) {
  const std::string title = " VELDMAR Mail Selector V1.41b" + std::string(51, ' ');
  struct Case {
    std::size_t n;
    std::string row1;
  } cases[] = {
      // The label's column is 1: it fills 1-9, the title's own text stays
      // at 10, and the name follows from 11.
      {67, "ULS-file:M" + (" " + std::string(67, 'N') + "  ")},
      // The label falls on row 2 under the double line; the name still fits.
      {68, title.substr(0, 9) + " " + std::string(68, 'N') + "  "},
      {77, " " + std::string(77, 'N') + "  "},
      // Neither fits: both fall on the rows below, which are drawn over.
      {78, title},
      {200, title},
  };
  for (const Case& c : cases) {
    testing::FakeDevice d;
    Console con2(d);
    draw_frame(con2, std::string(c.n, 'N'));
    EXPECT_EQ(row_text(con2.screen, 1), c.row1) << c.n;
    EXPECT_EQ(row_text(con2.screen, 2), std::string(80, '=')) << c.n;
    for (int r = 3; r <= 22; ++r) EXPECT_EQ(row_text(con2.screen, r), std::string(80, ' ')) << c.n;
    EXPECT_EQ(row_text(con2.screen, 24), footer_text()) << c.n;
  }
}

TEST_F(Frame, RestoreGivesACleanScreen) {
  draw_frame(con, "A.ULS");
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
