#include "listing/pass/pass.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>

#include "common/ascii.h"
#include "listing/files/replace.h"
#include "run/run.h"
#include "screen/list_window.h"
#include "support/fake_device.h"
#include "support/screen_picture.h"
#include "support/listing_line.h"
#include "support/memory_files.h"
#include "support/pass_test_base.h"
#include "support/temp_dir.h"
#include "support/window_cursor.h"

namespace vmsel {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFiles;
using testing::LineFields;
using testing::make_line;
using testing::rules_from;
using testing::names_in;
using testing::read_file;
using testing::write_file;

using testing::dos;

std::string padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

class ListingPass : public testing::PassTestBase {
 protected:
  FaultyFiles files;

  Outcome last;

  // Runs the pass and the replacement as a run does; 1 when they failed
  // (and the scratch files are gone), else 0.
  int run(const std::string& name, const Rules& rules) {
    RunFiles rf(files, scratch, name);
    last = listing_pass(rf, rules, list, tally);
    if (!last.failed() && last.kind != Outcome::kListingMissing) last = replace_listing(rf);
    if (!last.failed()) return 0;
    scratch.remove_all(files);
    return 1;
  }

  // The whole run on the listing with an empty rules file.
  int whole_run(const std::string& name) {
    if (!fs::exists("r.cfg")) write_file("r.cfg", ">PERSONAL 0\r\n");
    const char* args[] = {"VMSEL41b", name.c_str(), "r.cfg"};
    return vmsel::run(3, args, con, files, scratch);
  }
};

TEST_F(ListingPass, MarksSelectedLinesAndTallies) {
  LineFields f;
  const std::string selected = make_line(f);
  f.mark = 'R';
  f.size = "  300";
  const std::string rline = make_line(f);
  f.mark = ' ';
  f.to = "SMITH";
  f.size = " 5000";
  const std::string excluded = make_line(f);
  const std::string short_line = "short line\n";
  f.to = "ALL";
  f.mark = '*';
  f.size = "   20";
  const std::string marked = make_line(f);
  write_file("board.uls", dos(selected + rline + excluded + short_line + marked));

  ASSERT_EQ(run("board.uls", rules_from({"T>SMITH"})), 0);
  std::string want = "*" + selected.substr(1) + rline + excluded + short_line + marked;
  EXPECT_EQ(read_file("board.uls"), dos(want));
  EXPECT_EQ(last.kind, Outcome::kDone);
  EXPECT_EQ(tally.getBYTES, 120u);
  EXPECT_EQ(tally.totBYTES, 420u);
  EXPECT_EQ(names_in(dir.path()), "board.uls");
}

TEST_F(ListingPass, EachLineShownInItsCategoryColours) {
  LineFields f;
  std::string lines = make_line(f);  // selected: blue on light gray
  f.mark = 'R';
  lines += make_line(f);  // black
  f.mark = ' ';
  f.flag = 'P';
  lines += make_line(f);  // red
  lines += "tiny\n";      // white
  write_file("b.uls", dos(lines));
  window(con, 1, 3, 80, 22);
  ASSERT_EQ(run("b.uls", Rules{}), 0);
  // The last line shown stands one row above the blank bottom row.
  const TextScreen& s = con.screen;
  EXPECT_EQ(s.at(1, 18).ch, '*');
  EXPECT_EQ(s.at(1, 18).attr, 0x71);
  EXPECT_EQ(s.at(1, 19).ch, 'R');
  EXPECT_EQ(s.at(1, 19).attr, 0x70);
  EXPECT_EQ(s.at(5, 20).attr, 0x74);
  EXPECT_EQ(s.at(1, 21).ch, 't');
  EXPECT_EQ(s.at(1, 21).attr, 0x7F);
  EXPECT_EQ(s.at(1, 22).ch, ' ');
  EXPECT_EQ(testing::cursor_x(s), 1);
  EXPECT_EQ(testing::cursor_y(s), 20);
}

// A budget of 3 Kb (3072 bytes), filled in listing order, first fit.
TEST_F(ListingPass, BudgetFilledInListingOrderFirstFit) {
  auto line = [](char mark, const char* size, const char* from) {
    LineFields f;
    f.mark = mark;
    f.size = size;
    f.from = from;
    return make_line(f);
  };
  const std::string lines[] = {
      line('*', " 1000", "XX0AAA"),  // marked: counts, 1000
      line(' ', " 1500", "XX0BBB"),  // fits: 2500
      line(' ', " 9000", "XX0CCC"),  // over the size limit
      line(' ', "  600", "XX0DDD"),  // would take Get to 3100: excluded
      line(' ', " 5000", "XX0SAT"),  // kept: counts, 7500, past the budget
      line(' ', "  572", "XX0EEE"),  // past already: excluded
      line('R', "  300", "XX0FFF"),  // an R-line, as ever
      line(' ', "  100", "SPAMMR"),  // excluded by its FROM entry
  };
  std::string listing;
  for (const std::string& l : lines) listing += l;
  write_file("b.uls", dos(listing));
  const Rules rules = rules_from({"F>SPAMMR", "+F>XX0SAT", ">MAXSIZE 8000", ">MAXGET 3"});
  ASSERT_EQ(run("b.uls", rules), 0);
  std::string want = lines[0] + "*" + lines[1].substr(1) + lines[2] + lines[3] + "*" + lines[4].substr(1) + lines[5] +
                     lines[6] + lines[7];
  EXPECT_EQ(read_file("b.uls"), dos(want));
  EXPECT_EQ(tally.getBYTES, 7500u);
  EXPECT_EQ(tally.totBYTES, 7800u);

  // Without the kept line the small ones fit; the big one stays out.
  write_file("b.uls", dos(lines[1] + lines[3] + lines[5] + lines[2]));
  tally = {};
  ASSERT_EQ(run("b.uls", rules_from({">MAXSIZE 8000", ">MAXGET 3"})), 0);
  EXPECT_EQ(read_file("b.uls"), dos("*" + lines[1].substr(1) + "*" + lines[3].substr(1) + "*" + lines[5].substr(1) +
                                    lines[2]));
  EXPECT_EQ(tally.getBYTES, 2672u);
}

TEST_F(ListingPass, SecondRunSelectsOnlyWhatIsLeftOfTheBudget) {
  LineFields f;
  std::string listing;
  for (const char* size : {" 1024", " 1024", " 1024", "  512", "  512"}) {
    f.size = size;
    listing += make_line(f);
  }
  write_file("b.uls", dos(listing));
  ASSERT_EQ(run("b.uls", rules_from({">MAXGET 2"})), 0);
  EXPECT_EQ(tally.getBYTES, 2048u);
  const std::string after = read_file("b.uls");
  tally = {};
  ASSERT_EQ(run("b.uls", rules_from({">MAXGET 2"})), 0);
  EXPECT_EQ(read_file("b.uls"), after);
  EXPECT_EQ(tally.getBYTES, 2048u);
  tally = {};
  ASSERT_EQ(run("b.uls", rules_from({">MAXGET 3"})), 0);
  EXPECT_EQ(tally.getBYTES, 3072u);
  const std::string third = read_file("b.uls");
  EXPECT_EQ(std::count(third.begin(), third.end(), '*'), 3);
}

TEST_F(ListingPass, BudgetExcludedLinesShownAsExcludedLines) {
  LineFields f;
  std::string lines = make_line(f);  // selected
  f.size = "60001";
  lines += make_line(f);  // over the size limit
  f.size = " 1000";
  lines += make_line(f);  // past a budget of 1 Kb
  write_file("b.uls", dos(lines));
  window(con, 1, 3, 80, 22);
  ASSERT_EQ(run("b.uls", rules_from({">MAXSIZE 60000", ">MAXGET -1", ">MAXGET 0099999999999999999999",
                                     ">MAXGET 0"})),
            0);
  EXPECT_EQ(tally.getBYTES, 1100u);
  tally = {};
  write_file("b.uls", dos(lines));
  ASSERT_EQ(run("b.uls", rules_from({">MAXSIZE 60000", ">MAXGET 0"})), 0);
  const TextScreen& s = con.screen;
  // Each run's three lines end one row above the blank bottom row.
  EXPECT_EQ(s.at(1, 19).ch, '*');
  EXPECT_EQ(s.at(5, 19).attr, 0x71);
  EXPECT_EQ(s.at(1, 20).ch, ' ');
  EXPECT_EQ(s.at(5, 20).attr, 0x74);
  EXPECT_EQ(s.at(5, 21).attr, 0x71);
  tally = {};
  write_file("b.uls", dos(lines));
  ASSERT_EQ(run("b.uls", rules_from({">MAXGET 1"})), 0);
  EXPECT_EQ(s.at(5, 19).attr, 0x71);
  EXPECT_EQ(s.at(5, 20).attr, 0x74);
  EXPECT_EQ(s.at(5, 21).attr, 0x74);
  EXPECT_EQ(tally.getBYTES, 100u);
  EXPECT_EQ(tally.totBYTES, 100u);
  EXPECT_EQ(read_file("b.uls"), dos("*" + lines.substr(1)));
}

TEST_F(ListingPass, BytesAndLineEndsAreKept) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"crlf endings", dos(make_line({})), dos("*" + make_line({}).substr(1))},
      {"bare lf becomes crlf", make_line({}), dos("*" + make_line({}).substr(1))},
      {"last line without lf", dos(make_line({})) + make_line({}).substr(0, 50),
       dos("*" + make_line({}).substr(1)) + "*" + make_line({}).substr(1, 49)},
      {"ctrl-z ends the listing", dos(make_line({})) + "\x1A" + dos(make_line({})),
       dos("*" + make_line({}).substr(1))},
      {"empty listing", "", ""},
      {"odd bytes kept", dos("    1\t\xE9\xFF\x01\x7F " + std::string(40, '\x80') + "\n"),
       dos("*   1\t\xE9\xFF\x01\x7F " + std::string(40, '\x80') + "\n")},
      {"line of 1000 characters is one line", dos(make_line({.rem = std::string(953, 'x')})),
       dos("*" + make_line({.rem = std::string(953, 'x')}).substr(1))},
  };
  for (const Case& c : cases) {
    write_file("l.uls", c.in);
    tally = {};
    ASSERT_EQ(run("l.uls", Rules{}), 0) << c.name;
    EXPECT_EQ(read_file("l.uls"), c.out) << c.name;
  }
}

