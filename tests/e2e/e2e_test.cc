#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e/process.h"
#include "support/temp_dir.h"

namespace vmsel::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory to run the binary in (its outputs are
// kept beside it).
class EndToEnd : public ::testing::Test {
 protected:
  ScratchDir scratch{"vmsel-e2e"};
  fs::path root = scratch.path();
  fs::path work = scratch.sub("work");
  // A fresh directory beside work, for runs that go in parallel.
  fs::path sub(const std::string& name) { return scratch.sub(name); }

  // A listing as given and as the run leaves it, with what the run tells
  // standard error; every run ends with status 0 and nothing else beside
  // the listing and the rules.
  struct Rewrite {
    const char* name;
    std::string in, out;
    std::string err = "";
    const char* file = "b.uls";  // as typed on the command line
  };
  // Runs each case in a directory of its own, all at once, under rules.
  void expect_rewritten(const std::string& prefix, const std::vector<Rewrite>& cases,
                        const std::string& rules = "T>SYSOP\r\n") {
    std::vector<Proc> procs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const fs::path d = sub(prefix + std::to_string(i));
      write_file(d / cases[i].file, cases[i].in);
      write_file(d / "r.cfg", rules);
      procs.push_back(make_proc(d.string(), {cases[i].file, "r.cfg"}));
    }
    for (Proc& p : procs) start(p);
    for (std::size_t i = 0; i < procs.size(); ++i) {
      finish(procs[i]);
      const Rewrite& c = cases[i];
      EXPECT_EQ(procs[i].status, 0) << c.name;
      EXPECT_EQ(procs[i].err, c.err) << c.name;
      EXPECT_EQ(read_file(fs::path(procs[i].dir) / c.file), c.out) << c.name;
      EXPECT_EQ(names_in(procs[i].dir), std::string(c.file) + " r.cfg") << c.name;
    }
  }
};

const char kUsage[] =
    "\r\nVeldmar Mail-Selector V1.41b (C) 1996 Veldmar Soft\r\n"
    "~~~~~~~ Postbus 4141, 0000 XX Nergenshuizen, tel. 0999-414141\r\n"
    "\r\nUsage  : VMSEL41b <Input File> <Config File>"
    "\r\nExample: VMSEL41b C:\\VELDMAR\\DO1ZOV.ULS C:\\VELDMAR\\DO1ZOV.CFG\r\n\n\n";

const char kOptionsHelp[] =
    "Option : -s, --summary  then one line on standard output: what was selected\r\n"
    "         -r, --review   after the summary, look through the marked listing on\r\n"
    "                        the whole terminal: each line with why it is in or\r\n"
    "                        out, Get and the bar; h shows the keys, Space\r\n"
    "                        changes a mark, '-' and '+' make a rule of the line\r\n"
    "                        (added to the rules file on writing), u takes it\r\n"
    "                        back, Enter writes, Esc leaves it unchanged (asking\r\n"
    "                        first after changes)\r\n"
    "         --fresh        a '*' left in column 1 by an earlier run is taken as\r\n"
    "                        a blank, so the rules decide every line again\r\n"
    "         -h, --help     this text; --version: the program's version\r\n"
    "         --             ends the options: a name after it may begin with '-'\r\n";

// Without two file names there is no run: the usage text, at once; --help
// (-h) and --version wherever they stand, the first of them given.
TEST_F(EndToEnd, CommandLinesThatAreNoRun) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{}, 1, kUsage},
      {{"board.uls"}, 1, kUsage},
      {{"--help"}, 0, kUsage + std::string(kOptionsHelp)},
      {{"--version"}, 0, "VMSEL41b 1.41b\n"},
      {{"-h"}, 0, kUsage + std::string(kOptionsHelp)},
      {{"--help", "--version"}, 0, kUsage + std::string(kOptionsHelp)},
      {{"-s", "--version", "board.uls", "rules.cfg"}, 0, "VMSEL41b 1.41b\n"},
      {{"--", "--help"}, 1, kUsage},
  };
  for (const Case& c : cases) {
    const std::string shown = c.args.empty() ? "no arguments" : c.args[0];
    Proc p = run_binary(work, c.args);
    EXPECT_EQ(p.status, c.status) << shown;
    EXPECT_EQ(p.out, c.out) << shown;
    EXPECT_EQ(p.err, "") << shown;
  }
  EXPECT_EQ(names_in(work), "");
}

