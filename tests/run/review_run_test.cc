// Whole runs with --review and --fresh on the fake device: the keys come
// from a script, and the listing is compared byte for byte afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <vector>

#include "console/keys.h"
#include "run/run.h"
#include "support/fake_device.h"
#include "support/listing_line.h"
#include "support/memory_files.h"
#include "support/screen_picture.h"
#include "support/temp_dir.h"

namespace vmsel {
namespace {

using testing::dos;
using testing::FakeDevice;
using testing::LineFields;
using testing::make_line;
using testing::names_in;
using testing::read_file;
using testing::write_file;
using Ev = FakeDevice::Event;

std::string line(const std::string& rem, char mark = ' ') {
  LineFields f;
  f.rem = rem;
  f.mark = mark;
  return make_line(f);
}

class ReviewRun : public ::testing::Test {
 protected:
  testing::TempDir dir;
  FakeDevice dev;
  Console con{dev};
  ScratchFiles scratch;

  void SetUp() override {
    write_file("b.cfg", dos("R>spam\n"));
    listing = dos(line("one") + line("spam two") + line("three", '*') + line("spam four", '*'));
    write_file("b.uls", listing);
  }
  int run(std::vector<const char*> args) {
    args.insert(args.begin(), "VMSEL41b");
    return vmsel::run(static_cast<int>(args.size()), args.data(), con, real_files(), scratch);
  }
  std::string listing;
};

TEST_F(ReviewRun, ChangesWrittenOnlyInColumnOne) {
  dev.keys = {kKeyDown, ' ', kKeyDown, ' ', '\r'};
  EXPECT_EQ(run({"b.uls", "--review", "b.cfg"}), 0);
  EXPECT_EQ(dev.err, "");
  EXPECT_EQ(read_file("b.uls"), dos("*" + line("one").substr(1) + "*" + line("spam two").substr(1) +
                                    " " + line("three").substr(1) + "*" + line("spam four").substr(1)));
  EXPECT_EQ(names_in(dir.path()), "b.cfg b.uls");
  // The panel's beep, and no 3 s pause before the review.
  for (const Ev& e : dev.events) EXPECT_NE(e, (Ev{Ev::kDelay, 3000}));
  EXPECT_TRUE(dev.screen_shown);
  // The screen is given back as after any run.
  EXPECT_EQ(testing::row_text(con.screen, 1), std::string(80, ' '));
}

// The summary line counts what was written: the changes by hand too.
TEST_F(ReviewRun, SummaryTakesTheChangesIn) {
  dev.keys = {' ', '\r'};
  EXPECT_EQ(run({"--summary", "--review", "b.uls", "b.cfg"}), 0);
  EXPECT_EQ(dev.out, "b.uls: 2 of 4 messages selected, Get 0 Kb (200 bytes) of 0 Kb counted\n");
}

// A byte-order mark before the first line stays as it was: the first
// line's column 1 lies after it.
TEST_F(ReviewRun, ByteOrderMarkKeptBeforeAChangedFirstLine) {
  const std::string bom = "\xEF\xBB\xBF";
  write_file("b.uls", bom + listing);
  dev.keys = {' ', kKeyDown, ' ', '\r'};
  EXPECT_EQ(run({"--review", "b.uls", "b.cfg"}), 0);
  EXPECT_EQ(read_file("b.uls"), bom + dos(line("one") + "*" + line("spam two").substr(1) + "*" +
                                          line("three").substr(1) + "*" + line("spam four").substr(1)));
}

TEST_F(ReviewRun, WriteWithoutChangesIsTheRunWithoutReview) {
  dev.keys = {kKeyEnd, 'w'};
  EXPECT_EQ(run({"-r", "b.uls", "b.cfg"}), 0);
  const std::string reviewed = read_file("b.uls");
  write_file("b.uls", listing);
  FakeDevice plain;
  Console c(plain);
  const char* argv[] = {"VMSEL41b", "b.uls", "b.cfg"};
  EXPECT_EQ(vmsel::run(3, argv, c, real_files(), scratch), 0);
  EXPECT_EQ(reviewed, read_file("b.uls"));
}

TEST_F(ReviewRun, LeavingChangesNothing) {
  for (int key : {27, int{'q'}, -1}) {
    FakeDevice d;
    Console c(d);
    d.keys = {' ', kKeyDown, ' ', key};
    const char* argv[] = {"VMSEL41b", "--review", "b.uls", "b.cfg"};
    EXPECT_EQ(vmsel::run(4, argv, c, real_files(), scratch), 1);
    EXPECT_EQ(d.err, "VMSEL41b: b.uls: review left; the listing is unchanged\n");
    EXPECT_EQ(read_file("b.uls"), listing);
    EXPECT_EQ(names_in(dir.path()), "b.cfg b.uls");
    EXPECT_EQ(testing::row_text(c.screen, 1), std::string(80, ' '));
  }
}

// Changes by hand are dropped only when the user says so; keys typed
// before the review was drawn are dropped, so they write nothing.
TEST_F(ReviewRun, NothingWrittenOrDroppedUnasked) {
  struct Case {
    const char* name;
    std::deque<int> typed_ahead, keys;
    int status;
    bool changed;
  } cases[] = {
      {"Enter typed ahead", {' ', '\r'}, {}, 1, false},
      {"Esc after a change, then no", {}, {' ', 27, 'n', '\r'}, 0, true},
      {"q after a change, then y", {}, {' ', 'q', 'y'}, 1, false},
      {"Enter in a prompt ends it", {}, {' ', '/', 's', '\r', ':', '\r', 27, 'y'}, 1, false},
      {"all taken back, then Esc", {}, {' ', kKeyDown, ' ', 'U', 'y', 27}, 1, false},
      {"taken back one by one, then w", {}, {' ', kKeyDown, ' ', 'u', 'w'}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("b.uls", listing);
    FakeDevice d;
    Console con2(d);
    d.typed_ahead = c.typed_ahead;
    d.keys = c.keys;
    const char* argv[] = {"VMSEL41b", "--review", "b.uls", "b.cfg"};
    EXPECT_EQ(vmsel::run(4, argv, con2, real_files(), scratch), c.status);
    EXPECT_EQ(d.drops, 1);
    EXPECT_TRUE(d.typed_ahead.empty());
    const std::string now = read_file("b.uls");
    if (c.status == 1) {
      EXPECT_EQ(now, listing);
    } else {
      // The first line, selected, unmarked by hand.
      EXPECT_EQ(now[0] == ' ', c.changed) << now.substr(0, 10);
    }
  }
}

// The review on the terminal's size, again after each resize; the run
// around it on 80 x 25.
TEST_F(ReviewRun, ScreenOfTheTerminalsSize) {
  dev.size = {120, 40};
  dev.keys = {kKeyDown, kKeyResize, kKeyDown, kKeyResize, 'w'};
  dev.resizes = {{80, 24}, {70, 30}};
  EXPECT_EQ(run({"--review", "b.uls", "b.cfg"}), 0);
  ASSERT_EQ(dev.key_screens.size(), 5u);
  const TextScreen& wide = dev.key_screens[0];
  EXPECT_EQ(wide.width, 120);
  EXPECT_EQ(wide.height, 40);
  EXPECT_EQ(testing::row_text(wide, 39).substr(0, 6), " 1/4: ");
  EXPECT_EQ(testing::row_text(wide, 40).substr(0, 4), "Get:");
  EXPECT_EQ(dev.key_screens[2].height, 24);
  EXPECT_EQ(testing::row_text(dev.key_screens[2], 23).substr(0, 6), " 2/4: ");
  // Below 80 x 24: the run's screen, which the terminal shows with its
  // notice.
  EXPECT_EQ(dev.key_screens[4].width, 80);
  EXPECT_EQ(dev.key_screens[4].height, 25);
  EXPECT_EQ(testing::row_text(dev.key_screens[4], 24).substr(0, 6), " 3/4: ");
  EXPECT_EQ(con.screen.width, 80);
  EXPECT_EQ(con.screen.height, 25);
  EXPECT_EQ(testing::row_text(con.screen, 1), std::string(80, ' '));
}

// Leaving the review ends the run early as a failure does: a scratch file
// that cannot be removed is told of.
TEST_F(ReviewRun, LeavingTellsOfAScratchFileLeft) {
  testing::FaultyFiles files;
  files.fail = testing::FaultyFiles::kUnlink;
  files.only_path = "TEMP.$$$";
  files.err = EPERM;
  dev.keys = {27};
  const char* argv[] = {"VMSEL41b", "--review", "b.uls", "b.cfg"};
  EXPECT_EQ(vmsel::run(4, argv, con, files, scratch), 1);
  EXPECT_EQ(dev.err, "VMSEL41b: b.uls: review left; the listing is unchanged\nVMSEL41b: " + dir.path().string() +
                         "/TEMP.$$$: cannot remove the scratch file (Operation not permitted)\n");
  EXPECT_EQ(read_file("b.uls"), listing);
}

// Refused before anything is read: not even a missing rules file is
// looked for.
TEST_F(ReviewRun, RefusedWithoutAScreen) {
  dev.screen_shown = false;
  EXPECT_EQ(run({"--review", "b.uls", "missing.cfg"}), 1);
  EXPECT_EQ(dev.err, "VMSEL41b: --review needs a terminal that can show the screen\n");
  EXPECT_EQ(dev.out, "");
  EXPECT_TRUE(dev.events.empty());
  EXPECT_EQ(read_file("b.uls"), listing);
  EXPECT_EQ(names_in(dir.path()), "b.cfg b.uls");
}

TEST_F(ReviewRun, MissingListingHasNoReview) {
  EXPECT_EQ(run({"--review", "none.uls", "b.cfg"}), 0);
  EXPECT_NE(dev.pause_screen(), nullptr);
  EXPECT_EQ(std::count(dev.events.begin(), dev.events.end(), Ev{Ev::kGetch}), 0);
}

TEST_F(ReviewRun, FreshWithoutReview) {
  EXPECT_EQ(run({"--fresh", "b.uls", "b.cfg"}), 0);
  EXPECT_EQ(read_file("b.uls"), dos("*" + line("one").substr(1) + line("spam two") + "*" +
                                    line("three").substr(1) + " " + line("spam four").substr(1)));
}

TEST_F(ReviewRun, FreshWithReview) {
  dev.keys = {kKeyEnd};
  EXPECT_EQ(run({"--review", "--fresh", "b.uls", "b.cfg"}), 1);  // ends with no more keys: left
  const TextScreen& s = dev.key_screens.back();
  EXPECT_EQ(testing::row_text(s, 24).substr(0, 52), " 4/4: excluded: remark holds 'spam' at column 48, by");
  EXPECT_EQ(testing::row_text(s, 6)[0], ' ');
  EXPECT_EQ(testing::row_text(s, 25).substr(0, 12), "Get:    0 Kb");
  EXPECT_EQ(read_file("b.uls"), listing);
}

// Only the exact words are options: another word with a dash is refused
// before anything is read, and is a name only after "--".
TEST_F(ReviewRun, OtherDashedWordsAreRefusedUntilTheEndOfOptions) {
  EXPECT_EQ(run({"-R", "b.uls", "b.cfg"}), 1);
  EXPECT_EQ(dev.err, "VMSEL41b: unknown option '-R' (did you mean -r?)\n");
  EXPECT_TRUE(dev.events.empty()) << "no beep, no pause";
  EXPECT_EQ(read_file("b.uls"), listing);
  dev.err.clear();
  EXPECT_EQ(run({"--", "-R", "b.cfg"}), 0);
  EXPECT_EQ(dev.err, "VMSEL41b: -R: cannot open the listing (No such file or directory)\n");
  EXPECT_EQ(read_file("b.uls"), listing);
}

// Another hand on "TEMP.$$$" while the run waits: during the pause, or at
// a key of the review.
struct Meddling {
  const char* name;
  void (*meddle)();
};

void empty_it() { write_file("TEMP.$$$", ""); }
void append_to_it() {
  std::ofstream out("TEMP.$$$", std::ios::binary | std::ios::app);
  out << "JUNK\r\n";
}
// The same size, another byte, and its time of change put back.
void rewrite_it_as_it_was_dated() {
  struct stat st;
  ASSERT_EQ(::stat("TEMP.$$$", &st), 0);
  std::string bytes = read_file("TEMP.$$$");
  bytes[bytes.size() - 3] ^= 1;
  {
    std::fstream io("TEMP.$$$", std::ios::binary | std::ios::in | std::ios::out);
    io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, "TEMP.$$$", times, 0), 0);
}

class MeddlingDevice : public FakeDevice {
 public:
  void (*at_pause)() = nullptr;
  int at_key = -1;  // the key (counted from 0) before which meddle runs
  void (*meddle)() = nullptr;