TEST_F(ListingPass, LowerCaseNameIsOpenedAsTyped) {
  write_file("myboard.uls", dos(make_line({})));
  ASSERT_EQ(run("myboard.uls", Rules{}), 0);
  EXPECT_EQ(names_in(dir.path()), "myboard.uls");
  EXPECT_EQ(read_file("myboard.uls")[0], '*');
}

TEST_F(ListingPass, MarkedLinesAreCountedAgain) {
  write_file("l.uls", dos(make_line({})));
  ASSERT_EQ(run("l.uls", Rules{}), 0);
  tally = {};
  ASSERT_EQ(run("l.uls", Rules{}), 0);
  EXPECT_EQ(tally.getBYTES, 100u);
  EXPECT_EQ(tally.totBYTES, 100u);
}

TEST_F(ListingPass, NegativeSizeCountsNothing) {
  LineFields f;
  f.size = "   -5";
  write_file("l.uls", make_line(f) + make_line({}));
  ASSERT_EQ(run("l.uls", Rules{}), 0);
  EXPECT_EQ(tally.getBYTES, 100u);
  EXPECT_EQ(tally.totBYTES, 100u);
}

TEST_F(ListingPass, MissingListingChangesNothing) {
  ASSERT_EQ(run("absent.uls", Rules{}), 0);
  EXPECT_EQ(last.kind, Outcome::kListingMissing);
  EXPECT_EQ(tally.getBYTES + tally.totBYTES, 0u);
  EXPECT_EQ(names_in(dir.path()), "");
}

