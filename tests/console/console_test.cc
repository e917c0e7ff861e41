/*
 * Calls the console functions on a FakeDevice and checks the events it recorded or the cells of
 * con.screen, which are addressed by absolute column and row from 1 even when a window is set.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include "support/fake_device.h"
#include "support/window_cursor.h"

namespace vmsel {
namespace {

using testing::FakeDevice;
using Ev = FakeDevice::Event;

TEST(Console, SoundBelow19HzIsIgnored) {
  FakeDevice dev;
  Console con(dev);
  sound(con, 18);
  sound(con, 19);
  EXPECT_EQ(dev.events, (std::vector<Ev>{{Ev::kSound, 19}}));
}

TEST(Console, PrintatWritesPercentSignsAsTheyAre) {
  FakeDevice dev;
  Console con(dev);
  printat(con, 3, 2, "100% %s %d");
  std::string got;
  for (int c = 3; c < 13; ++c) got += static_cast<char>(con.screen.at(c, 2).ch);
  EXPECT_EQ(got, "100% %s %d");
}

TEST(Console, PrintatOutsideWindowWritesAtTheCursor) {
  FakeDevice dev;
  Console con(dev);
  window(con, 1, 3, 80, 22);
  // Window row 2 is screen row 4, so "ab" fills columns 4 and 5 there and leaves the cursor at
  // column 6, where "cd" lands.
  printat(con, 4, 2, "ab");
  printat(con, 1, 21, "cd");  // row 21 of a 20-row window
  EXPECT_EQ(con.screen.at(6, 4).ch, 'c');
  EXPECT_EQ(con.screen.at(7, 4).ch, 'd');
}

TEST(Console, ColorSetsTextThenBackground) {
  FakeDevice dev;
  Console con(dev);
  // 142 is 0x8E, the blink bit plus text colour 14; background 5 adds 0x50, giving 0xDE.
  color(con, 142, 5);
  EXPECT_EQ(con.screen.attr, 0xDE);
  color(con, 7, 0);
  EXPECT_EQ(con.screen.attr, 0x07);
}

TEST(Console, CprintfFormatsAtAnyLength) {
  FakeDevice dev;
  Console con(dev);
  std::string big(3000, 'z');
  cprintf(con, "%s!", big.c_str());
  // 3001 bytes from (1,1) wrap 37 times and scroll: the '!' is the last byte.
  EXPECT_EQ(con.screen.at(testing::cursor_x(con.screen) - 1, testing::cursor_y(con.screen)).ch, '!');
  // The carriage return clears nothing: ten new characters cover columns 1 to 10, and column 11
  // still shows an old z.
  cprintf(con, "\r%5d|%-3s|", 42, "ab");
  std::string got;
  for (int c = 1; c <= 11; ++c) got += static_cast<char>(con.screen.at(c, testing::cursor_y(con.screen)).ch);
  EXPECT_EQ(got, "   42|ab |z");
}

TEST(Console, BellByteRingsTheDevice) {
  FakeDevice dev;
  Console con(dev);
  cputs(con, "a\a\ab");
  EXPECT_EQ(dev.events, (std::vector<Ev>{{Ev::kBell}, {Ev::kBell}}));
}

}  // namespace
}  // namespace vmsel