  void delay(unsigned ms, const TextScreen& s) override {
    if (ms == 3000 && at_pause != nullptr) at_pause();
    FakeDevice::delay(ms, s);
  }
  int getch(const TextScreen& s) override {
    if (keys_read++ == at_key) meddle();
    return FakeDevice::getch(s);
  }

 private:
  int keys_read = 0;
};

class CopyChanged : public ReviewRun, public ::testing::WithParamInterface<Meddling> {
 protected:
  void expect_refused(int status, const MeddlingDevice& d) {
    EXPECT_EQ(status, 1);
    EXPECT_EQ(d.err, "VMSEL41b: " + dir.path().string() +
                         "/TEMP.$$$: changed by something else during the run; the listing is unchanged\n");
    EXPECT_EQ(read_file("b.uls"), listing);
    EXPECT_EQ(names_in(dir.path()), "b.cfg b.uls");
  }
};

// Where "TEMP.$$$" is on another file system than the listing, it is
// looked at before it is copied beside the listing.
TEST_P(CopyChanged, DuringThePauseOnTheSameFileSystemOrAnother) {
  for (bool across : {false, true}) {
    MeddlingDevice d;
    Console c(d);
    d.at_pause = GetParam().meddle;
    testing::FaultyFiles files;
    files.cross_device = across;
    const char* argv[] = {"VMSEL41b", "b.uls", "b.cfg"};
    expect_refused(vmsel::run(3, argv, c, files, scratch), d);
  }
}

TEST_P(CopyChanged, DuringTheReviewWithMarksOrWithout) {
  for (const std::deque<int>& keys : {std::deque<int>{' ', kKeyDown, ' ', '\r'}, std::deque<int>{'\r'}}) {
    MeddlingDevice d;
    Console c(d);
    d.keys = keys;
    d.at_key = static_cast<int>(keys.size()) - 1;
    d.meddle = GetParam().meddle;
    const char* argv[] = {"VMSEL41b", "--review", "b.uls", "b.cfg"};
    expect_refused(vmsel::run(4, argv, c, real_files(), scratch), d);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, CopyChanged,
                         ::testing::Values(Meddling{"Emptied", empty_it}, Meddling{"AppendedTo", append_to_it},
                                           Meddling{"RewrittenWithItsTimePutBack", rewrite_it_as_it_was_dated}),
                         [](const ::testing::TestParamInfo<Meddling>& p) { return std::string(p.param.name); });

// A rule made in the review: the rules file takes it first, then the
// listing is written; what fails leaves a file old and whole, and says
// which.
class RulesRun : public ReviewRun {
 protected:
  const std::string rules_before = dos("R>spam\n");
  const std::string rules_after = dos("R>spam\nF>PA3XYZ\n");
  // On the first line: exclude its sender, write, yes.
  const std::deque<int> keys = {'-', 'f', '\r', 'y'};
};

TEST_F(RulesRun, SummarySaysHowManyRulesWereAdded) {
  dev.keys = keys;
  EXPECT_EQ(run({"--summary", "--review", "b.uls", "b.cfg"}), 0);
  EXPECT_EQ(dev.err, "");
  EXPECT_EQ(read_file("b.cfg"), rules_after);
  EXPECT_EQ(dev.out, "b.uls: 2 of 4 messages selected, Get 0 Kb (200 bytes) of 0 Kb counted; 1 rule added to b.cfg\n");
  EXPECT_EQ(names_in(dir.path()), "b.cfg b.uls");
}

// The listing is passed again with the new rule into a new copy; the
// changes by hand land on it, each on its line's column 1.
TEST_F(RulesRun, TheChangesByHandLandOnTheCopyTheNewRulesMake) {
  dev.keys = {kKeyDown, ' ', kKeyUp, '-', 'f', '\r', 'y'};
  EXPECT_EQ(run({"--review", "b.uls", "b.cfg"}), 0);
  EXPECT_EQ(dev.err, "");
  EXPECT_EQ(read_file("b.cfg"), rules_after);
  EXPECT_EQ(read_file("b.uls"), dos(line("one") + "*" + line("spam two").substr(1) + line("three", '*') +
                                    line("spam four", '*')));
  EXPECT_EQ(names_in(dir.path()), "b.cfg b.uls");
}

TEST_F(RulesRun, WithFreshTheListingIsWhatAFreshRunWithTheNewRulesWrites) {
  dev.keys = keys;
  EXPECT_EQ(run({"--fresh", "--review", "b.uls", "b.cfg"}), 0);
  const std::string reviewed = read_file("b.uls");
  write_file("b.uls", listing);
  FakeDevice plain;
  Console c(plain);
  const char* argv[] = {"VMSEL41b", "--fresh", "b.uls", "b.cfg"};
  EXPECT_EQ(vmsel::run(4, argv, c, real_files(), scratch), 0);
  EXPECT_EQ(reviewed, read_file("b.uls"));
  EXPECT_EQ(reviewed, dos(line("one") + line("spam two") + line("three") + line("spam four")));
}

// Passed again from its start, the listing keeps its byte-order mark and
// what a Ctrl-Z ends is dropped, as in the first pass.
TEST_F(RulesRun, PassedAgainAsThePassTakesAMarkAndACtrlZ) {
  const std::string bom = "\xEF\xBB\xBF";
  write_file("b.uls", bom + listing + "\x1a" + "after");
  dev.keys = {kKeyDown, ' ', kKeyUp, '-', 'f', '\r', 'y'};
  EXPECT_EQ(run({"--review", "b.uls", "b.cfg"}), 0);
  EXPECT_EQ(read_file("b.uls"), bom + dos(line("one") + "*" + line("spam two").substr(1) + line("three", '*') +
                                          line("spam four", '*')));
}

// A rule made and taken back leaves the changes by hand counted as
// without it.
TEST_F(RulesRun, ARuleTakenBackLeavesTheSumsAsWithoutIt) {
  const std::string four = dos(line("one") + line("spam two") + line("three") + line("four"));
  const auto summary_after = [&](std::deque<int> keys) {
    write_file("b.uls", four);
    FakeDevice d;
    Console c(d);
    d.keys = std::move(keys);
    const char* argv[] = {"VMSEL41b", "--summary", "--review", "b.uls", "b.cfg"};
    EXPECT_EQ(vmsel::run(5, argv, c, real_files(), scratch), 0);
    EXPECT_EQ(d.err, "");
    return std::make_pair(d.out, read_file("b.uls"));
  };
  const auto plain = summary_after({kKeyDown, ' ', kKeyUp, ' ', '\r'});
  EXPECT_EQ(plain.first, "b.uls: 3 of 4 messages selected, Get 0 Kb (300 bytes) of 0 Kb counted\n");
  EXPECT_EQ(summary_after({kKeyDown, ' ', kKeyUp, ' ', '-', 'f', 'u', '\r'}), plain);
  EXPECT_EQ(read_file("b.cfg"), rules_before);
}

// The notice numbers the new line as the rules file will hold it: after
// its last line, one without a line feed too, and before a Ctrl-Z.
TEST_F(RulesRun, TheNoticeNumbersTheLineAsTheFileWillHoldIt) {
  write_file("b.cfg", "\xEF\xBB\xBF; mine\r\nR>spam\x1a; after");
  dev.keys = keys;
  EXPECT_EQ(run({"--review", "b.uls", "b.cfg"}), 0);
  ASSERT_GE(dev.key_screens.size(), 3u);
  EXPECT_EQ(testing::row_text(dev.key_screens[2], 23).substr(0, 32), " added F>PA3XYZ (b.cfg line 3): ");
  EXPECT_EQ(read_file("b.cfg"), "\xEF\xBB\xBF; mine\r\nR>spam\r\nF>PA3XYZ\r\n\x1a; after");
}

void append_to_the_rules() {
  std::ofstream out("b.cfg", std::ios::binary | std::ios::app);
  out << "T>ALL\r\n";
}

TEST_F(RulesRun, ARulesFileChangedDuringTheReviewTakesNothing) {
  MeddlingDevice d;
  Console c(d);
  d.keys = keys;
  d.at_key = 3;  // before the y
  d.meddle = append_to_the_rules;
  const char* argv[] = {"VMSEL41b", "--review", "b.uls", "b.cfg"};
  EXPECT_EQ(vmsel::run(4, argv, c, real_files(), scratch), 1);
  EXPECT_EQ(d.err.substr(0, 40), "VMSEL41b: b.cfg: cannot add the new rule");
  EXPECT_NE(d.err.find("; neither file was changed\n"), std::string::npos) << d.err;
  EXPECT_EQ(read_file("b.cfg"), rules_before + "T>ALL\r\n");
  EXPECT_EQ(read_file("b.uls"), listing);
  EXPECT_EQ(names_in(dir.path()), "b.cfg b.uls");
}

TEST_F(RulesRun, AListingChangedDuringTheReviewWritesNeither) {
  MeddlingDevice d;
  Console c(d);
  d.keys = keys;
  d.at_key = 3;
  d.meddle = [] {
    std::ofstream out("b.uls", std::ios::binary | std::ios::app);
    out << "more\r\n";
  };
  const char* argv[] = {"VMSEL41b", "--review", "b.uls", "b.cfg"};
  EXPECT_EQ(vmsel::run(4, argv, c, real_files(), scratch), 1);
  EXPECT_EQ(read_file("b.cfg"), rules_before);
  EXPECT_EQ(read_file("b.uls"), listing + "more\r\n");
  EXPECT_EQ(names_in(dir.path()), "b.cfg b.uls");
}

TEST_F(RulesRun, AListingThatCannotBeReplacedAfterTheRulesIsSaid) {
  testing::FaultyFiles files;
  files.fail = testing::FaultyFiles::kRename;
  files.only_path = "TEMP.$$$";
  FakeDevice d;
  Console c(d);
  d.keys = keys;
  const char* argv[] = {"VMSEL41b", "--review", "b.uls", "b.cfg"};
  EXPECT_EQ(vmsel::run(4, argv, c, files, scratch), 1);
  EXPECT_EQ(d.err,
            "VMSEL41b: b.uls: cannot replace the listing (No space left on device); it is unchanged\n"
            "VMSEL41b: b.cfg: holds the new rules; the listing is unchanged\n");
  EXPECT_EQ(read_file("b.cfg"), rules_after);
  EXPECT_EQ(read_file("b.uls"), listing);
  EXPECT_EQ(names_in(dir.path()), "b.cfg b.uls");
}

}  // namespace
}  // namespace vmsel