TEST_F(ListingPass, DirectoryAsListingCountsAsMissing) {
  fs::create_directory("dir.uls");
  ASSERT_EQ(run("dir.uls", Rules{}), 0);
  EXPECT_EQ(last.kind, Outcome::kListingMissing);
  EXPECT_EQ(names_in(dir.path()), "dir.uls");
}

// Only a name that leads to nothing is the listing not found, a success;
// any other failure to open it is an error of the run.
TEST_F(ListingPass, ListingNotFoundOnlyWhereItsNameLeadsNowhere) {
  const std::string kReadError = "VMSEL41b: l.uls: cannot read the listing (";
  struct Case {
    int err;
    int status;
    std::string line;
  } cases[] = {
      {ENOENT, 0, "VMSEL41b: l.uls: cannot open the listing (No such file or directory)\n"},
      {ENOTDIR, 0, "VMSEL41b: l.uls: cannot open the listing (Not a directory)\n"},
      {ENAMETOOLONG, 0, "VMSEL41b: l.uls: cannot open the listing (File name too long)\n"},
      {EMFILE, 1, kReadError + "Too many open files); it is unchanged\n"},
      {EACCES, 1, kReadError + "Permission denied); it is unchanged\n"},
      {ELOOP, 1, kReadError + "Too many levels of symbolic links); it is unchanged\n"},
      {EIO, 1, kReadError + "Input/output error); it is unchanged\n"},
  };
  const std::string original = dos(make_line({}));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.err));
    write_file("l.uls", original);
    dev.err.clear();
    files.fail = FaultyFiles::kOpen;
    files.only_path = "l.uls";
    files.err = c.err;
    files.calls = 0;
    EXPECT_EQ(whole_run("l.uls"), c.status);
    EXPECT_EQ(dev.err, c.line);
    EXPECT_EQ(read_file("l.uls"), original);
    EXPECT_EQ(names_in(dir.path()), "l.uls r.cfg");
  }
}

