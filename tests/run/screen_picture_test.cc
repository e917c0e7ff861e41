#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "run/run.h"
#include "support/fake_device.h"
#include "support/screen_picture.h"
#include "support/temp_dir.h"

namespace vmsel {
namespace {

using testing::write_file;

// Expected screens live in tests/run/pictures/NAME.txt. With VMSEL_WRITE_PICTURES
// set, the test writes what it saw there instead (to be read and checked by eye).
std::string expected_picture(const std::string& name, const std::string& seen) {
  const std::string path = std::string(VMSEL_TEST_DATA) + "/run/pictures/" + name + ".txt";
  if (std::getenv("VMSEL_WRITE_PICTURES")) std::ofstream(path, std::ios::binary) << seen;
  return testing::read_file(path);
}

// The whole screen as the summary pause begins.
class ScreenAtPause : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::FakeDevice dev;
  Console con{dev};
  ScratchFiles scratch;

  std::string run(const char* listing, const char* rules) {
    const char* argv[] = {"VMSEL41b", listing, rules};
    EXPECT_EQ(vmsel::run(3, argv, con, real_files(), scratch), 0);
    const TextScreen* s = dev.pause_screen();
    return s ? testing::picture(*s) : "no pause";
  }
};

const char kRules[] =
    "T>SYSOP\r\n"
    "A>NL\r\n"
    "F>XX9SPM\r\n"
    "R>for sale\r\n";

// Columns: mark 1, number 5, flag 11, size 14-18, TO 20, AD 27, FROM 34,
// date 41, remark 48.
const char kTypical[] =
    "    4101  P   2048 XX0ABC ALL    XX2DEF 961201 Meeting notes\r\n"
    "    4102     10240 ALL    EU     XX3GHI 961201 Antenna tuner plans\r\n"
    "R   4103      3072 ALL    EU     XX4JKL 961202 Contest results\r\n"
    "    4104      1500 SYSOP  ALL    XX5MNO 961202 Password reset\r\n"
    "    4105       900 ALL    NL     XX6PQR 961203 Regional net\r\n"
    "    4106      4000 ALL    EU     XX9SPM 961203 Cheap radios\r\n"
    "    4107       700 ALL    WW     XX7STU 961204 Rig FOR SALE\r\n"
    "--- end ---\r\n"
    "*   4100       500 ALL    EU     XX8VWX 961130 Got it before\r\n";

TEST_F(ScreenAtPause, TypicalListing) {
  write_file("board.uls", kTypical);
  write_file("board.cfg", kRules);
  std::string seen = run("board.uls", "board.cfg");
  EXPECT_EQ(seen, expected_picture("typical", seen));
}

TEST_F(ScreenAtPause, NothingSelected) {
  // Without the line marked earlier: every other remark holds an e.
  std::string listing = kTypical;
  listing.erase(listing.find("*   4100"));
  write_file("board.uls", listing);
  write_file("board.cfg", "R>e\r\n");
  std::string seen = run("board.uls", "board.cfg");
  EXPECT_EQ(seen, expected_picture("nothing-selected", seen));
}

TEST_F(ScreenAtPause, MissingListing) {
  write_file("board.cfg", kRules);
  std::string seen = run("missing.uls", "board.cfg");
  EXPECT_EQ(seen, expected_picture("missing-listing", seen));
}

TEST_F(ScreenAtPause, TwelveCharacterName) {
  write_file("nergens1.uls", kTypical);
  write_file("board.cfg", kRules);
  std::string seen = run("nergens1.uls", "board.cfg");
  EXPECT_EQ(seen, expected_picture("twelve-character-name", seen));
}

}  // namespace
}  // namespace vmsel
