// A user's mistakes, each run on the real binary: a rules file saved as
// UTF-16 or holding NUL bytes, a limit with a unit, a name typed in
// another case, a listing made read-only, and the summary line a script
// keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/process.h"
#include "support/temp_dir.h"

namespace vmsel::testing {
namespace {

namespace fs = std::filesystem;

// A copy of the file in dir, with the mode given, for a run as another
// user that may not read the checkout.
fs::path copy_for_anyone(const fs::path& from, const fs::path& dir, fs::perms mode) {
  const fs::path to = dir / from.filename();
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, mode);
  return to;
}

// The sanitizers' options as set, "NAME=VALUE" for env, each suppressions
// file they name replaced by a copy in dir.
std::vector<std::string> sanitizer_options_for_anyone(const fs::path& dir) {
  std::vector<std::string> out;
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const char* set = std::getenv(name);
    if (set == nullptr) continue;
    std::string value = set;
    const std::string key = "suppressions=";
    if (std::size_t at = value.find(key); at != std::string::npos) {
      at += key.size();
      const std::size_t end = value.find_first_of(" :", at);
      const std::size_t len = end == std::string::npos ? std::string::npos : end - at;
      const fs::path copy = copy_for_anyone(value.substr(at, len), dir, fs::perms(0644));
      value.replace(at, len, copy.string());
    }
    out.push_back(std::string(name) + "=" + value);
  }
  return out;
}

class Mistakes : public ::testing::Test {
 protected:
  ScratchDir scratch{"vmsel-mistakes"};
  // Declared after scratch, which must exist first. The runs keep their .out and .err files in the
  // parent of this directory, so names_in(work) sees only what the test and the program put there.
  fs::path work = scratch.sub("work");

  Proc check(std::vector<std::string> args) {
    // make_proc leaves program empty, which start() takes to mean the selector, so the checker has
    // to be set before start().
    Proc p = make_proc(work, std::move(args));
    p.program = VMSEL_CHECK_BINARY;
    start(p);
    finish(p);
    return p;
  }

  // The binary run in work as user 65534, when root can start it so here;
  // it and what it reads at its start come from a directory of the test's
  // own, wherever the checkout lies and whoever may read it.
  std::optional<Proc> run_as_another_user(std::vector<std::string> args) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) return std::nullopt;
    chmod(scratch.path().c_str(), 0755);
    const fs::path bin = scratch.sub("bin");
    fs::permissions(bin, fs::perms(0755));
    Proc p = make_proc(work, std::move(args));
    p.program = copy_for_anyone(VMSEL_BINARY, bin, fs::perms(0755)).string();
    p.prefix = {"env"};
    for (const std::string& option : sanitizer_options_for_anyone(bin)) p.prefix.push_back(option);
    for (const char* arg : {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"})
      p.prefix.push_back(arg);
    start(p);
    finish(p);
    if (p.status == 127 || p.err.find("setpriv") != std::string::npos) return std::nullopt;
    return p;
  }
};

// A listing line in the default columns, CR LF ended.
std::string uls(int number, const char* size, const char* to) {
  char buf[128];
  // The line opens with four blanks, the first of which becomes the star of a marked message: "*
  // 1001". The four-digit number therefore starts four characters after the star.
  std::snprintf(buf, sizeof buf, "    %4d     %5s %-6s EU     XX1AAA 970105 Bulletin\r\n", number, size, to);
  return buf;
}

// The sizes add up to 9,300 bytes. The rule T>SYSOP used below drops 1003 and leaves 2000 + 7000 =
// 9,000.
const std::string kListing = uls(1001, "2000", "ALL") + uls(1002, "7000", "ALL") + uls(1003, "300", "SYSOP");

TEST_F(Mistakes, Utf16RulesAreRefusedBeforeAnythingChanges) {
  const std::string text = "T>SYSOP\r\n";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char c : text) {
    // The braces make a string of these two characters. Parentheses would call the count-and-fill
    // constructor instead and give c copies of NUL.
    le += std::string{c, '\0'};
    be += std::string{'\0', c};
  }
  for (const std::string& rules : {le, be}) {
    write_file(work / "R.CFG", rules);
    write_file(work / "B.ULS", kListing);
    Proc p = run_binary(work, {"B.ULS", "R.CFG"});
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.out, "\r\n*** Error: Config File 'R.CFG' is UTF-16 text.\r\n");
    EXPECT_EQ(p.err,
              "VMSEL41b: R.CFG: the rules file is UTF-16 text, from which no rule can be read; save it as plain "
              "text (ASCII or UTF-8)\n");
    EXPECT_EQ(read_file(work / "B.ULS"), kListing);
    // No temporary or backup file may stay behind after the refusal either.
    EXPECT_EQ(names_in(work), "B.ULS R.CFG");
    Proc c = check({"R.CFG", "B.ULS"});
    EXPECT_EQ(c.status, 2);
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(c.err,
              "vmsel-check: R.CFG: the rules file is UTF-16 text, from which no rule can be read; save it as plain "
              "text (ASCII or UTF-8)\n");
  }
}