// A directory that takes no name away, as an append-only one: the copy
// cannot be put in place nor removed, and the run says so, with the name.
class NothingLeavesTheDirectory : public FaultyFiles {
 public:
  int rename(int, const char* from, int, const char*, Rename) override {
    errno = cross_device && std::string_view(from) == "TEMP.$$$" ? EXDEV : EPERM;
    return -1;
  }
  int unlink_at(int, const char*) override {
    errno = EPERM;
    return -1;
  }
};

TEST_F(ListingPass, ScratchFileThatCannotBeRemovedIsToldOf) {
  const std::string original = dos(make_line({}));
  for (bool cross_device : {false, true}) {
    SCOPED_TRACE(cross_device ? "across file systems" : "renamed in place");
    testing::TempDir here;
    write_file("l.uls", original);
    write_file("r.cfg", ">PERSONAL 0\r\n");
    NothingLeavesTheDirectory ops;
    ops.cross_device = cross_device;
    const char* args[] = {"VMSEL41b", "l.uls", "r.cfg"};
    dev.err.clear();
    EXPECT_EQ(vmsel::run(3, args, con, ops, scratch), 1);
    std::string want = "VMSEL41b: l.uls: cannot replace the listing (Operation not permitted); it is unchanged\n"
                       "VMSEL41b: " + fs::canonical(here.path()).string() +
                       "/TEMP.$$$: cannot remove the scratch file (Operation not permitted)\n";
    std::string names = "TEMP.$$$ l.uls r.cfg";
    if (cross_device) {
      const std::string copy = ".VMSEL41b-" + std::to_string(::getpid()) + "-0";
      want += "VMSEL41b: " + here.path().string() + "/" + copy + ": cannot remove the scratch file (Operation not permitted)\n";
      names = copy + " " + names;
    }
    EXPECT_EQ(dev.err, want);
    EXPECT_EQ(read_file("l.uls"), original);
    EXPECT_EQ(names_in(here.path()), names);
  }
}

TEST_F(ListingPass, ListingInAnotherDirectoryAndSymlinkTarget) {
  fs::create_directory("boards");
  write_file("boards/real.uls", dos(make_line({})));
  fs::create_symlink("boards/real.uls", "link.uls");
  ASSERT_EQ(run("link.uls", Rules{}), 0);
  EXPECT_TRUE(fs::is_symlink("link.uls"));
  EXPECT_EQ(read_file("boards/real.uls")[0], '*');
  EXPECT_EQ(names_in("boards"), "real.uls");
  EXPECT_EQ(names_in(dir.path()), "boards link.uls");
}

