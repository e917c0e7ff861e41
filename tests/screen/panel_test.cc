#include "screen/panel.h"

#include <gtest/gtest.h>

#include "screen/frame.h"
#include "support/fake_device.h"
#include "support/screen_picture.h"

namespace vmsel {
namespace {

using testing::row_bg;
using testing::row_fg;
using testing::row_text;

TEST(BarCells, Cases) {
  struct Case {
    std::uint32_t get, tot;
    unsigned cells;
  } cases[] = {
      {1023, 2000, 25},  {5000, 10000, 25}, {10000, 10000, 50}, {150, 150, 50},  // 75 capped
      {0, 5000, 0},      {1, 10000, 0},     {99, 100, 49},      {50, 99, 25},    // total below 100
      {1, 1, 50},        {7, 0, 50},        {0, 0, 0},          {0xFFFFFFFFu, 0xFFFFFFFFu, 50},
      {0xFFFFFFFFu, 99, 50},
  };
  for (const Case& c : cases) EXPECT_EQ(bar_cells(c.get, c.tot), c.cells) << c.get << " of " << c.tot;
}

class Panel : public ::testing::Test {
 protected:
  testing::FakeDevice dev;
  Console con{dev};
  const TextScreen& draw(std::uint8_t status, std::uint32_t get, std::uint32_t tot) {
    draw_frame(con, "A.ULS");
    Tally t;
    t.status = status;
    t.getBYTES = get;
    t.totBYTES = tot;
    draw_panel(con, t);
    EXPECT_NE(dev.pause_screen(), nullptr);
    return *dev.pause_screen();
  }
};

// Screen rows 11-14 are the panel's window rows 9-12.
TEST_F(Panel, BarForHalfTheBytes) {
  const TextScreen& s = draw(1, 5000, 10000);
  const std::string pad4(4, ' ');
  EXPECT_EQ(row_text(s, 11), pad4 + "+================+====================================================+" + pad4 + " ");
  EXPECT_EQ(row_text(s, 12), pad4 + "| Get:     4  Kb | " + std::string(50, '#') + " |@" + pad4);
  EXPECT_EQ(row_text(s, 13), pad4 + "+================+====================================================+@" + pad4);
  EXPECT_EQ(row_text(s, 14), pad4 + "  " + std::string(70, '^') + pad4);
  EXPECT_EQ(row_fg(s, 12), "0000" "4" "4" "aaaaa" "eeeeee" "aaa" "44" "4" + std::string(25, 'c') +
                               std::string(25, 'a') + "4" "4" "8" "0000");
  EXPECT_EQ(row_bg(s, 12), "7777" "0" "0" "00000" "FFFFFF" "000" "00" "0" + std::string(50, '0') + "00" "7" "7777");
  EXPECT_EQ(row_fg(s, 14), "000000" + std::string(70, '8') + "0000");
}

TEST_F(Panel, BarCases) {
  struct Case {
    std::uint32_t get, tot;
    std::string kb;
    int red;
  } cases[] = {
      {1023, 2000, "    0 ", 25},
      {10000, 10000, "    9 ", 50},
      {150, 150, "    0 ", 50},
      {60, 80, "    0 ", 37},
      {99999u * 1024u, 99999u * 1024u, " 99999 ", 50},
  };
  for (const Case& c : cases) {
    testing::FakeDevice d;
    Console cn(d);
    draw_frame(cn, "A.ULS");
    Tally t;
    t.status = 1;
    t.getBYTES = c.get;
    t.totBYTES = c.tot;
    draw_panel(cn, t);
    const TextScreen& s = *d.pause_screen();
    EXPECT_EQ(row_text(s, 12).substr(11, c.kb.size()), c.kb) << c.get;  // from column 12
    std::string fg = row_fg(s, 12).substr(23, 50);
    EXPECT_EQ(fg, std::string(c.red, 'c') + std::string(50 - c.red, 'a')) << c.get;
  }
}

TEST_F(Panel, NothingSelected) {
  const TextScreen& s = draw(1, 0, 3000);
  EXPECT_EQ(row_text(s, 12).substr(4, 71),
            "| Get:     0  Kb |         *** All Mail has been Imported ***         |");
  EXPECT_EQ(row_bg(s, 12).substr(23, 50), std::string(50, 'D'));
  EXPECT_EQ(row_fg(s, 12).substr(23, 50), std::string(50, '1'));
}

TEST_F(Panel, ListingMissing) {
  const TextScreen& s = draw(0, 0, 0);
  EXPECT_EQ(row_text(s, 12).substr(4, 71),
            "|                |         *** All Mail has been Imported ***         |");
  EXPECT_EQ(row_text(s, 13).substr(4, 71),
            "+=File not found=+====================================================+");
  EXPECT_EQ(row_fg(s, 13).substr(6, 14), std::string(14, 'a'));
}

TEST_F(Panel, BeepsThenPausesThreeSeconds) {
  draw(1, 10, 10);
  using Ev = testing::FakeDevice::Event;
  ASSERT_GE(dev.events.size(), 4u);
  std::vector<Ev> tail(dev.events.end() - 4, dev.events.end());
  EXPECT_EQ(tail, (std::vector<Ev>{{Ev::kSound, 7000}, {Ev::kDelay, 75}, {Ev::kNosound}, {Ev::kDelay, 3000}}));
}

}  // namespace
}  // namespace vmsel