// UTF-16 text without its byte-order mark, or a stray NUL byte, which
// would cut a word short at it: "R>s", excluding every remark with an s.
TEST_F(Mistakes, RulesWithNulBytesAreRefusedBeforeAnythingChanges) {
  std::string utf16;
  for (char c : std::string("T>SYSOP\r\n")) utf16 += std::string{c, '\0'};
  for (const std::string& rules : {std::string("R>s\0le\r\n", 8), utf16}) {
    write_file(work / "R.CFG", rules);
    write_file(work / "B.ULS", kListing);
    Proc p = run_binary(work, {"B.ULS", "R.CFG"});
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.out, "\r\n*** Error: Config File 'R.CFG' holds NUL bytes.\r\n");
    EXPECT_EQ(p.err,
              "VMSEL41b: R.CFG: holds NUL bytes (is it UTF-16 text? save it as plain text); nothing was changed\n");
    EXPECT_EQ(read_file(work / "B.ULS"), kListing);
    EXPECT_EQ(names_in(work), "B.ULS R.CFG");
    Proc c = check({"R.CFG", "B.ULS"});
    EXPECT_EQ(c.status, 2);
    EXPECT_EQ(c.out, "");
    EXPECT_EQ(c.err, "vmsel-check: R.CFG: holds NUL bytes (is it UTF-16 text? save it as plain text)\n");
  }
  // After the Ctrl-Z that ends the file nothing is read.
  write_file(work / "R.CFG", std::string("T>SYSOP\r\n\x1A\0\0", 12));
  Proc p = run_binary(work, {"B.ULS", "R.CFG"});
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_NE(read_file(work / "B.ULS"), kListing);
}

// Which of the three messages (2000, 7000 and 300 bytes) each limit lets
// through, as the rewritten listing marks them.
TEST_F(Mistakes, UnitsOnTheLimits) {
  struct Case {
    const char* rules;
    const char* marked;  // the message numbers marked, in order
    const char* warning;  // vmsel-check's, or empty; a limit not read as written VMSEL41b tells too
    bool told = false;
  } cases[] = {
      {">MAXSIZE 6k\r\n", "1001 1003", ""},
      {">MAXSIZE 6 KB\r\n", "1001 1003", ""},
      {">MAXSIZE 6\tkb\r\n", "1001 1003", ""},
      {">MAXSIZE 7000b\r\n", "1001 1002 1003", ""},
      {">MAXSIZE 1M\r\n", "1001 1002 1003",
       "R.CFG:1: warning: >MAXSIZE 1048576 bytes is over 99999, the largest size a five-character size field holds: "
       "no message is over it\n"},
      {">MAXSIZE 6kx\r\n", "", "R.CFG:1: warning: 'kx' after the number is not read: the limit is 6 bytes\n", true},
      {">MAXSIZE 6 kilo\r\n", "", "R.CFG:1: warning: 'kilo' after the number is not read: the limit is 6 bytes\n",
       true},
      {">MAXGET 2\r\n", "1001", ""},
      {">MAXGET 2.5\r\n", "1001", "R.CFG:1: warning: '.5' after the number is not read: the limit is 2 Kb\n", true},
      {">MAXGET 1.5M\r\n", "1003", "R.CFG:1: warning: '.5M' after the number is not read: the limit is 1 Kb\n", true},
      {">MAXGET 1.5 MB\r\n", "1003", "R.CFG:1: warning: '.5 MB' after the number is not read: the limit is 1 Kb\n",
       true},
      {"; budget\r\n>MAXGET 1,5M\r\n", "1003",
       "R.CFG:2: warning: ',5M' after the number is not read: the limit is 1 Kb\n", true},
      {">MAXGET 2300 B\r\n", "1001 1003", ""},
      {">MAXGET 1 mb\r\n", "1001 1002 1003", ""},
  };
  for (const Case& c : cases) {
    write_file(work / "R.CFG", c.rules);
    write_file(work / "B.ULS", kListing);
    Proc p = run_binary(work, {"B.ULS", "R.CFG"});
    EXPECT_EQ(p.status, 0) << c.rules;
    EXPECT_EQ(p.err, c.told ? "VMSEL41b: " + std::string(c.warning) : "") << c.rules;
    std::string marked;
    const std::string out = read_file(work / "B.ULS");
    for (std::size_t at = out.find("*   "); at != std::string::npos; at = out.find("*   ", at + 1))
      marked += (marked.empty() ? "" : " ") + out.substr(at + 4, 4);
    EXPECT_EQ(marked, c.marked) << c.rules;
    write_file(work / "B.ULS", kListing);
    Proc k = check({"R.CFG"});
    EXPECT_EQ(k.status, *c.warning == '\0' ? 0 : 1) << c.rules;
    if (*c.warning != '\0') {
      EXPECT_EQ(k.out.rfind(c.warning, 0), 0u) << c.rules << k.out;
    } else {
      EXPECT_NE(k.out.find("\nno warnings\n"), std::string::npos) << c.rules << k.out;
    }
  }
}