TEST_F(ListingPass, PermissionBitsAreKept) {
  write_file("l.uls", dos(make_line({})));
  fs::permissions("l.uls", fs::perms(0640));
  ASSERT_EQ(run("l.uls", Rules{}), 0);
  EXPECT_EQ(fs::status("l.uls").permissions(), fs::perms(0640));
}

TEST_F(ListingPass, ExistingTempFileGivesWayWithoutWritingThroughItsLinks) {
  write_file("other", std::string(5000, 'g'));
  fs::create_hard_link("other", "TEMP.$$$");
  write_file("l.uls", dos(make_line({})));
  ASSERT_EQ(run("l.uls", Rules{}), 0);
  EXPECT_EQ(read_file("l.uls"), dos("*" + make_line({}).substr(1)));
  EXPECT_EQ(read_file("other"), std::string(5000, 'g'));
  EXPECT_EQ(names_in(dir.path()), "l.uls other");
}

TEST_F(ListingPass, CopiedBesideTheListingAcrossFileSystems) {
  files.cross_device = true;
  write_file("l.uls", dos(make_line({})));
  fs::permissions("l.uls", fs::perms(0604));
  ASSERT_EQ(run("l.uls", Rules{}), 0);
  EXPECT_EQ(read_file("l.uls"), dos("*" + make_line({}).substr(1)));
  EXPECT_EQ(fs::status("l.uls").permissions(), fs::perms(0604));
  EXPECT_EQ(names_in(dir.path()), "l.uls");
}

// A "listing" in which more lines read as rules keys than look like
// messages is refused as a listing that cannot be written: the run ends
// with status 1, both files as they were, nothing left. One such line
// among messages is an ordinary line.
TEST_F(ListingPass, ListingThatHoldsRulesIsRefused) {
  const std::string message = make_line({});
  for (const std::string rules_line :
       {"T>KEPS", "a>oosten", ">PERSONAL 1", ">postst 5 11", "+F>XX0SAT", "+r>amsat news", ">MAXGET 500"}) {
    for (const std::string& original :
         {dos("; my rules\n" + rules_line + "\n"), dos(rules_line + "\n" + message + rules_line + "\n")}) {
      write_file("x.cfg", original);
      write_file("r.cfg", "T>ALL\r\n");
      testing::FakeDevice d;
      Console c(d);
      const char* args[] = {"VMSEL41b", "x.cfg", "r.cfg"};
      EXPECT_EQ(vmsel::run(3, args, c, files, scratch), 1) << rules_line;
      EXPECT_EQ(read_file("x.cfg"), original) << rules_line;
      EXPECT_EQ(read_file("r.cfg"), "T>ALL\r\n");
      EXPECT_EQ(names_in(dir.path()), "r.cfg x.cfg") << rules_line;
      EXPECT_EQ(testing::row_bytes(c.screen, 25), padded("*** Error: Can't write ULS-file 'X.CFG'.")) << rules_line;
      EXPECT_EQ(d.err,
                "VMSEL41b: x.cfg holds rules, not messages: are the two arguments swapped? (nothing was changed)\n");
    }
  }
}