// A word before "--" that begins with '-' and is no option is a mistake,
// not the name of a listing that is missing: the run is refused before
// anything is read. After "--" such a word is a name.
TEST_F(EndToEnd, UnknownOptionsAreRefused) {
  const std::string listing = "    1001     2000 ALL    EU     XX1AAA 970105 Bulletin\r\n";
  write_file(work / "B.ULS", listing);
  write_file(work / "R.CFG", "T>SYSOP\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--sumary", "B.ULS", "R.CFG"}, "VMSEL41b: unknown option '--sumary' (did you mean --summary?)\n"},
      {{"B.ULS", "R.CFG", "-S"}, "VMSEL41b: unknown option '-S' (did you mean -s?)\n"},
      {{"--HELP"}, "VMSEL41b: unknown option '--HELP' (did you mean --help?)\n"},
      {{"--versions"}, "VMSEL41b: unknown option '--versions' (did you mean --version?)\n"},
      {{"-x.ULS", "R.CFG"}, "VMSEL41b: unknown option '-x.ULS' (a name that begins with '-' goes after --)\n"},
      {{"B.ULS", "R.CFG", "--\033[2J"},
       "VMSEL41b: unknown option '--\\033[2J' (a name that begins with '-' goes after --)\n"},
      {{"--fresh", "--sumary", "--help"}, "VMSEL41b: unknown option '--sumary' (did you mean --summary?)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Proc p = run_binary(work, c.args);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, c.err);
    EXPECT_EQ(read_file(work / "B.ULS"), listing);
    EXPECT_EQ(names_in(work), "B.ULS R.CFG");
  }

  write_file(work / "-x.ULS", listing);
  Proc p = run_binary(work, {"-s", "--", "-x.ULS", "R.CFG"});
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(p.out, "-x.ULS: 1 of 1 message selected, Get 1 Kb (2,000 bytes) of 1 Kb counted\n");
  EXPECT_EQ(read_file(work / "-x.ULS"), "*" + listing.substr(1));
  EXPECT_EQ(names_in(work), "-x.ULS B.ULS R.CFG");
}

// Output that cannot be written is a failure, told on standard error where
// that still works: on a full disk, on both streams.
TEST_F(EndToEnd, OutputThatCannotBeWrittenIsAFailure) {
  struct Case {
    const char* arg;
    const char* redirect;
    const char* err;
  } cases[] = {
      {"--version", ">/dev/full", "VMSEL41b: cannot write to standard output (No space left on device)\n"},
      {"--help", ">/dev/full", "VMSEL41b: cannot write to standard output (No space left on device)\n"},
      {"--version", ">/dev/full 2>/dev/full", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arg) + " " + c.redirect);
    Proc p = make_proc(work.string(), {c.arg});
    p.prefix = {"sh", "-c", std::string("exec \"$0\" \"$@\" ") + c.redirect};
    start(p);
    finish(p);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.err, c.err);
  }
  EXPECT_EQ(names_in(work), "");
}

// A missing rules file ends the run at once (standard input at its end,
// nothing waited for); a missing listing is no error, and nothing is made.
TEST_F(EndToEnd, FilesThatAreNotThere) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {"rules", {"board.uls", "myboard.cfg"}, 1, "\r\n*** Error: Config File 'MYBOARD.CFG' not found.\r\n",
       "VMSEL41b: myboard.cfg: cannot read the rules file (No such file or directory)\n"},
      {"listing", {"nothere.uls", "rules.cfg"}, 0, "",
       "VMSEL41b: nothere.uls: cannot open the listing (No such file or directory)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path d = sub(c.name);
    write_file(d / "board.uls", "x\r\n");
    write_file(d / "rules.cfg", "T>ALL\r\n>PERSONAL 1\r\n");
    Proc p = run_binary(d, c.args);
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.err, c.err);
    EXPECT_EQ(read_file(d / "board.uls"), "x\r\n");
    EXPECT_EQ(names_in(d), "board.uls rules.cfg");
  }
}