// A listing typed where the rules file goes, as when several boards are
// given at once: it holds no key, so every message would be selected.
TEST_F(Mistakes, ListingGivenAsTheRulesFileIsRefused) {
  const std::string board3 = "HAMNET-BBS  listing for PA9NC\r\n" + kListing + uls(1004, "12", "ALL");
  write_file(work / "BOARD2.ULS", kListing);
  write_file(work / "BOARD3.ULS", board3);
  write_file(work / "MY.CFG", "T>SYSOP\r\n");
  const std::string refused = "VMSEL41b: BOARD3.ULS: looks like a listing, not a rules file; nothing was changed\n";
  Proc p = run_binary(work, {"BOARD2.ULS", "BOARD3.ULS", "MY.CFG"});
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, "\r\n*** Error: Config File 'BOARD3.ULS' looks like a listing.\r\n");
  EXPECT_EQ(p.err, refused +
                       "VMSEL41b: a run takes one listing, then its rules file; for several: for f in BOARD2.ULS "
                       "BOARD3.ULS; do VMSEL41b \"$f\" MY.CFG; done (or vmsel-check MY.CFG BOARD2.ULS BOARD3.ULS to "
                       "see them all at once)\n");
  EXPECT_EQ(read_file(work / "BOARD2.ULS"), kListing);
  EXPECT_EQ(read_file(work / "BOARD3.ULS"), board3);
  EXPECT_EQ(names_in(work), "BOARD2.ULS BOARD3.ULS MY.CFG");

  p = run_binary(work, {"BOARD3.ULS", "board3.uls"});
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, "\r\n*** Error: Config File 'BOARD3.ULS' looks like a listing.\r\n");
  EXPECT_EQ(p.err, refused);
  EXPECT_EQ(read_file(work / "BOARD3.ULS"), board3);

  // vmsel-check warns of it as before.
  Proc c = check({"BOARD3.ULS"});
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.out.find("BOARD3.ULS: warning: this reads as a listing, not as rules: no key, and 4 of its 5 lines"),
            std::string::npos)
      << c.out;
}

// What is not refused: a real rules file that keeps listing lines as
// comments, a comment alone that happens to be shaped as one, one such
// line among other comments. Those without a key say that they hold none.
TEST_F(Mistakes, RulesFilesWithListingLinesAreNotRefused) {
  const std::string no_rule = "VMSEL41b: R.CFG: holds no rule: every message is selected\n";
  struct Case {
    std::string rules;
    const char* marked;
    std::string err;
  } cases[] = {
      {"; not these:\r\n" + uls(990, "5000", "SYSOP") + uls(991, "5000", "SYSOP") + "T>SYSOP\r\n", "1001 1002", ""},
      {"* written     19960301 by PA9NC\r\n", "1001 1002 1003", no_rule},
      {"; my rules for the board, one day\r\n" + uls(990, "5000", "SYSOP") + "; and the sales, kept apart\r\n",
       "1001 1002 1003", no_rule},
      {"", "1001 1002 1003", no_rule},
  };
  for (const Case& c : cases) {
    write_file(work / "R.CFG", c.rules);
    write_file(work / "B.ULS", kListing);
    Proc p = run_binary(work, {"B.ULS", "R.CFG"});
    EXPECT_EQ(p.status, 0) << c.rules;
    EXPECT_EQ(p.out, "") << c.rules;
    EXPECT_EQ(p.err, c.err) << c.rules;
    std::string marked;
    const std::string out = read_file(work / "B.ULS");
    for (std::size_t at = out.find("*   "); at != std::string::npos; at = out.find("*   ", at + 1))
      marked += (marked.empty() ? "" : " ") + out.substr(at + 4, 4);
    EXPECT_EQ(marked, c.marked) << c.rules;
  }
}

