#include "run/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <vector>

#include "console/look.h"
#include "support/fake_device.h"
#include "support/memory_files.h"
#include "support/listing_line.h"
#include "support/screen_picture.h"
#include "support/temp_dir.h"

namespace vmsel {
namespace {

using testing::FakeDevice;
using testing::read_file;
using testing::write_file;
using Ev = FakeDevice::Event;

const char kUsage[] =
    "\r\nVeldmar Mail-Selector V1.41b (C) 1996 Veldmar Soft\r\n"
    "~~~~~~~ Postbus 4141, 0000 XX Nergenshuizen, tel. 0999-414141\r\n"
    "\r\nUsage  : VMSEL41b <Input File> <Config File>"
    "\r\nExample: VMSEL41b C:\\VELDMAR\\DO1ZOV.ULS C:\\VELDMAR\\DO1ZOV.CFG\r\n\n\n";

class Run : public ::testing::Test {
 protected:
  testing::TempDir dir;
  FakeDevice dev;
  Console con{dev};
  ScratchFiles scratch;

  int run(std::vector<const char*> args) {
    args.insert(args.begin(), "VMSEL41b");
    return vmsel::run(static_cast<int>(args.size()), args.data(), con, real_files(), scratch);
  }
};

TEST_F(Run, UsageWithoutArgumentsOrWithOne) {
  for (std::vector<const char*> args : {std::vector<const char*>{}, {"only.uls"}}) {
    FakeDevice d;
    Console c(d);
    args.insert(args.begin(), "VMSEL41b");
    EXPECT_EQ(vmsel::run(static_cast<int>(args.size()), args.data(), c, real_files(), scratch), 1);
    EXPECT_EQ(d.out, kUsage);
    EXPECT_EQ(d.events, (std::vector<Ev>{{Ev::kSound, 7000}, {Ev::kDelay, 75}, {Ev::kNosound}}));
  }
}

TEST_F(Run, MissingRulesFileNamedInUpperCase) {
  write_file("board.uls", "listing\r\n");
  EXPECT_EQ(run({"board.uls", "my.cfg"}), 1);
  EXPECT_EQ(dev.out, "\r\n*** Error: Config File 'MY.CFG' not found.\r\n");
  EXPECT_EQ(dev.err, "VMSEL41b: my.cfg: cannot read the rules file (No such file or directory); press a key to end\n");
  EXPECT_EQ(dev.events,
            (std::vector<Ev>{{Ev::kSound, 7000}, {Ev::kDelay, 75}, {Ev::kNosound}, {Ev::kGetch}}));
  EXPECT_EQ(read_file("board.uls"), "listing\r\n");
  EXPECT_EQ(testing::names_in(dir.path()), "board.uls");
}

// A listing typed where the rules file goes would select every message:
// refused before the screen as a missing rules file is, the key wait said
// on the last line; a screen that nobody sees waits for nothing.
TEST_F(Run, ListingGivenAsTheRulesFileIsRefused) {
  std::string listing;
  for (int i = 0; i < 3; ++i) listing += testing::dos(testing::make_line({}));
  write_file("b2.uls", listing);
  write_file("b3.uls", listing);
  write_file("my.cfg", "T>ALL\r\n");
  const std::string refused = "VMSEL41b: b3.uls: looks like a listing, not a rules file; nothing was changed";
  const std::string one_listing =
      "VMSEL41b: a run takes one listing, then its rules file; for several: for f in b2.uls b3.uls; do VMSEL41b "
      "\"$f\" my.cfg; done (or vmsel-check my.cfg b2.uls b3.uls to see them all at once)";
  struct Case {
    std::vector<const char*> args;
    bool shown;
    std::string err;
  } cases[] = {
      {{"b2.uls", "b3.uls"}, true, refused + "; press a key to end\n"},
      {{"b2.uls", "b3.uls", "my.cfg"}, true, refused + "\n" + one_listing + "; press a key to end\n"},
      {{"b2.uls", "b3.uls", "my.cfg"}, false, refused + "\n" + one_listing + "\n"},
      // Names the shell would read otherwise, quoted so the line can be pasted.
      {{"b2.uls", "b3.uls", "it's my.cfg"}, false,
       refused + "\nVMSEL41b: a run takes one listing, then its rules file; for several: for f in b2.uls b3.uls; do "
                 "VMSEL41b \"$f\" 'it'\\''s my.cfg'; done (or vmsel-check 'it'\\''s my.cfg' b2.uls b3.uls to see "
                 "them all at once)\n"},
  };
  for (const Case& c : cases) {
    FakeDevice d;
    d.screen_shown = c.shown;
    Console con2(d);
    std::vector<const char*> args = c.args;
    args.insert(args.begin(), "VMSEL41b");
    EXPECT_EQ(vmsel::run(static_cast<int>(args.size()), args.data(), con2, real_files(), scratch), 1);
    EXPECT_EQ(d.out, "\r\n*** Error: Config File 'B3.ULS' looks like a listing.\r\n");
    EXPECT_EQ(d.err, c.err);
    EXPECT_EQ(d.events.back().kind, c.shown ? Ev::kGetch : Ev::kNosound);
    EXPECT_EQ(read_file("b2.uls"), listing);
    EXPECT_EQ(testing::names_in(dir.path()), "b2.uls b3.uls my.cfg");
  }
}

// Rules that are read, but not as the user thinks, are told once the
// screen is up (which holds the lines until it is given back); the run
// goes on as before.
TEST_F(Run, RulesThatSelectOtherThanWrittenAreTold) {
  struct Case {
    const char* rules;
    std::string err;
  } cases[] = {
      {"", "VMSEL41b: r.cfg: holds no rule: every message is selected\n"},
      {"; rules to come\r\n T>ALL\r\n", "VMSEL41b: r.cfg: holds no rule: every message is selected\n"},
      {">MAXGET 1.5M\r\n>maxsize 6000x\r\n",
       "VMSEL41b: r.cfg:1: warning: '.5M' after the number is not read: the limit is 1 Kb\n"
       "VMSEL41b: r.cfg:2: warning: 'x' after the number is not read: the limit is 6000 bytes\n"},
      {">MAXGET 1.5M\r\n>MAXGET 2M\r\n", ""},
      {"T>SYSOP\r\n", ""},
  };
  for (const Case& c : cases) {
    FakeDevice d;
    Console con2(d);
    write_file("r.cfg", c.rules);
    write_file("board.uls", testing::make_line({}));
    const char* args[] = {"VMSEL41b", "board.uls", "r.cfg"};
    EXPECT_EQ(vmsel::run(3, args, con2, real_files(), scratch), 0) << c.rules;
    EXPECT_EQ(d.err, c.err) << c.rules;
    EXPECT_EQ(d.out, "") << c.rules;
    EXPECT_EQ(read_file("board.uls")[0], '*') << c.rules;
  }
}

TEST_F(Run, RulesFileOpenedUnderTheNameAsTyped) {
  write_file("my.cfg", ">PERSONAL 0\r\n");
  write_file("MY.CFG", "T>ALL\r\n");  // would exclude everything if it were read
  write_file("board.uls", testing::make_line({}));
  EXPECT_EQ(run({"board.uls", "my.cfg", "extra", "args"}), 0);
  EXPECT_EQ(read_file("board.uls")[0], '*');
}

TEST_F(Run, CompleteRunEndsOnACleanScreen) {
  write_file("r.cfg", ">PERSONAL 0\r\n");
  write_file("board.uls", testing::make_line({}));
  EXPECT_EQ(run({"board.uls", "r.cfg"}), 0);
  EXPECT_EQ(dev.out, "");
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(testing::row_bytes(con.screen, r), std::string(80, ' '));
  for (const Cell& c : con.screen.storage) ASSERT_EQ(c.attr, 0x07);
  EXPECT_TRUE(con.screen.cursor_visible);
  EXPECT_EQ(con.screen.cx, 1);
  EXPECT_EQ(con.screen.cy, 1);
  EXPECT_EQ(testing::names_in(dir.path()), "board.uls r.cfg");
}

TEST_F(Run, MissingListingAlsoEndsOnACleanScreen) {
  write_file("r.cfg", ">PERSONAL 0\r\n");
  EXPECT_EQ(run({"gone.uls", "r.cfg"}), 0);
  for (const Cell& c : con.screen.storage) ASSERT_EQ(c, (Cell{' ', 0x07}));
  EXPECT_TRUE(con.screen.cursor_visible);
  EXPECT_EQ(testing::names_in(dir.path()), "r.cfg");
}

// A rules file that cannot be read whole is no rules file: taken as
// empty it would select every message.
TEST_F(Run, RulesFileThatFailsToReadIsAnError) {
  write_file("r.cfg", "T>ALL\r\n");
  write_file("board.uls", testing::make_line({}));
  testing::FaultyFiles files;
  files.fail = testing::FaultyFiles::kRead;
  files.err = EIO;
  const char* args[] = {"VMSEL41b", "board.uls", "r.cfg"};
  EXPECT_EQ(vmsel::run(3, args, con, files, scratch), 1);
  EXPECT_EQ(dev.err, "VMSEL41b: r.cfg: cannot read the rules file (Input/output error); press a key to end\n");
  EXPECT_EQ(read_file("board.uls"), testing::make_line({}));
  EXPECT_EQ(testing::names_in(dir.path()), "board.uls r.cfg");
}

// A failure thrown in the middle of the pass, at the listing's first read.
// Memory that runs out never gets here in the program (its new-handler
// ends the run first); thrown all the same, it is one more failure nobody
// foresaw.
class ThrowsAtTheListing : public FileOps {
 public:
  explicit ThrowsAtTheListing(bool memory) : memory_(memory) {}
  int listing = -1;
  int open_at(int dir, const char* name, int flags, mode_t mode) override {
    int fd = FileOps::open_at(dir, name, flags, mode);
    if (std::string_view(name) == "board.uls") listing = fd;
    return fd;
  }
  ssize_t read(int fd, void* b, size_t n) override {
    if (fd == listing) {
      if (memory_) throw std::bad_alloc();
      throw std::runtime_error("boom");
    }
    return FileOps::read(fd, b, n);
  }

