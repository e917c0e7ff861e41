/*
 * Checks the summary panel as text and colours on the screen that a fake device hands back for the
 * pause. Byte sums go into a Tally, draw_panel draws over a frame already on the console, and the
 * assertions read rows of that screen by column. The bar's arithmetic is also tested alone, and
 * one test goes through run() with real files, so that the sums come from parsed size fields. The
 * frame has to be drawn before the panel, and the screen can be fetched only after it.
 */
#include "screen/panel.h"

#include <gtest/gtest.h>

#include "run/run.h"
#include "screen/frame.h"
#include "support/fake_device.h"
#include "support/listing_line.h"
#include "support/screen_picture.h"
#include "support/temp_dir.h"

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

// The screen at the pause after the panel for a found listing's sums.
TextScreen panel_for(std::uint64_t get, std::uint64_t tot) {
  // Device and console are local, so the screen is returned by value; each call starts from an
  // untouched console.
  testing::FakeDevice d;
  Console cn(d);
  draw_frame(cn, "A.ULS");
  Tally t;
  t.getBYTES = get;
  t.totBYTES = tot;
  draw_panel(cn, t, 1);
  return *d.pause_screen();
}

class Panel : public ::testing::Test {
 protected:
  // Must stay declared before con: members are built in order, and con is given this device.
  testing::FakeDevice dev;
  Console con{dev};
  // The result refers to a screen reached through dev, not to a copy. Tests that go through
  // several sums use panel_for instead.
  const TextScreen& draw(std::uint8_t status, std::uint64_t get, std::uint64_t tot) {
    draw_frame(con, "A.ULS");
    Tally t;
    t.getBYTES = get;
    t.totBYTES = tot;
    draw_panel(con, t, status);
    EXPECT_NE(dev.pause_screen(), nullptr);
    return *dev.pause_screen();
  }
};

// Screen rows 11-14 are the panel's window rows 9-12.
TEST_F(Panel, BarForHalfTheBytes) {
  const TextScreen& s = draw(1, 5000, 10000);
  const std::string pad4(4, ' ');
  EXPECT_EQ(row_text(s, 11), pad4 + "+================+====================================================+" + pad4 + " ");
  // 5000 bytes are 4.88 Kb, shown as 4. The @ in column 76 is the dark cell beside the box; row 11
  // has none, since that edge starts one row lower.
  EXPECT_EQ(row_text(s, 12), pad4 + "| Get:     4  Kb | " + std::string(50, '#') + " |@" + pad4);
  EXPECT_EQ(row_text(s, 13), pad4 + "+================+====================================================+@" + pad4);
  EXPECT_EQ(row_text(s, 14), pad4 + "  " + std::string(70, '^') + pad4);
  // One digit a column, foreground colours in hexadecimal: the figure's field is columns 12-17,
  // the bar columns 24-73. Red cells (c) are the share to get, green ones (a) the rest.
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
    const TextScreen s = panel_for(c.get, c.tot);
    // A short figure ends in column 16 with a blank after it; one of five digits takes columns
    // 13-17, so the text compared is one character longer.
    EXPECT_EQ(row_text(s, 12).substr(11, c.kb.size()), c.kb) << c.get;  // from column 12
    std::string fg = row_fg(s, 12).substr(23, 50);
    EXPECT_EQ(fg, std::string(c.red, 'c') + std::string(50 - c.red, 'a')) << c.get;
  }
}

// Five digits of kilobytes leave "Kb" whole; from six on the figure is in
// megabytes, and from six digits of those in gigabytes, in the same place.
TEST_F(Panel, LargeSelectionsInMegabytesAndGigabytes) {
  // The cases lie on both sides of each change of unit: one byte below 100000 Kb still shows 99999
  // Kb, and 100000 Kb is 97.66 Mb, shown as 97.
  struct Case {
    std::uint64_t get;
    std::string shown;  // columns 7-20
  } cases[] = {
      {99999ull * 1024 + 1023, "Get:  99999 Kb"},
      {100000ull * 1024, "Get:    97  Mb"},
      {(99999ull << 20) + (1 << 20) - 1, "Get:  99999 Mb"},
      {100000ull << 20, "Get:    97  Gb"},
      {50000ull * 99999, "Get:  4768  Mb"},  // past 4 GiB
  };
  for (const Case& c : cases) {
    const TextScreen s = panel_for(c.get, c.get);
    EXPECT_EQ(row_text(s, 12).substr(6, c.shown.size()), c.shown) << c.get;
    EXPECT_EQ(row_fg(s, 12).substr(23, 50), std::string(50, 'c')) << c.get;
  }
}