// vmsel-check opens what VMSEL41b opens for a name typed in another case.
TEST_F(Mistakes, TheCheckerFindsNamesInAnotherCase) {
  write_file(work / "BOARD1.CFG", "T>SYSOP\r\n");
  write_file(work / "BOARD1.ULS", kListing);
  Proc c = check({"board1.cfg", "board1.uls"});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_NE(c.out.find("board1.uls:3: excluded: TO 'SYSOP ', by board1.cfg:1 'T>SYSOP'"), std::string::npos) << c.out;
  write_file(work / "Board1.cfg", "T>ALL\r\n");
  c = check({"board1.cfg"});
  EXPECT_EQ(c.status, 2);
  EXPECT_EQ(c.err, "vmsel-check: board1.cfg: No such file or directory; did you mean BOARD1.CFG or Board1.cfg?\n");
}

// After a run, the listing's kept lines are marked: no rule decides them
// again, which --usage says, with the way to see what the rules would.
TEST_F(Mistakes, UsageAfterARunSaysTheLinesWereMarked) {
  write_file(work / "R.CFG", "T>SYSOP\r\nT>NOBODY\r\n");
  write_file(work / "B.ULS", kListing);
  ASSERT_EQ(run_binary(work, {"B.ULS", "R.CFG"}).status, 0);
  const std::string note =
      "2 lines were marked before (a '*' in column 1): selected again whatever the rules say, so no rule above "
      "decided them; --fresh shows what the rules decide on them\n";
  Proc c = check({"--usage", "R.CFG", "B.ULS"});
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_TRUE(c.out.ends_with(note)) << c.out;
  c = check({"--usage", "--tsv", "R.CFG", "B.ULS"});
  EXPECT_EQ(c.err, "vmsel-check: " + note);
  c = check({"--usage", "--fresh", "R.CFG", "B.ULS"});
  EXPECT_EQ(c.out.find("marked before"), std::string::npos) << c.out;
  EXPECT_EQ(c.err, "");
}

TEST_F(Mistakes, ANameInAnotherCaseIsFoundWhenItIsTheOnlyOne) {
  write_file(work / "BOARD1.CFG", "T>SYSOP\r\n");
  write_file(work / "BOARD1.ULS", kListing);
  Proc p = run_binary(work, {"--summary", "board1.uls", "board1.cfg"});
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(p.out, "board1.uls: 2 of 3 messages selected, Get 8 Kb (9,000 bytes) of 8 Kb counted\n");
  EXPECT_NE(read_file(work / "BOARD1.ULS").find("*   1001"), std::string::npos) << "replaced under its own name";
  EXPECT_EQ(names_in(work), "BOARD1.CFG BOARD1.ULS");

  // Through a directory typed as it is.
  fs::create_directory(work / "Mail");
  write_file(work / "Mail" / "b.uls", kListing);
  p = run_binary(work, {"Mail/B.ULS", "BOARD1.cfg"});
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(names_in(work / "Mail"), "b.uls");
  EXPECT_NE(read_file(work / "Mail" / "b.uls").find("*   1001"), std::string::npos);
  p = run_binary(work, {"mail/B.ULS", "BOARD1.CFG"});
  EXPECT_EQ(p.err, "VMSEL41b: mail/B.ULS: cannot open the listing (No such file or directory)\n");
}

TEST_F(Mistakes, SeveralNamesInAnotherCaseAreNamedNotGuessed) {
  write_file(work / "BOARD1.CFG", "T>SYSOP\r\n");
  write_file(work / "Board1.cfg", "T>ALL\r\n");
  write_file(work / "BOARD1.ULS", kListing);
  write_file(work / "board1.ULS", kListing);
  // The listing is typed exactly, so its twin board1.ULS raises no question and only the rules
  // file is in doubt.
  Proc p = run_binary(work, {"BOARD1.ULS", "board1.cfg"});
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, "\r\n*** Error: Config File 'BOARD1.CFG' not found.\r\n");
  EXPECT_EQ(p.err,
            "VMSEL41b: board1.cfg: cannot read the rules file (No such file or directory); did you mean BOARD1.CFG "
            "or Board1.cfg?\n");
  p = run_binary(work, {"--summary", "Board1.uls", "BOARD1.CFG"});
  // A missing listing counts as nothing to select and exits 0, unlike the missing rules file
  // above.
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.err,
            "VMSEL41b: Board1.uls: cannot open the listing (No such file or directory); did you mean BOARD1.ULS or "
            "board1.ULS?\n");
  EXPECT_EQ(p.out, "Board1.uls: not found, nothing selected\n");
  EXPECT_EQ(read_file(work / "BOARD1.ULS"), kListing);
  EXPECT_EQ(read_file(work / "board1.ULS"), kListing);
}

