/*
 * Runs the checker's command line on small files written for each test, and compares the exit
 * status and the exact bytes on standard output and standard error. The tests call the check
 * helper, which hands all three back in a Result; the two on unwritable output call check_main
 * themselves, since they must hand it a real descriptor. Together they pin the meaning of the
 * status: 0 for a run without trouble, 1 when the rules file is checked alone and has warnings, 2
 * when an argument, a file or a stream fails.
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
  // The test bodies never name this member. They write and pass bare relative names such as r.cfg,
  // and a new test should do the same.
  testing::TempDir dir;
};

TEST_F(CheckMain, HelpPrintsUsage) {
  Result r = check({"--help"});
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 can match only at the start, so this asks whether the help begins with
  // the usage line and leaves the text after it free to change.
  EXPECT_EQ(r.out.rfind("Usage: vmsel-check [--tsv] [--usage] [--sizes] [--fresh] RULES [LISTING...]\n", 0), 0u)
      << r.out;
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
  // Opening a FIFO to read waits until some process opens it to write, and none does here. The row
  // that names it therefore also shows that the checker gets to its message without waiting.
  mkfifo("fifo", 0600);
  // In each row err is the whole of standard error, not a part of it. The option rows name files
  // that exist or none at all, so the complaint can only be about the arguments; the file rows put
  // the bad name first, second or third, to show that its place makes no difference.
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
    // A new FaultyFiles for each round keeps the fault on one path. With r.cfg the rules fail to
    // read; with b.uls the rules read well and the listing fails. Only the status and the message
    // are compared, as the second round may have written part of its report by then.
    testing::FaultyFiles files;
    files.fail = testing::FaultyFiles::kRead;
    files.err = EIO;
    files.only_path = bad;
    Result r = check({"r.cfg", "b.uls"}, files);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vmsel-check: " + std::string(bad) + ": Input/output error\n");
  }
}

TEST_F(CheckMain, OutputErrorIsReported) {
  write_file("r.cfg", "T>KEPS\r\n");
  // On Linux /dev/full opens like any file, but every write to it fails with ENOSPC, which gives
  // the "No space left on device" expected below.
  const int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  std::string err_text;
  int status;
  {
    // Both writers live in this inner block, so they are destroyed before err_text is read and
    // before the descriptor they use is closed. Keep that order if the test grows.
    TextOut out(real_files(), full), err(err_text);
    const char* args[] = {"vmsel-check", "r.cfg"};
    status = check_main(2, args, real_files(), out, err, true);
  }
  close(full);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(err_text, "vmsel-check: standard output: No space left on device\n");
}

// A warning on a standard error that cannot be written (a full disk)
// ends the run with status 2, as on standard output; nothing written
// there, nothing failed.
TEST_F(CheckMain, StandardErrorThatCannotBeWritten) {
  write_file("good.cfg", "T>KEPS\r\n");
  // The blank before T> on the second line is what makes this file earn a warning; the first line
  // is a rule in good form.
  write_file("bad.cfg", "T>KEPS\r\n T>ALL\r\n");
  write_file("b.uls", testing::make_line({}));
  write_file("head.uls", "HAMNET-BBS  listing for PA9NC\r\n" + testing::make_line({}));
  // The rows differ in what has to go to standard error: a warning on the rules, a warning on the
  // listing, an error message, then nothing twice. In the last row a warning exists, yet the
  // status is 1 and not 2, because without a listing it goes to the other stream.
  struct Case {
    std::vector<const char*> args;
    int status;
  } cases[] = {
      {{"bad.cfg", "b.uls"}, 2},          // the rules file's warning
      {{"--tsv", "good.cfg", "head.uls"}, 2},  // the listing's
      {{"good.cfg", "nothere.uls"}, 2},
      {{"good.cfg", "b.uls"}, 0},
      {{"bad.cfg"}, 1},  // its warnings go to standard output
  };
  const int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  for (const Case& c : cases) {
    std::vector<const char*> args = c.args;
    // check_main takes its arguments as main does, with the program's name in front, so the user's
    // arguments start at index 1.
    args.insert(args.begin(), "vmsel-check");
    std::string out_text;
    int status;
    {
      // The reverse of OutputErrorIsReported: standard output goes to a string and cannot fail,
      // standard error goes to the full device.
      TextOut out(out_text), err(real_files(), full);
      status = check_main(static_cast<int>(args.size()), args.data(), real_files(), out, err, true);
    }
    EXPECT_EQ(status, c.status) << args[1] << " " << args[2];
  }
  close(full);
}

// The bytes of a file's name that could act on a terminal, or split a
// row, are written as escapes: on standard output a backslash stays as it
// is, on standard error it is doubled, as VMSEL41b writes names.
TEST_F(CheckMain, NamesAreWrittenWithTheirControlBytesEscaped) {
  // ESC ]0;x BEL is the sequence by which xterm and its kin set a window title, and the line feed
  // would split a row in two. The rules name holds no backslash, so it reads alike on both
  // streams; the listing's name holds a tab and a backslash, so there the two forms differ.
  const std::string rules = "r\033]0;x\a\n.cfg", listing = "b\t\\.uls";
  const std::string rules_out = "r\\033]0;x\\a\\n.cfg", rules_err = rules_out;
  const std::string listing_out = "b\\t\\.uls", listing_err = "b\\t\\\\.uls";
  write_file(rules, "T>ALL\r\n T>KEPS\r\n");
  write_file(listing, "HAMNET-BBS  listing for PA9NC\r\n" + testing::make_line({}));
  // Line feeds and tabs pass, since the checker writes them itself between rows and columns. The
  // cast matters where char is signed: the first byte of the bar's block character, 0xE2, would be
  // -30 there and count as a control byte.
  const auto no_controls = [](const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return (b < 0x20 && c != '\n' && c != '\t') || b == 0x7F;
    });
  };
  const std::string warnings =
      rules_err + ":2: warning: key 'T>' after 1 blank is not recognised: the line is ignored (a key starts in "
                  "column 1)\n" +
      listing_err + ":1: warning: no size and no message number, yet 15 characters or more: VMSEL41b will mark "
                    "this line as a message to get\n";

  const Result alone = check({rules.c_str()});
  EXPECT_EQ(alone.out.rfind(rules_out + ":2: warning: key 'T>' after 1 blank", 0), 0u) << alone.out;

  const Result text = check({rules.c_str(), listing.c_str(), listing.c_str()});
  EXPECT_EQ(text.status, 0) << text.err;
  // The listing is given twice, so its warning comes twice and the rules' warning once. The
  // escaped names hold no real line feed, so the first '\n' in warnings ends the rules' warning,
  // and the rest of the string is the listing's.
  EXPECT_EQ(text.err, warnings + warnings.substr(warnings.find('\n') + 1));
  EXPECT_NE(text.out.find("\n" + listing_out + ":2: excluded: TO 'ALL   ', by " + rules_out + ":1 'T>ALL'\n"),
            std::string::npos)
      << text.out;
  // With more than one listing the totals carry the listing's name in front; with a single one, as
  // in TextRunShowsWarningsSummaryLinesAndTotals, the line starts at "Get:".
  EXPECT_NE(text.out.find("\n" + listing_out + ": Get: "), std::string::npos) << text.out;

  const Result tsv = check({"--tsv", "--usage", rules.c_str(), listing.c_str()});
  EXPECT_EQ(tsv.status, 0) << tsv.err;
  // --usage adds a second table with its own heading after the listing's rows. Only T>ALL has a
  // row in it: T>KEPS starts after a blank, so it was ignored and is no rule.
  EXPECT_EQ(tsv.out,
            listing_out + "\t1\tselected\t0\t0\t-\t\n" + listing_out + "\t2\texcluded\t100\t1\tto\t1234\n" +
                "rules\tline\tkey\tvalue\tlines\tbytes\tlistings\n" + rules_out + "\t1\tT>\tALL\t1\t100\t1\n");

  const Result usage = check({"--usage", rules.c_str(), listing.c_str()});
  EXPECT_NE(usage.out.find("\n" + rules_out + ":1 'T>ALL': decided 1 line (100 bytes) in 1 listing  \u2588"),
            std::string::npos)
      << usage.out;

  const Result missing = check({rules.c_str(), "n\x1b[2J.uls"});
  EXPECT_EQ(missing.err, "vmsel-check: n\\033[2J.uls: No such file or directory\n");
  const Result option = check({"--\x1b[2J", rules.c_str()});
  EXPECT_EQ(option.err, "vmsel-check: --\\033[2J: unknown option (try --help)\n");

  for (const Result* r : {&alone, &text, &tsv, &usage, &missing, &option}) {
    EXPECT_TRUE(no_controls(r->out)) << r->out;
    EXPECT_TRUE(no_controls(r->err)) << r->err;
  }
}

// In a UTF-8 locale a byte that is no UTF-8 is escaped; in another it
// may be a letter, and stays.
TEST_F(CheckMain, NamesAreEscapedForTheLocale) {
  write_file("r.cfg", "T>ALL\r\n");
  // The byte 0xF6 can occur nowhere in UTF-8, while in Latin-1 it is a letter. The escape is
  // octal: 3*64 + 6*8 + 6 = 246, which is 0xF6. The last argument of check chooses between the two
  // kinds of locale.
  write_file("p\xF6.uls", testing::make_line({}));
  EXPECT_EQ(check({"--tsv", "r.cfg", "p\xF6.uls"}, real_files(), true).out,
            "p\\366.uls\t1\texcluded\t100\t1\tto\t1234\n");
  EXPECT_EQ(check({"--tsv", "r.cfg", "p\xF6.uls"}, real_files(), false).out,
            "p\xF6.uls\t1\texcluded\t100\t1\tto\t1234\n");
}

// A file that cannot be read as text is refused before anything is
// written: UTF-16 text by its byte-order mark first (it holds NUL bytes
// too), then a NUL byte anywhere before the Ctrl-Z that ends it.
TEST_F(CheckMain, RulesThatCannotBeReadAsText) {
  const std::string utf16 = "the rules file is UTF-16 text, from which no rule can be read; save it as plain text "
                            "(ASCII or UTF-8)";
  const std::string nul = "holds NUL bytes (is it UTF-16 text? save it as plain text)";
  // The lengths are given because a string made from a bare literal would end at its first NUL.
  // The second row is UTF-16 without a byte-order mark, so it gets the message on NUL bytes; the
  // last has its NUL after the Ctrl-Z and is accepted.
  struct Case {
    std::string rules;
    std::string err;  // after "vmsel-check: r.cfg: "; empty for none
  } cases[] = {
      {std::string("R>s\0le\r\n", 8), nul},
      {std::string("T\0>\0X\0\r\0\n\0", 10), nul},
      {std::string("\xFF\xFET\0>\0X\0\r\0\n\0", 12), utf16},
      {std::string("\xFE\xFF\0T\0>\0X\0\r\0\n", 12), utf16},
      {std::string("R>sale\r\n\x1A\0", 10), ""},
  };
  write_file("b.uls", testing::make_line({}));
  for (const Case& c : cases) {
    write_file("r.cfg", c.rules);
    // The first list spells out its type because the compiler deduces the element type from it;
    // the bare brace lists after it have no type of their own.
    for (const std::vector<const char*>& args :
         {std::vector<const char*>{"r.cfg"}, {"r.cfg", "b.uls"}, {"--tsv", "--usage", "r.cfg", "b.uls"}}) {
      const Result r = check(args);
      if (c.err.empty()) {
        // Only a status of 2 would mean that the file was refused. Whether the rules have warnings
        // is not the question here, so 0 and 1 both pass.
        EXPECT_LT(r.status, 2) << r.err;
        continue;
      }
      EXPECT_EQ(r.status, 2) << c.err;
      EXPECT_EQ(r.out, "") << c.err;
      EXPECT_EQ(r.err, "vmsel-check: r.cfg: " + c.err + "\n");
    }
  }
}

TEST_F(CheckMain, StatusTellsWhetherTheRulesHaveWarnings) {
  write_file("good.cfg", "T>KEPS\r\n");
  write_file("bad.cfg", "T>KEPS\r\n T>ALL\r\n");
  write_file("b.uls", testing::make_line({}));
  Result good = check({"good.cfg"});
  EXPECT_EQ(good.status, 0);
  // 12 is the length of "no warnings\n", the line on which the report ends. Change the two
  // together.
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
  // The "--" only ends the options, so this round is a plain text run with the same number of
  // arguments as the --tsv round.
  for (const char* tsv : {"--tsv", "--"}) {
    Result bad = check({tsv, "bad.cfg", "b.uls"});
    EXPECT_EQ(bad.status, 0) << tsv;
    EXPECT_EQ(bad.err, rules_warning + line_warning) << tsv;
    Result good = check({tsv, "good.cfg", "b.uls"});
    EXPECT_EQ(good.status, 0) << tsv;
    EXPECT_EQ(good.err, line_warning) << tsv;
    EXPECT_EQ(good.out.find("warning:"), std::string::npos) << good.out;
  }
  EXPECT_EQ(check({"--tsv", "good.cfg", "b.uls"}).out,
            "b.uls\t1\tselected\t0\t0\t-\t\nb.uls\t2\tselected\t100\t0\t-\t1234\n");
  EXPECT_EQ(check({"bad.cfg", "nothere.uls"}).status, 2);
}

TEST_F(CheckMain, WarningsPastTheFirstThousandAreCountedNotShown) {
  // The listed warnings stop at 1000, so the rows take the limit itself, one more, and a count far
  // beyond it: 200000 - 1000 leaves 199000 not shown.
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
    for (int i = 0; i < c.lines; ++i) rules += ">PERSONAL\r\n";
    write_file("r.cfg", rules);
    Result r = check({"r.cfg"});
    EXPECT_EQ(r.status, 1) << c.lines;
    const std::string last = "r.cfg:1000: warning: '>PERSONAL' without a number changes nothing: PERSONAL stays 0\n";
    const std::size_t at = r.out.find(last);
    ASSERT_NE(at, std::string::npos) << c.lines;
    // The 13 are the summary's lines: four kinds of entry, the same four to keep, PERSONAL, the
    // columns, MAXSIZE, MAXGET and the count of warnings. For 1001 rules lines that makes 1000 + 1
    // + 13 = 1014. A new summary line changes this number.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1000 + (c.more[0] != '\0') + 13) << c.lines;
    // With exactly 1000 lines this compares two empty strings, so it is the count of lines above
    // that shows nothing was added.
    EXPECT_EQ(r.out.substr(at + last.size(), std::strlen(c.more)), c.more) << c.lines;
    // The closing count takes in the warnings that were not listed, so it is c.lines and not 1000.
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
  // The warning itself is on standard error, yet the summary still counts it. "head" is reported
  // as 5 bytes, 4 letters and the line feed: the carriage return is not counted.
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