 private:
  bool memory_;
};

TEST_F(Run, ThrownFailuresAreToldAndLeaveNothing) {
  write_file("r.cfg", ">PERSONAL 0\r\n");
  write_file("board.uls", testing::make_line({}));
  for (bool memory : {true, false}) {
    FakeDevice d;
    Console c(d);
    ThrowsAtTheListing files(memory);
    const char* args[] = {"VMSEL41b", "board.uls", "r.cfg"};
    EXPECT_EQ(vmsel::run(3, args, c, files, scratch), 1);
    EXPECT_EQ(d.err, memory ? "VMSEL41b: the run stopped on a failure it did not foresee (std::bad_alloc)\n"
                            : "VMSEL41b: the run stopped on a failure it did not foresee (boom)\n");
    EXPECT_EQ(read_file("board.uls"), testing::make_line({}));
    EXPECT_EQ(testing::names_in(dir.path()), "board.uls r.cfg");
  }
}

TEST_F(Run, MissingListingIsToldOnStandardError) {
  write_file("r.cfg", ">PERSONAL 0\r\n");
  EXPECT_EQ(run({"gone\033[2J.uls", "r.cfg"}), 0);
  EXPECT_EQ(dev.err, "VMSEL41b: gone\\033[2J.uls: cannot open the listing (No such file or directory)\n");
}

TEST_F(Run, DirectoryAsTheListingIsToldAsSuch) {
  write_file("r.cfg", ">PERSONAL 0\r\n");
  std::filesystem::create_directory("sub");
  for (const char* name : {"/", ".", "sub", "sub/"}) {
    dev.err.clear();
    EXPECT_EQ(run({name, "r.cfg"}), 0) << name;
    EXPECT_EQ(dev.err, "VMSEL41b: " + std::string(name) + ": cannot open the listing (Is a directory)\n");
    EXPECT_EQ(testing::names_in(dir.path()), "r.cfg sub") << name;
  }
}

// A file error with a name that would retitle a terminal: the title and
// the error screen show its controls as escapes; the reason stands above
// the key hint, broken at a blank; the shell's line comes after the screen
// is drawn and before the key.
TEST_F(Run, ErrorScreenShowsTheReasonAndNoControlOfAName) {
  const std::string name = "r\033]0;x\a.cfg";
  write_file(name, "T>KEPS\r\n");
  write_file("b.cfg", ">PERSONAL 0\r\n");
  EXPECT_EQ(run({name.c_str(), "b.cfg"}), 1);
  EXPECT_EQ(testing::row_bytes(con.screen, 25),
            "*** Error: Can't write ULS-file 'R\\033]0;X\\a.CFG'." + std::string(80 - 50, ' '));
  const std::string reason =
      "r\\033]0;x\\a.cfg holds rules, not messages: are the two arguments swapped? (nothing was changed)";
  const std::size_t blank = reason.rfind(' ', 80);
  EXPECT_EQ(testing::row_bytes(con.screen, 20), std::string(80, ' '));
  EXPECT_EQ(testing::row_text(con.screen, 21), reason.substr(0, blank) + std::string(80 - blank, ' '));
  EXPECT_EQ(testing::row_text(con.screen, 22), reason.substr(blank + 1) + std::string(80 - (reason.size() - blank - 1), ' '));
  EXPECT_EQ(testing::row_text(con.screen, 23), "Press any key to end the run." + std::string(51, ' '));
  EXPECT_EQ(dev.err, "VMSEL41b: " + reason + "\n");
  EXPECT_EQ(dev.events.back(), (Ev{Ev::kGetch}));
  EXPECT_EQ(read_file(name), "T>KEPS\r\n");
}

TEST_F(Run, TitleShowsTheControlsOfANameAsEscapes) {
  write_file("r.cfg", ">PERSONAL 0\r\n");
  write_file("a\033[2Jb.uls", testing::make_line({}));
  EXPECT_EQ(run({"a\033[2Jb.uls", "r.cfg"}), 0);
  const TextScreen* pause = dev.pause_screen();
  ASSERT_NE(pause, nullptr);
  EXPECT_EQ(testing::row_bytes(*pause, 1).substr(80 - 26), "ULS-file:  A\\033[2JB.ULS  ");
}

// Where no screen is shown nobody could read the summary: the listing is
// replaced without the beep and the pause.
TEST_F(Run, NoBeepAndNoPauseWhereNoScreenIsShown) {
  dev.screen_shown = false;
  write_file("r.cfg", ">PERSONAL 0\r\n");
  write_file("board.uls", testing::make_line({}));
  EXPECT_EQ(run({"board.uls", "r.cfg"}), 0);
  EXPECT_EQ(read_file("board.uls")[0], '*');
  for (const Ev& e : dev.events) EXPECT_TRUE(e.kind != Ev::kSound && e.kind != Ev::kDelay) << e.kind;
  EXPECT_EQ(testing::names_in(dir.path()), "board.uls r.cfg");
}

// Every attribute the run draws in is a named part of the screen, so none
// takes the look left for the unknown where there are no colours.
TEST_F(Run, EveryAttributeOnTheScreenIsANamedPart) {
  const std::string lines = testing::make_line({}) + testing::make_line({.mark = '*'}) +
                            testing::make_line({.mark = 'R'}) + testing::make_line({.to = "SYSOP"}) + "short\r\n";
  struct Case {
    const char* name;
    std::string listing;  // none when empty
    bool temp_blocked;    // a directory named TEMP.$$$: the error screen
  } cases[] = {
      {"every kind of line", lines, false},
      {"nothing to get", testing::make_line({.to = "SYSOP"}), false},
      {"missing listing", "", false},
      {"error screen", lines, true},
  };
  for (const Case& c : cases) {
    testing::TempDir here;
    FakeDevice d;
    Console k(d);
    write_file("r.cfg", "T>SYSOP\r\n");
    if (!c.listing.empty()) write_file("board.uls", c.listing);
    if (c.temp_blocked) std::filesystem::create_directory("TEMP.$$$");
    const char* args[] = {"VMSEL41b", "board.uls", "r.cfg"};
    vmsel::run(3, args, k, real_files(), scratch);
    ASSERT_FALSE(d.delay_screens.empty()) << c.name;
    std::set<int> attrs;
    for (const TextScreen& s : d.delay_screens)
      for (const Cell& cell : s.storage) attrs.insert(cell.attr & 0x7F);
    for (int a : attrs) EXPECT_NE(screen_part(a), nullptr) << c.name << ": attribute 0x" << std::hex << a;
  }
}

}  // namespace
}  // namespace vmsel