// The summary pauses only where it is shown: a run without a screen ends
// as soon as its work is done, one on a terminal beeps and waits 3 s
// first. Both mark the bundled example alike.
TEST_F(EndToEnd, BundledExamplePausesOnlyWhereTheScreenIsShown) {
  const fs::path examples = fs::path(VMSEL_SOURCE_DIR) / "examples";
  std::string marked;
  for (bool on_terminal : {false, true}) {
    SCOPED_TRACE(on_terminal ? "on a terminal" : "headless");
    const fs::path d = sub(on_terminal ? "terminal" : "headless");
    fs::copy(examples / "BOARD1.ULS", d);
    fs::copy(examples / "BOARD1.CFG", d);
    Proc p = make_proc(d.string(), {"BOARD1.ULS", "BOARD1.CFG"});
    p.on_terminal = on_terminal;
    start(p);
    finish(p);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(names_in(d), "BOARD1.CFG BOARD1.ULS");
    const std::string now = read_file(d / "BOARD1.ULS");
    EXPECT_NE(now, read_file(examples / "BOARD1.ULS")) << "nothing marked";
    if (on_terminal) {
      EXPECT_EQ(now, marked);
      EXPECT_GE(p.seconds, 3.0) << "the summary pause";
    } else {
      marked = now;
      EXPECT_LT(p.seconds, 2.0) << "a pause without a screen";
    }
  }
}

// Without a terminal on standard output --review is refused before
// anything is read; --fresh works as ever headless, its earlier marks
// taken as blanks.
TEST_F(EndToEnd, ReviewRefusedHeadlessFreshWorks) {
  const fs::path examples = fs::path(VMSEL_SOURCE_DIR) / "examples";
  fs::copy(examples / "BOARD1.ULS", work);
  fs::copy(examples / "BOARD1.CFG", work);
  const std::string before = read_file(work / "BOARD1.ULS");
  for (const char* option : {"--review", "-r"}) {
    Proc p = run_binary(work, {"BOARD1.ULS", option, "BOARD1.CFG"});
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "VMSEL41b: --review needs a terminal that can show the screen\n");
    EXPECT_EQ(read_file(work / "BOARD1.ULS"), before);
    EXPECT_EQ(names_in(work), "BOARD1.CFG BOARD1.ULS");
  }
  Proc marked = run_binary(work, {"BOARD1.ULS", "BOARD1.CFG"});
  ASSERT_EQ(marked.status, 0);
  const std::string once = read_file(work / "BOARD1.ULS");
  // A second run keeps the marks; a fresh one decides again: the example's
  // own mark on a message to KEPS, which a T> line excludes, goes.
  ASSERT_EQ(run_binary(work, {"BOARD1.ULS", "BOARD1.CFG"}).status, 0);
  EXPECT_EQ(read_file(work / "BOARD1.ULS"), once);
  Proc fresh = run_binary(work, {"--fresh", "BOARD1.ULS", "BOARD1.CFG"});
  EXPECT_EQ(fresh.status, 0);
  EXPECT_EQ(fresh.err, "");
  std::string want = once;
  const std::size_t kept = want.find("*   10419 B   1988 KEPS");
  ASSERT_NE(kept, std::string::npos);
  want[kept] = ' ';
  EXPECT_EQ(read_file(work / "BOARD1.ULS"), want);
}