// A file with NUL bytes, or with lines to mark and none that looks like a
// message, ends the run as a listing that cannot be written.
TEST_F(ListingPass, FileThatLooksLikeNoListingIsRefused) {
  struct Case {
    std::string file, reason;
  } cases[] = {
      {dos(make_line({})) + std::string("\x7F" "ELF\0\0\x02", 7), "it holds NUL bytes"},
      {"Dear Jan,\r\n\r\nThanks for the plans of last week.\r\n",
       "no line has a message number at column 5 or a size at column 14: is it a listing, and are the >POSTST "
       "columns right?"},
  };
  for (const Case& c : cases) {
    write_file("x.uls", c.file);
    write_file("r.cfg", ">PERSONAL 0\r\n");
    testing::FakeDevice d;
    Console con2(d);
    const char* args[] = {"VMSEL41b", "x.uls", "r.cfg"};
    EXPECT_EQ(vmsel::run(3, args, con2, files, scratch), 1) << c.reason;
    EXPECT_EQ(read_file("x.uls"), c.file);
    EXPECT_EQ(names_in(dir.path()), "r.cfg x.uls");
    EXPECT_EQ(testing::row_bytes(con2.screen, 25), padded("*** Error: Can't write ULS-file 'X.ULS'.")) << c.reason;
    EXPECT_EQ(d.err, "VMSEL41b: x.uls: does not look like a listing (" + c.reason + "); nothing was changed\n");
  }
}

TEST_F(ListingPass, KeyLikeLineAmongMessagesIsAnOrdinaryLine) {
  const std::string message = make_line({});
  const std::string marked = "*" + message.substr(1);
  const std::string header = ">Poststelle DB0XYZ listing of today\n";
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"a captured prompt", dos(message + "A>\n" + message), dos(marked + "A>\n" + marked)},
      {"a header", dos(header + message), dos("*" + header.substr(1) + marked)},
      {"as many keys as messages", dos("F>\n" + message + "R>\n" + message), dos("F>\n" + marked + "R>\n" + marked)},
  };
  for (const Case& c : cases) {
    write_file("l.uls", c.in);
    tally = {};
    EXPECT_EQ(run("l.uls", Rules{}), 0) << c.name;
    EXPECT_EQ(read_file("l.uls"), c.out) << c.name;
  }
}

class TempFileCannotBeCreated : public ListingPass {
 protected:
  void expect_error(const std::string& reason, const std::string& what_to_do = "") {
    const std::string original = dos(make_line({}));
    write_file("l.uls", original);
    write_file("r.cfg", ">PERSONAL 0\r\n");
    const std::string before = names_in(dir.path());
    EXPECT_EQ(whole_run("l.uls"), 1);
    EXPECT_EQ(read_file("l.uls"), original);
    EXPECT_EQ(names_in(dir.path()), before);
    EXPECT_EQ(testing::row_bytes(con.screen, 25), padded("*** Error: Can't create TEMP-file 'TEMP.$$$'."));
    EXPECT_EQ(dev.err, "VMSEL41b: " + fs::canonical(dir.path()).string() + "/TEMP.$$$: cannot create the scratch file (" +
                           reason + "); the listing is unchanged" + what_to_do + "\n");
    EXPECT_EQ(testing::row_bytes(con.screen, 23), padded("Press any key to end the run."));
    EXPECT_TRUE(con.screen.cursor_visible);
    EXPECT_EQ(dev.out, "\r\n");
  }
};

// Whatever stands under the scratch file's name but a regular file is left
// as it is, and what a link leads to is not touched.
struct NameTaken {
  const char* name;
  void (*make)();
  void (*still_there)();
};

class TempNameTaken : public TempFileCannotBeCreated, public ::testing::WithParamInterface<NameTaken> {};

TEST_P(TempNameTaken, RunEndsWithTheNameAsItWas) {
  GetParam().make();
  expect_error("a file of that name is not a regular file");
  GetParam().still_there();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TempNameTaken,
    ::testing::Values(
        NameTaken{"Directory", [] { fs::create_directory("TEMP.$$$"); },
                  [] { EXPECT_TRUE(fs::is_directory("TEMP.$$$")); }},
        NameTaken{"SymbolicLink",
                  [] {
                    write_file("victim", "keep me");
                    fs::create_symlink("victim", "TEMP.$$$");
                  },
                  [] {
                    EXPECT_EQ(read_file("victim"), "keep me");
                    EXPECT_TRUE(fs::is_symlink("TEMP.$$$"));
                  }},
        NameTaken{"DanglingSymbolicLink", [] { fs::create_symlink("nowhere", "TEMP.$$$"); },
                  [] {
                    EXPECT_FALSE(fs::exists("nowhere"));
                    EXPECT_TRUE(fs::is_symlink("TEMP.$$$"));
                  }},
        NameTaken{"Fifo", [] { ASSERT_EQ(mkfifo("TEMP.$$$", 0600), 0); },
                  [] { EXPECT_TRUE(fs::is_fifo("TEMP.$$$")); }}),
    [](const ::testing::TestParamInfo<NameTaken>& info) { return std::string(info.param.name); });

