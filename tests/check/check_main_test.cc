/*
 * Runs the whole checking command in a scratch directory and compares its exit status, standard
 * output and standard error with fixed text. A run that cannot be done ends in status 2, a rules
 * check without a listing in 1 if it found warnings, and a finished dry run in 0 even then. Two
 * tests put a failing read or a full output device in the way to reach the error paths. The files
 * the tests write have bare relative names, which the messages must repeat as given.
 */
#include "check/check_main.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/check_run.h"
#include "support/listing_line.h"
#include "support/memory_files.h"
#include "support/temp_dir.h"

namespace vmsel::check {
namespace {

using testing::write_file;

class CheckMain : public ::testing::Test {
 protected:
  // GoogleTest builds the fixture anew for each test, so every test starts with a directory object
  // of its own.
  testing::TempDir dir;
};

TEST_F(CheckMain, HelpPrintsUsage) {
  Result r = check({"--help"});
  EXPECT_EQ(r.status, 0);
  // With 0 as the start position, rfind can match only at index 0, so this checks the first line
  // of the help and leaves the text after it free to change.
  EXPECT_EQ(r.out.rfind("Usage: vmsel-check [--tsv] [--usage] [--fresh] RULES [LISTING...]\n", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(CheckMain, VersionPrintsOneLine) {
  Result r = check({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "vmsel-check 1.41b\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(CheckMain, WrongArgumentsAndUnreadableFiles) {
  write_file("r.cfg", "T>KEPS\r\n");
  write_file("b.uls", "x\r\n");
  // A FIFO without a writer makes a plain open for reading wait for one, so a command that opened
  // it in that way would hang here instead of reporting it.
  mkfifo("fifo", 0600);
  struct Case {
    std::vector<const char*> args;
    const char* err;
  } cases[] = {
      {{}, "vmsel-check: no rules file given (try --help)\n"},
      {{"--tsv"}, "vmsel-check: no rules file given (try --help)\n"},
      {{"--tsv", "r.cfg"}, "vmsel-check: --tsv: needs a listing (try --help)\n"},
      {{"--csv", "r.cfg"}, "vmsel-check: --csv: unknown option (try --help)\n"},
      {{"--usage", "r.cfg"}, "vmsel-check: --usage: needs a listing (try --help)\n"},
      // Every listing is looked for before anything is written.
      {{"r.cfg", "b.uls", "c.uls"}, "vmsel-check: c.uls: No such file or directory\n"},
      {{"nothere.cfg"}, "vmsel-check: nothere.cfg: No such file or directory\n"},
      {{"r.cfg", "nothere.uls"}, "vmsel-check: nothere.uls: No such file or directory\n"},
      {{"."}, "vmsel-check: .: Is a directory\n"},
      {{"r.cfg", "fifo"}, "vmsel-check: fifo: not a regular file\n"},
      {{"/dev/zero"}, "vmsel-check: /dev/zero: not a regular file\n"},
      {{"r.cfg", "/dev/null"}, "vmsel-check: /dev/null: not a regular file\n"},
  };
  // No case may leave anything on standard output, not even the one where a good rules file and a
  // good listing come before the missing c.uls. The expected message doubles as the label of a
  // failed case.
  for (const Case& c : cases) {
    Result r = check(c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(CheckMain, FileNamedLikeAnOptionAfterDoubleDash) {
  write_file("-r.cfg", "T>KEPS\r\n");
  Result r = check({"--", "-r.cfg"});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(CheckMain, ReadErrorNamesTheFile) {
  write_file("r.cfg", "T>KEPS\r\n");
  write_file("b.uls", testing::make_line({}));
  for (const char* bad : {"r.cfg", "b.uls"}) {
    testing::FaultyFiles files;
    files.fail = testing::FaultyFiles::kRead;
    files.err = EIO;
    // Both files exist and are well formed, and the fault is limited to one name per pass, so a
    // message naming the other file would show up.
    files.only_path = bad;
    Result r = check({"r.cfg", "b.uls"}, files);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vmsel-check: " + std::string(bad) + ": Input/output error\n");
  }
}

TEST_F(CheckMain, OutputErrorIsReported) {
  write_file("r.cfg", "T>KEPS\r\n");
  const int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  std::string err_text;
  int status;
  {
    // Both writers end with this block, before the descriptor is closed and err_text is read. The
    // rules are clean, so status 2 can come only from the failed output.
    TextOut out(real_files(), full), err(err_text);
    const char* args[] = {"vmsel-check", "r.cfg"};
    status = check_main(2, args, real_files(), out, err);
  }
  close(full);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(err_text, "vmsel-check: standard output: No space left on device\n");
}

TEST_F(CheckMain, StatusTellsWhetherTheRulesHaveWarnings) {
  write_file("good.cfg", "T>KEPS\r\n");
  write_file("bad.cfg", "T>KEPS\r\n T>ALL\r\n");
  write_file("b.uls", testing::make_line({}));
  Result good = check({"good.cfg"});
  EXPECT_EQ(good.status, 0);
  // 12 is the length of "no warnings\n". Shorter output would make the start position wrap round,
  // and substr would throw.
  EXPECT_EQ(good.out.substr(good.out.size() - 12), "no warnings\n");
  Result bad = check({"bad.cfg"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out.rfind("bad.cfg:2: warning: key 'T>' after 1 blank", 0), 0u) << bad.out;
}

// A dry run says by its status only whether it ran: its rows go to
// standard output, every warning to standard error.
TEST_F(CheckMain, DryRunStatusAndStreams) {
  write_file("good.cfg", "T>KEPS\r\n");
  write_file("bad.cfg", "T>KEPS\r\n T>ALL\r\n");
  write_file("b.uls", "HAMNET-BBS  listing for PA9NC\r\n" + testing::make_line({}));
  const std::string rules_warning =
      "bad.cfg:2: warning: key 'T>' after 1 blank is not recognised: the line is ignored (a key starts in column 1)\n";
  const std::string line_warning =
      "b.uls:1: warning: no size and no message number, yet 15 characters or more: VMSEL41b will mark this line as "
      "a message to get\n";
  // "--" only ends the options, so it stands in for text output while the argument list keeps its
  // shape.
  for (const char* tsv : {"--tsv", "--"}) {
    Result bad = check({tsv, "bad.cfg", "b.uls"});
    EXPECT_EQ(bad.status, 0) << tsv;
    // The order counts: warnings about the rules come before those about the listing.
    EXPECT_EQ(bad.err, rules_warning + line_warning) << tsv;
    Result good = check({tsv, "good.cfg", "b.uls"});
    EXPECT_EQ(good.status, 0) << tsv;
    EXPECT_EQ(good.err, line_warning) << tsv;
    EXPECT_EQ(good.out.find("warning:"), std::string::npos) << good.out;
  }
  EXPECT_EQ(check({"--tsv", "good.cfg", "b.uls"}).out,
            "b.uls\t1\tselected\t0\t0\t-\t\nb.uls\t2\tselected\t100\t0\t-\t1234\n");
  // A missing listing outranks the rules' warnings: status 2, not the 1 that bad.cfg gives by
  // itself.
  EXPECT_EQ(check({"bad.cfg", "nothere.uls"}).status, 2);
}

TEST_F(CheckMain, WarningsPastTheFirstThousandAreCountedNotShown) {
  struct Case {
    int lines;
    const char* more;  // the line after the kept warnings, or empty
  } cases[] = {
      {1000, ""},
      {1001, "r.cfg: warning: 1 more warning not shown (only the first 1000 are listed)\n"},
      {200000, "r.cfg: warning: 199000 more warnings not shown (only the first 1000 are listed)\n"},
  };
  for (const Case& c : cases) {
    std::string rules;
    // Each of these lines gives exactly one warning, so the number of lines is also the number of
    // warnings.
    for (int i = 0; i < c.lines; ++i) rules += ">PERSONAL\r\n";
    write_file("r.cfg", rules);
    Result r = check({"r.cfg"});
    EXPECT_EQ(r.status, 1) << c.lines;
    const std::string last = "r.cfg:1000: warning: '>PERSONAL' without a number changes nothing: PERSONAL stays 0\n";
    const std::size_t at = r.out.find(last);
    ASSERT_NE(at, std::string::npos) << c.lines;
    // 13 lines follow the warnings: eight lists, PERSONAL, the columns, MAXSIZE, MAXGET and the
    // count. That makes 1013 line feeds for 1000 warnings and 1014 for 1001, where the line about
    // the rest is added.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1000 + (c.more[0] != '\0') + 13) << c.lines;
    // With an empty text this compares nothing with nothing; it is the line count above that rules
    // out an extra line.
    EXPECT_EQ(r.out.substr(at + last.size(), std::strlen(c.more)), c.more) << c.lines;
    const std::string count = std::to_string(c.lines) + " warnings\n";
    EXPECT_EQ(r.out.substr(r.out.size() - count.size()), count) << c.lines;
  }
}

TEST_F(CheckMain, TsvPrintsNothingElse) {
  write_file("r.cfg", "T>KEPS\r\n T>ALL\r\n");
  write_file("b.uls", "head\r\n" + testing::make_line({}));
  Result r = check({"--tsv", "r.cfg", "b.uls"});
  EXPECT_EQ(r.out, "b.uls\t1\tshort\t0\t0\t-\t\nb.uls\t2\tselected\t100\t0\t-\t1234\n");
  EXPECT_EQ(r.err,
            "r.cfg:2: warning: key 'T>' after 1 blank is not recognised: the line is ignored (a key starts in column "
            "1)\n");
}

TEST_F(CheckMain, FreshTakesEarlierMarksAsBlanks) {
  write_file("r.cfg", "T>KEPS\r\n");
  testing::LineFields f;
  f.mark = '*';
  f.to = "KEPS";
  write_file("b.uls", testing::make_line(f));
  EXPECT_EQ(check({"--tsv", "r.cfg", "b.uls"}).out, "b.uls\t1\tselected\t100\t0\tmarked\t1234\n");
  EXPECT_EQ(check({"--tsv", "--fresh", "r.cfg", "b.uls"}).out, "b.uls\t1\texcluded\t100\t1\tto\t1234\n");
}

TEST_F(CheckMain, TextRunShowsWarningsSummaryLinesAndTotals) {
  write_file("r.cfg", "T>ALL\r\n>PERSONAL\r\n");
  write_file("b.uls", "head\r\n" + testing::make_line({}));
  Result r = check({"r.cfg", "b.uls"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "r.cfg:2: warning: '>PERSONAL' without a number changes nothing: PERSONAL stays 0\n");
  // "head\r\n" is reported as 5 bytes: four letters and the line feed, without the carriage
  // return. The count of warnings stays in the summary, although the warning itself goes to
  // standard error.
  EXPECT_EQ(r.out,
            "TO entries (1 of 100): 'ALL   '\n"
            "AD entries (0 of 100):\n"
            "FROM entries (0 of 100):\n"
            "remark words (0 of 100):\n"
            "keep TO entries (0 of 100):\nkeep AD entries (0 of 100):\nkeep FROM entries (0 of 100):\nkeep remark words (0 of 100):\n"
            "PERSONAL 0 (the default): lines flagged P are excluded\n"
            "columns (the defaults): P_MES 5, P_FLAG 11, P_SIZE 14, P_TO 20, P_AD 27, P_FROM 34, P_DATE 41, P_REM 48\n"
            "MAXSIZE off (the default)\nMAXGET off (the default)\n"
            "1 warning\n"
            "b.uls:1: short line: 5 bytes with its line feed, fewer than 15\n"
            "b.uls:2: excluded: TO 'ALL   ', by r.cfg:1 'T>ALL'\n"
            "Get: 0 Kb (0 bytes selected, of 0 counted): *** All Mail has been Imported ***\n"
            "2 lines: 0 selected, 0 R-lines, 1 excluded, 1 short line\n");
}

}  // namespace
}  // namespace vmsel::check