// Columns: mark 1, number 5, flag 11, size 14-18, TO 20, AD 27, FROM 34,
// date 41, remark 48.
const std::string kSel = "    4102     10240 ALL    EU     XX3GHI 961201 Antenna tuner plans";
const std::string kExc = "    4104      1500 SYSOP  ALL    XX5MNO 961202 Password reset";
const std::string kRLine = "R   4103      3072 ALL    EU     XX4JKL 961202 Contest results";
const std::string kMarked = "*   4100       500 ALL    EU     XX8VWX 961130 Got it before";
std::string star(const std::string& l) { return "*" + l.substr(1); }

TEST_F(EndToEnd, RewrittenListingByteForByte) {
  const std::vector<Rewrite> cases = {
      {"marks and crlf", kSel + "\r\n" + kExc + "\r\n" + kRLine + "\r\n",
       star(kSel) + "\r\n" + kExc + "\r\n" + kRLine + "\r\n"},
      {"lf only becomes crlf", kSel + "\n" + kExc + "\n", star(kSel) + "\r\n" + kExc + "\r\n"},
      {"last line without line feed", kExc + "\r\n" + kSel, kExc + "\r\n" + star(kSel)},
      {"ctrl-z ends the listing", kSel + "\r\n\x1A" + kSel + "\r\n", star(kSel) + "\r\n",
       "VMSEL41b: b.uls: a Ctrl-Z at line 2 ends the listing; the 68 bytes after it are dropped\n"},
      {"lower-case name", kSel + "\r\n", star(kSel) + "\r\n", "", "myboard.uls"},
      {"marked lines stay marked", kMarked + "\r\n" + kSel + "\r\n", kMarked + "\r\n" + star(kSel) + "\r\n"},
      {"empty listing", "", ""},
      {"short lines and odd bytes", "tiny\r\n\t\xE9\x01x\r\n" + kSel + "\xFF\r\n",
       "tiny\r\n\t\xE9\x01x\r\n" + star(kSel) + "\xFF\r\n"},
  };
  expect_rewritten("case", cases);
}

// A summary line that cannot be written fails the run, and the line on
// standard error says what became of the listing.
TEST_F(EndToEnd, SummaryThatCannotBeWrittenSaysWhatBecameOfTheListing) {
  const std::string listing = kSel + "\r\n";
  const std::string kFull = "VMSEL41b: cannot write to standard output (No space left on device)";
  struct Case {
    const char* name;
    bool listing_there;
    std::string err;
  } cases[] = {
      {"replaced", true, kFull + "; the listing was replaced\n"},
      {"missing", false, "VMSEL41b: b.uls: cannot open the listing (No such file or directory)\n" + kFull + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path d = sub(std::string("full-") + c.name);
    if (c.listing_there) write_file(d / "b.uls", listing);
    write_file(d / "r.cfg", ">PERSONAL 0\r\n");
    Proc p = make_proc(d.string(), {"--summary", "b.uls", "r.cfg"});
    p.prefix = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
    start(p);
    finish(p);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.err, c.err);
    EXPECT_EQ(names_in(d), c.listing_there ? "b.uls r.cfg" : "r.cfg");
    if (c.listing_there) {
      EXPECT_EQ(read_file(d / "b.uls"), star(kSel) + "\r\n");
    }
  }
}