// Sums past 4 GiB through a whole run: 50,000 selected and 50,000 R-lines
// of 99999 bytes give half the bar; one size field of -9999 counts 0.
TEST(PanelAfterRun, TotalPastFourGibAndANegativeSize) {
  // 50,000 times 99999 is 4,999,950,000 bytes, or 4768 Mb; a sum kept in 32 bits would wrap to
  // 704,982,704 and show 672 Mb. In the second case 2048 of 4096 bytes is half the bar, which
  // holds only if the negative size adds nothing to either sum.
  struct Case {
    const char* what;
    int lines;
    const char* get_size;
    const char* r_size;
    const char* odd_size;
    std::string shown;
    int red;
  } cases[] = {
      {"past 4 GiB", 50000, "99999", "99999", nullptr, "Get:  4768  Mb", 25},
      {"negative size", 1, " 2048", " 2048", "-9999", "Get:     2  Kb", 25},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    std::string listing;
    testing::LineFields sel, r;
    sel.size = c.get_size;
    r.mark = 'R';
    r.size = c.r_size;
    for (int i = 0; i < c.lines; ++i) listing += testing::make_line(sel) + testing::make_line(r);
    if (c.odd_size != nullptr) {
      testing::LineFields odd;
      odd.size = c.odd_size;
      listing += testing::make_line(odd);
    }
    testing::write_file(dir.path() / "big.uls", listing);
    testing::write_file(dir.path() / "big.cfg", ">PERSONAL 1\r\n");
    testing::FakeDevice d;
    Console cn(d);
    ScratchFiles scratch;
    const char* argv[] = {"VMSEL41b", "big.uls", "big.cfg"};
    // A failed ASSERT ends the whole test, so the cases after it are not run.
    ASSERT_EQ(run(3, argv, cn, real_files(), scratch), 0) << c.what;
    const TextScreen* s = d.pause_screen();
    ASSERT_NE(s, nullptr) << c.what;
    EXPECT_EQ(row_text(*s, 12).substr(6, 14), c.shown) << c.what;
    EXPECT_EQ(row_fg(*s, 12).substr(23, 50), std::string(c.red, 'c') + std::string(50 - c.red, 'a')) << c.what;
  }
}

// With a total but nothing to get, the message takes the place of the bar's 50 cells, in blue on a
// magenta ground; the figure still shows 0 Kb.
TEST_F(Panel, NothingSelected) {
  const TextScreen& s = draw(1, 0, 3000);
  EXPECT_EQ(row_text(s, 12).substr(4, 71),
            "| Get:     0  Kb |         *** All Mail has been Imported ***         |");
  EXPECT_EQ(row_bg(s, 12).substr(23, 50), std::string(50, 'D'));
  EXPECT_EQ(row_fg(s, 12).substr(23, 50), std::string(50, '1'));
}

// Status 0 leaves the figure's field blank and sets "File not found" into the bottom border,
// columns 7-20. The message in the bar is the same as when nothing is selected.
TEST_F(Panel, ListingMissing) {
  const TextScreen& s = draw(0, 0, 0);
  EXPECT_EQ(row_text(s, 12).substr(4, 71),
            "|                |         *** All Mail has been Imported ***         |");
  EXPECT_EQ(row_text(s, 13).substr(4, 71),
            "+=File not found=+====================================================+");
  EXPECT_EQ(row_fg(s, 13).substr(6, 14), std::string(14, 'a'));
}

// The summary waits only where somebody can read it: a beep, then the
// 3,000 ms pause with the panel on the screen; without a screen, neither.
TEST(PanelPause, OnlyWhereTheScreenIsShown) {
  using Ev = testing::FakeDevice::Event;
  // Both sums are 10, so the panel has a full bar to show, and only screen_shown differs between
  // the two rounds.
  for (bool shown : {true, false}) {
    testing::FakeDevice d;
    d.screen_shown = shown;
    Console c(d);
    draw_frame(c, "A.ULS");
    Tally t;
    t.getBYTES = t.totBYTES = 10;
    draw_panel(c, t, 1);
    std::vector<Ev::Kind> kinds;
    for (const Ev& e : d.events) kinds.push_back(e.kind);
    if (shown) {
      // Stops the test before back() and front() are called on empty vectors. The events include
      // those of draw_frame, so the beep being first also means that the frame records none.
      ASSERT_FALSE(d.events.empty());
      EXPECT_EQ(d.events.back(), (Ev{Ev::kDelay, 3000}));
      EXPECT_EQ(kinds.front(), Ev::kSound) << "no beep before the pause";
    } else {
      EXPECT_TRUE(d.events.empty()) << "a beep or a pause without a screen";
    }
  }
}

}  // namespace
}  // namespace vmsel