// A listing no one may write is kept, whoever runs, root included.
TEST_F(Mistakes, ReadOnlyListingIsNotReplaced) {
  write_file(work / "R.CFG", "T>SYSOP\r\n");
  write_file(work / "B.ULS", kListing);
  chmod((work / "B.ULS").c_str(), 0444);
  Proc p = run_binary(work, {"--summary", "B.ULS", "R.CFG"});
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.err, "VMSEL41b: B.ULS: cannot replace the listing (it is read-only); it is unchanged\n");
  EXPECT_EQ(p.out, "\r\n") << "no summary of a run that failed";
  EXPECT_EQ(read_file(work / "B.ULS"), kListing);
  EXPECT_EQ(names_in(work), "B.ULS R.CFG");
}

// Another user's listing, writable by its owner only, in a directory
// anyone may write (where a rename over it would succeed).
TEST_F(Mistakes, ReadOnlyForThisUserIsNotReplaced) {
  write_file(work / "R.CFG", "T>SYSOP\r\n");
  write_file(work / "B.ULS", kListing);
  chmod((work / "B.ULS").c_str(), 0644);
  chmod((work / "R.CFG").c_str(), 0644);
  chmod(work.c_str(), 01777 & ~01000);
  const std::optional<Proc> p = run_as_another_user({"B.ULS", "R.CFG"});
  if (!p) GTEST_SKIP() << "cannot run as another user";
  EXPECT_EQ(p->status, 1);
  EXPECT_EQ(p->err, "VMSEL41b: B.ULS: cannot replace the listing (it is read-only); it is unchanged\n");
  EXPECT_EQ(read_file(work / "B.ULS"), kListing);
  struct stat st {};
  ASSERT_EQ(stat((work / "B.ULS").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "still root's file";
  EXPECT_EQ(names_in(work), "B.ULS R.CFG");
}

// The scratch file is made in the current directory: in one the user may
// not write to, the line says what to do.
TEST_F(Mistakes, NoScratchFileInADirectoryThatCannotBeWritten) {
  write_file(work / "R.CFG", "T>SYSOP\r\n");
  write_file(work / "B.ULS", kListing);
  chmod((work / "B.ULS").c_str(), 0666);
  chmod((work / "R.CFG").c_str(), 0644);
  chmod(work.c_str(), 0755);
  const std::optional<Proc> p = run_as_another_user({"B.ULS", "R.CFG"});
  if (!p) GTEST_SKIP() << "cannot run as another user";
  EXPECT_EQ(p->status, 1);
  EXPECT_EQ(p->err, "VMSEL41b: " + fs::canonical(work).string() +
                        "/TEMP.$$$: cannot create the scratch file (Permission denied); the listing is unchanged; "
                        "run it from a directory you can write to\n");
  EXPECT_EQ(read_file(work / "B.ULS"), kListing);
  EXPECT_EQ(names_in(work), "B.ULS R.CFG");
}

TEST_F(Mistakes, SummaryWithoutAScreenAndWithoutTheOption) {
  write_file(work / "R.CFG", "T>SYSOP\r\n");
  write_file(work / "B.ULS", kListing + "short\r\n" + uls(1004, "1", "ALL"));
  Proc p = run_binary(work, {"B.ULS", "-s", "R.CFG"});
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.out, "B.ULS: 3 of 4 messages selected, Get 8 Kb (9,001 bytes) of 8 Kb counted\n");
  write_file(work / "B.ULS", uls(1004, "1", "ALL"));
  p = run_binary(work, {"--summary", "--", "B.ULS", "R.CFG"});
  EXPECT_EQ(p.out, "B.ULS: 1 of 1 message selected, Get 0 Kb (1 byte) of 0 Kb counted\n");
  p = run_binary(work, {"B.ULS", "R.CFG"});
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "");
}

}  // namespace
}  // namespace vmsel::testing