TEST_F(EndToEnd, TempFileThatCannotBeCreated) {
  const std::string listing = kSel + "\r\n";
  fs::path a = sub("dir"), b = sub("link");
  fs::create_directory(a / "TEMP.$$$");
  write_file(b / "victim", "keep");
  fs::create_symlink("victim", b / "TEMP.$$$");
  std::vector<Proc> procs;
  for (const fs::path& d : {a, b}) {
    write_file(d / "b.uls", listing);
    write_file(d / "r.cfg", ">PERSONAL 0\r\n");
    procs.push_back(make_proc(d.string(), {"b.uls", "r.cfg"}));
  }
  for (Proc& p : procs) start(p);
  for (Proc& p : procs) {
    finish(p);
    EXPECT_EQ(p.status, 1) << p.dir;
    EXPECT_EQ(p.err, "VMSEL41b: " + fs::canonical(p.dir).string() +
                         "/TEMP.$$$: cannot create the scratch file (a file of that name is not a regular file); the "
                         "listing is unchanged\n")
        << p.dir;
    EXPECT_EQ(p.out, "\r\n") << p.dir;
    EXPECT_EQ(read_file(fs::path(p.dir) / "b.uls"), listing) << p.dir;
  }
  EXPECT_TRUE(fs::is_directory(a / "TEMP.$$$"));
  EXPECT_TRUE(fs::is_symlink(b / "TEMP.$$$"));
  EXPECT_EQ(read_file(b / "victim"), "keep");
  EXPECT_EQ(names_in(a), "TEMP.$$$ b.uls r.cfg");
  EXPECT_EQ(names_in(b), "TEMP.$$$ b.uls r.cfg victim");
}

TEST_F(EndToEnd, ListingInADirectoryThatCannotTakeANewFile) {
  // The listing's directory is a path through a regular file: the listing
  // itself cannot be opened, so nothing is written and the run ends well.
  write_file(work / "notadir", "x");
  write_file(work / "r.cfg", ">PERSONAL 0\r\n");
  Proc p = run_binary(work, {"notadir/b.uls", "r.cfg"});
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.err, "VMSEL41b: notadir/b.uls: cannot open the listing (Not a directory)\n");
  EXPECT_EQ(names_in(work), "notadir r.cfg");
}

TEST_F(EndToEnd, ByteOrderMarkBeforeTheFirstRule) {
  const std::string to_wx = "    4105       900 WX     ALL    XX6PQR 961203 Weather";
  write_file(work / "b.uls", to_wx + "\r\n" + kSel + "\r\n");
  write_file(work / "R.CFG", "\xEF\xBB\xBFT>WX\r\n");
  Proc p = run_binary(work, {"b.uls", "R.CFG"});
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(read_file(work / "b.uls"), to_wx + "\r\n" + star(kSel) + "\r\n");
  EXPECT_EQ(read_file(work / "R.CFG"), "\xEF\xBB\xBFT>WX\r\n");
}

TEST_F(EndToEnd, ThirdArgumentIgnored) {
  write_file(work / "b.uls", kSel + "\r\n");
  write_file(work / "r.cfg", ">PERSONAL 0\r\n");
  Proc p = run_binary(work, {"b.uls", "r.cfg", "extra"});
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(read_file(work / "b.uls"), star(kSel) + "\r\n");
}