TEST_F(TempFileCannotBeCreated, TheListingItself) {
  const std::string original = dos(make_line({}));
  write_file("TEMP.$$$", original);
  EXPECT_EQ(run("TEMP.$$$", Rules{}), 1);
  EXPECT_EQ(read_file("TEMP.$$$"), original);
  fs::create_hard_link("TEMP.$$$", "hard.uls");
  EXPECT_EQ(run("hard.uls", Rules{}), 1);
  EXPECT_EQ(read_file("hard.uls"), original);
}

TEST_F(TempFileCannotBeCreated, ExistingOneCannotBeRemoved) {
  write_file("TEMP.$$$", "old");
  files.fail = FaultyFiles::kUnlink;
  files.err = EACCES;
  expect_error("Permission denied", "; run it from a directory you can write to");
  EXPECT_EQ(read_file("TEMP.$$$"), "old");
}

// Where unnamed files cannot be named, "TEMP.$$$" is made under its name
// and then locked; a lock refused for another reason than another run's
// (no locks on a network file system) leaves nothing, or says what it left.
TEST_F(TempFileCannotBeCreated, LockRefusedForWantOfLocks) {
  files.no_proc = true;
  files.fail = FaultyFiles::kLock;
  files.nth = 2;  // the listing's is the first
  files.err = ENOLCK;
  expect_error("No locks available");
  EXPECT_TRUE(files.fired);
}

class NoLocksAndNoRemoval : public FaultyFiles {
 public:
  int lock(int fd) override {
    if (++locks_ < 2) return FaultyFiles::lock(fd);
    errno = ENOLCK;
    return -1;
  }
  int unlink_at(int, const char*) override {
    errno = EPERM;
    return -1;
  }

 private:
  int locks_ = 0;
};

TEST_F(TempFileCannotBeCreated, LockRefusedAndTheFileCannotBeRemoved) {
  write_file("l.uls", dos(make_line({})));
  write_file("r.cfg", ">PERSONAL 0\r\n");
  NoLocksAndNoRemoval ops;
  ops.no_proc = true;
  const char* args[] = {"VMSEL41b", "l.uls", "r.cfg"};
  EXPECT_EQ(vmsel::run(3, args, con, ops, scratch), 1);
  const std::string temp = fs::canonical(dir.path()).string() + "/TEMP.$$$";
  EXPECT_EQ(dev.err, "VMSEL41b: " + temp + ": cannot create the scratch file (No locks available); the listing is unchanged\n"
                     "VMSEL41b: " + temp + ": cannot remove the scratch file (Operation not permitted)\n");
  EXPECT_EQ(read_file("TEMP.$$$"), "");
}

TEST_F(TempFileCannotBeCreated, OpenFails) {
  files.fail = FaultyFiles::kOpen;
  files.only_path = ".";  // the unnamed file made in the current directory,
  files.nth = 2;          // after the listing's directory is held
  files.err = EACCES;
  expect_error("Permission denied", "; run it from a directory you can write to");
}

TEST_F(ListingPass, ReplacementIntoAPathThatIsNoDirectory) {
  // The listing's directory vanishes between the pass and the replacement.
  fs::create_directory("sub");
  write_file("sub/l.uls", dos(make_line({})));
  RunFiles rf(files, scratch, "sub/l.uls");
  ASSERT_FALSE(listing_pass(rf, Rules{}, list, tally).failed());
  fs::remove_all("sub");
  write_file("sub", "not a directory");
  EXPECT_EQ(replace_listing(rf).kind, Outcome::kListingUnwritable);
  scratch.remove_all(files);
  EXPECT_EQ(names_in(dir.path()), "sub");
  EXPECT_EQ(read_file("sub"), "not a directory");
}

}  // namespace
}  // namespace vmsel
