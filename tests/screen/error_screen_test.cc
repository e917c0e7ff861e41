#include "screen/error_screen.h"

#include <gtest/gtest.h>

#include "support/fake_device.h"
#include "support/screen_picture.h"

namespace vmsel {
namespace {

using testing::row_bytes;

std::string padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

// The reason ends on row 22, broken at blanks over as many rows as it
// takes, up to four; a longer one keeps its start and its last 80 cells. The rows above stay
// blank, the hint stands on row 23 and the message on row 25, with the
// cursor after it.
TEST(ErrorScreen, ReasonAboveTheHintAndTheMessage) {
  std::string long_reason;  // words of 9 letters and a blank: 8 to a row
  for (int i = 0; i < 50; ++i) long_reason += std::string(9, static_cast<char>('a' + i % 26)) + " ";
  long_reason += "; it is unchanged";
  auto words = [&](int from, int n) { return long_reason.substr(from * 10, n * 10 - 1); };
  struct Case {
    std::string reason;
    std::vector<std::string> rows;  // rows 19-22
  } cases[] = {
      {"l.uls: cannot read the listing (Input/output error); it is unchanged",
       {"", "", "", "l.uls: cannot read the listing (Input/output error); it is unchanged"}},
      {"/home/u/mail/TEMP.$$$: cannot create the scratch file (a file of that name is not a regular file); the "
       "listing is unchanged",
       {"", "", "/home/u/mail/TEMP.$$$: cannot create the scratch file (a file of that name is",
        "not a regular file); the listing is unchanged"}},
      {std::string(85, 'x') + " tail", {"", "", std::string(80, 'x'), "xxxxx tail"}},  // no blank to break at
      {std::string(80, 'x') + " tail", {"", "", std::string(80, 'x'), "tail"}},        // the blank in column 81
      {long_reason, {words(0, 8), words(8, 8), words(16, 8).substr(0, 77) + "...", long_reason.substr(long_reason.size() - 80)}},
  };
  for (const Case& c : cases) {
    testing::FakeDevice dev;
    Console con(dev);
    draw_error_screen(con, "*** Error: Can't write ULS-file 'L.ULS'.", c.reason);
    for (int r = 1; r <= 18; ++r) EXPECT_EQ(row_bytes(con.screen, r), std::string(80, ' ')) << r;
    for (int r = 19; r <= 22; ++r) EXPECT_EQ(row_bytes(con.screen, r), padded(c.rows[r - 19])) << c.reason;
    EXPECT_EQ(row_bytes(con.screen, 23), padded("Press any key to end the run."));
    EXPECT_EQ(row_bytes(con.screen, 24), std::string(80, ' '));
    EXPECT_EQ(row_bytes(con.screen, 25), padded("*** Error: Can't write ULS-file 'L.ULS'."));
    EXPECT_EQ(con.screen.cx, 41);
    EXPECT_EQ(con.screen.cy, 25);
    EXPECT_TRUE(con.screen.cursor_visible);
    for (const Cell& cell : con.screen.storage) ASSERT_EQ(cell.attr, 0x07);
  }
}

}  // namespace
}  // namespace vmsel