// A file that is no listing is never replaced: the arguments swapped, two
// rules files, a binary, a letter, or a listing read in the wrong columns.
// The run ends with status 1 and says why; nothing is left.
TEST_F(EndToEnd, FileThatIsNoListingIsRefused) {
  const fs::path examples = fs::path(VMSEL_SOURCE_DIR) / "examples";
  const std::string board_cfg = read_file(examples / "BOARD1.CFG");
  const std::string board_uls = read_file(examples / "BOARD1.ULS");
  // The start of a program: its header, NUL bytes, and a Ctrl-Z further on.
  std::string binary = std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0", 24);
  for (int i = 0; binary.size() < 20000; ++i) binary += static_cast<char>(i * 37 % 256);
  const std::string letter =
      "Dear Jan,\r\n\r\nThank you for the antenna plans of last week. The mast is up\r\n"
      "and the tuner works well on 40 and 80 metres.\r\n\r\nBest regards, Piet\r\n";
  const std::string swapped = " holds rules, not messages: are the two arguments swapped? (nothing was changed)\n";
  const std::string no_listing = ": does not look like a listing (";
  const std::string columns =
      "is it a listing, and are the >POSTST columns right?); nothing was changed\n";
  struct Case {
    const char* listing;
    const char* rules;
    std::string listing_text, rules_text;
    std::string err;  // after "VMSEL41b: " and the listing's name
  } cases[] = {
      {"BOARD1.CFG", "BOARD1.ULS", board_cfg, board_uls, swapped},
      {"A.CFG", "B.CFG", "My rules\r\nf>spammr\r\n", "T>KEPS\r\n", swapped},
      {"MY.CFG", "BOARD1.ULS", "\xEF\xBB\xBF>PERSONAL 1\r\n; my rules for board 1\r\n; T>ALL to come\r\n", board_uls,
       swapped},
      {"BIN.ULS", "r.cfg", binary, ">PERSONAL 0\r\n", no_listing + "it holds NUL bytes); nothing was changed\n"},
      {"LETTER.ULS", "r.cfg", letter, ">PERSONAL 0\r\n", no_listing + "no line has a message number at column 5 or a size at "
                                                        "column 14: " + columns},
      {"HEADER.ULS", "r.cfg", "HAMNET-BBS  listing for PA9NC\r\n", ">PERSONAL 0\r\n",
       no_listing + "no line has a message number at column 5 or a size at column 14: " + columns},
      {"BOARD1.ULS", "WRONG.CFG", board_uls, ">POSTST 90 91 92 93 94 95 96 97\r\n",
       no_listing + "no line has a message number at column 90 or a size at column 92: " + columns},
  };
  std::vector<Proc> procs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fs::path d = sub("refused" + std::to_string(i));
    write_file(d / cases[i].listing, cases[i].listing_text);
    write_file(d / cases[i].rules, cases[i].rules_text);
    procs.push_back(make_proc(d.string(), {cases[i].listing, cases[i].rules}));
  }
  for (Proc& p : procs) start(p);
  for (std::size_t i = 0; i < procs.size(); ++i) {
    finish(procs[i]);
    const Case& c = cases[i];
    const fs::path d = procs[i].dir;
    EXPECT_EQ(procs[i].status, 1) << c.listing;
    EXPECT_EQ(procs[i].err, "VMSEL41b: " + std::string(c.listing) + c.err);
    EXPECT_EQ(read_file(d / c.listing), c.listing_text) << c.listing;
    EXPECT_EQ(read_file(d / c.rules), c.rules_text) << c.listing;
    const std::string a = c.listing, b = c.rules;
    EXPECT_EQ(names_in(d), a < b ? a + " " + b : b + " " + a) << c.listing;
  }
}

// What would be refused as a whole file is an ordinary line among
// messages; and a file in which no line would be newly marked is no
// danger, whatever it is.
TEST_F(EndToEnd, StrayLinesAmongMessagesAndFilesNothingWouldChangeRunAsEver) {
  const std::string poststelle = ">Poststelle DB0XYZ  Liste vom 12.03.";
  const std::vector<Rewrite> cases = {
      {"a captured prompt", kSel + "\r\nA>\r\n" + kExc + "\r\n", star(kSel) + "\r\nA>\r\n" + kExc + "\r\n"},
      {"a header read as a key", poststelle + "\r\n" + kSel + "\r\n", star(poststelle) + "\r\n" + star(kSel) + "\r\n"},
      {"a late key among messages", kSel + "\r\n" + kExc + "\r\n>postst 5 11 14\r\n",
       star(kSel) + "\r\n" + kExc + "\r\n*postst 5 11 14\r\n"},
      {"a header of short lines only", "PA9NC\r\n\r\nno mail\r\n", "PA9NC\r\n\r\nno mail\r\n"},
      {"a header excluded", "HAMNET-BBS  list   SYSOP  of today\r\n", "HAMNET-BBS  list   SYSOP  of today\r\n"},
  };
  expect_rewritten("kept", cases);
}

// A UTF-8 byte-order mark stays where it was, and the first line after it
// is read as any other: decided, marked after the mark, sized.
TEST_F(EndToEnd, ByteOrderMarkOfTheListingIsKept) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<Rewrite> cases = {
      {"before a message", bom + kSel + "\r\n" + kExc + "\r\n", bom + star(kSel) + "\r\n" + kExc + "\r\n"},
      {"before an excluded one", bom + kExc + "\r\n" + kSel + "\r\n", bom + kExc + "\r\n" + star(kSel) + "\r\n"},
      {"before an R-line", bom + kRLine + "\r\n", bom + kRLine + "\r\n"},
      {"alone", bom, bom},
      {"not at the start", kSel + "\r\n" + bom + kSel + "\r\n", star(kSel) + "\r\n*" + bom.substr(1) + kSel + "\r\n"},
  };
  expect_rewritten("bom", cases);
}

// A Ctrl-Z ends the listing; what follows it, if more than line ends, is
// dropped, and the shell is told where and how much.
TEST_F(EndToEnd, CtrlZInTheMiddleIsTold) {
  std::string after;
  for (int i = 0; i < 3000; ++i) after += kSel + "\r\n";
  const std::vector<Rewrite> cases = {
      {"on a line of its own", kExc + "\r\n" + kSel + "\r\n\x1A" + after, kExc + "\r\n" + star(kSel) + "\r\n",
       "VMSEL41b: B.ULS: a Ctrl-Z at line 3 ends the listing; the 204,000 bytes after it are dropped\n", "B.ULS"},
      {"within a line", kSel + "\r\n" + kExc + "\x1A" + "x", star(kSel) + "\r\n" + kExc,
       "VMSEL41b: B.ULS: a Ctrl-Z at line 2 ends the listing; the 1 byte after it is dropped\n", "B.ULS"},
      {"at the end", kSel + "\r\n\x1A", star(kSel) + "\r\n", "", "B.ULS"},
      {"only line ends after it", kSel + "\r\n\x1A\r\n\r\n", star(kSel) + "\r\n", "", "B.ULS"},
  };
  expect_rewritten("ctrlz", cases);
}

TEST_F(EndToEnd, HeaderLineAndTheBundledExampleRunAsBefore) {
  const std::string header = "HAMNET-BBS  listing for PA9NC";
  write_file(work / "b.uls", header + "\r\n" + kSel + "\r\n");
  write_file(work / "r.cfg", ">PERSONAL 0\r\n");
  Proc p = run_binary(work, {"b.uls", "r.cfg"});
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(read_file(work / "b.uls"), star(header) + "\r\n" + star(kSel) + "\r\n");

  const fs::path d = sub("example");
  fs::copy(fs::path(VMSEL_SOURCE_DIR) / "examples/BOARD1.CFG", d);
  fs::copy(fs::path(VMSEL_SOURCE_DIR) / "examples/BOARD1.ULS", d);
  std::string before = read_file(d / "BOARD1.ULS");
  ASSERT_EQ(before.back(), '\x1A');
  before.pop_back();  // the Ctrl-Z ends the file, and is not copied
  Proc e = run_binary(d, {"BOARD1.ULS", "BOARD1.CFG"});
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.err, "");
  const std::string after = read_file(d / "BOARD1.ULS");
  ASSERT_EQ(after.size(), before.size());
  // 12 lines selected, 2 of them marked before; nothing but marks changes.
  std::size_t marks_before = 0, marks_after = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const bool line_start = i == 0 || before[i - 1] == '\n';
    if (before[i] != after[i]) {
      EXPECT_TRUE(line_start && after[i] == '*') << "byte " << i;
    }
    if (line_start && before[i] == '*') ++marks_before;
    if (line_start && after[i] == '*') ++marks_after;
  }
  EXPECT_EQ(marks_before, 2u);
  EXPECT_EQ(marks_after, 12u);
  EXPECT_EQ(names_in(d), "BOARD1.CFG BOARD1.ULS");
}

// A name that would retitle the terminal reaches standard output with its
// controls escaped; the stderr line names it as typed, escaped as ls -b does.
TEST_F(EndToEnd, ControlBytesOfANameNeverReachTheTerminal) {
  write_file(work / "L.ULS", kSel + "\r\n");
  Proc p = run_binary(work, {"L.ULS", "r\033]0;pwn\a.CFG"});
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, "\r\n*** Error: Config File 'R\\033]0;PWN\\a.CFG' not found.\r\n");
  EXPECT_EQ(p.out.find_first_of("\033\a"), std::string::npos);
  EXPECT_EQ(p.err, "VMSEL41b: r\\033]0;pwn\\a.CFG: cannot read the rules file (No such file or directory)\n");
  EXPECT_EQ(read_file(work / "L.ULS"), kSel + "\r\n");
}

// A Latin-1 name: in a UTF-8 locale its byte that is no UTF-8 is escaped;
// where the locale is not UTF-8 it is a character and passes.
TEST_F(EndToEnd, Latin1NameOnStandardError) {
  write_file(work / "r.cfg", ">PERSONAL 0\r\n");
  struct Case {
    const char* locale;
    std::string err;
  } cases[] = {
      {"LC_ALL=C.UTF-8", "VMSEL41b: n\\366pe.uls: cannot open the listing (No such file or directory)\n"},
      {"LC_ALL=C", "VMSEL41b: n\xf6pe.uls: cannot open the listing (No such file or directory)\n"},
  };
  std::vector<Proc> procs;
  for (const Case& c : cases) {
    procs.push_back(make_proc(work.string(), {"n\xf6pe.uls", "r.cfg"}));
    procs.back().prefix = {"env", c.locale};
  }
  for (Proc& p : procs) start(p);
  for (std::size_t i = 0; i < procs.size(); ++i) {
    finish(procs[i]);
    EXPECT_EQ(procs[i].status, 0) << cases[i].locale;
    EXPECT_EQ(procs[i].err, cases[i].err) << cases[i].locale;
  }
  EXPECT_EQ(names_in(work), "r.cfg");
}

// Address-space limits around what start-up needs: each run either works
// as ever, or says it ran out of memory (status 1, nothing written or
// left), or never starts (the loader cannot map a library, status 127); it never
// aborts or ends without a word. Some limit on the way must reach the
// program's own start-up.
TEST_F(EndToEnd, OutOfMemoryAtStartUpIsTold) {
#ifdef VMSEL_SANITIZED
  GTEST_SKIP() << "the sanitizers need more address space than any limit here";
#endif
  const std::string listing = kSel + "\r\n" + kExc + "\r\n";
  std::vector<Proc> procs;
  for (int kb = 5600; kb <= 9000; kb += 200) {
    fs::path d = sub("limit" + std::to_string(kb));
    write_file(d / "b.uls", listing);
    write_file(d / "r.cfg", "T>SYSOP\r\n");
    procs.push_back(make_proc(d.string(), {"b.uls", "r.cfg"}));
    procs.back().prefix = {"sh", "-c", "ulimit -v " + std::to_string(kb) + " && exec \"$0\" \"$@\""};
  }
  for (Proc& p : procs) start(p);
  int told = 0;
  for (Proc& p : procs) {
    finish(p);
    const std::string at = p.prefix[2];
    if (p.status == 127) {  // the loader could not map a library, or had no memory for itself
      EXPECT_NE(p.err.rfind("VMSEL41b: ", 0), 0u) << at;
      continue;
    }
    if (p.status == 0) {
      EXPECT_EQ(p.err, "") << at;
      EXPECT_EQ(read_file(fs::path(p.dir) / "b.uls"), star(kSel) + "\r\n" + kExc + "\r\n") << at;
    } else {
      ++told;
      EXPECT_EQ(p.status, 1) << at << ": " << p.err;
      EXPECT_EQ(p.err, "VMSEL41b: out of memory (Cannot allocate memory)\n") << at;
      EXPECT_EQ(p.out, "") << at;
      EXPECT_EQ(read_file(fs::path(p.dir) / "b.uls"), listing) << at;
    }
    EXPECT_EQ(names_in(p.dir), "b.uls r.cfg") << at;
  }
  EXPECT_GT(told, 0) << "no limit reached the program's start-up";
}

}  // namespace
}  // namespace vmsel::testing
