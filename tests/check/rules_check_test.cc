/*
 * Exercises the rules-file checker on small rules texts held in memory. Text goes through
 * StringFiles into a DosReader, check_rules reads it to the end and fills a RulesReport, and the
 * tests look at that report's warnings, rules, origins and summary. The warning tables go through
 * warnings_for, which also adds the Ctrl-Z warning, while the later tests call check_rules
 * themselves. Most comparisons take the full list or text, so an extra warning, a changed order or
 * a reworded message fails as surely as a missing one.
 */
#include "check/rules_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_files.h"
#include "support/same_rules.h"
#include "support/temp_dir.h"

namespace vmsel::check {
namespace {

using Strings = std::vector<std::string>;

// The warnings for a rules file, each as "LINE: text".
Strings warnings_for(const std::string& data) {
  // The 100 is the size of a read block, so a longer text reaches the reader in several pieces.
  // CtrlZFarFromTheStart counts its bytes against this number: change it and that test no longer
  // puts the Ctrl-Z at the end of a block.
  testing::StringFiles files(data, 100);
  DosReader in(files, 0);
  RulesReport report;
  check_rules(in, report);
  // Asked after check_rules, once the reader has come to the end of the rules. The Ctrl-Z warning
  // is a step of its own here, so a test that calls check_rules directly does not take it. A
  // Ctrl-Z with nothing behind it gives no warning.
  if (in.bytes_after_ctrl_z()) warn_ctrl_z(report);
  Strings out;
  // The line number is kept apart from the text in a Warning; joining them lets one string
  // comparison check both.
  for (const Warning& w : report.warnings) out.push_back(std::to_string(w.line) + ": " + w.text);
  return out;
}

std::string entries(char key, int n) {
  std::string out;
  // The key is made a string first: a char plus a literal would be pointer arithmetic, not joined
  // text.
  for (int i = 0; i < n; ++i) out += std::string(1, key) + ">E" + std::to_string(i) + "\r\n";
  return out;
}

// Covers the lists, >PERSONAL and >POSTST, and lines that only look like keys. Numbers that do not
// fit 16 bits wrap round: 65536 becomes 0, -70000 + 65536 gives -4464, and 65556 - 65536 gives 20,
// which happens to be the default of P_TO. Cuts count bytes: 'KEPS   weather satellites' is 25
// long, so 6 are stored and the other 19 are quoted as dropped.
TEST(RulesCheck, EachWarningWithItsLine) {
  // The 20 letters and blanks plus 234 dots fill one read piece exactly, so the T> put after them
  // opens the second piece and is taken for a key. The expected 261 bytes are 254 + 6 for T>KEPS +
  // 1 for the line feed; the carriage return is not counted. With one dot more or fewer, T> would
  // no longer stand at the start of a piece.
  const std::string long_comment = "This comment runs on" + std::string(234, '.');  // 254 bytes
  // Some literals in the table are split after a hex escape, as in "\x9F" "e". The escape takes in
  // every hex digit that follows, so without the split a letter from a to f, in either case, would
  // become part of the number.
  struct Case {
    const char* name;
    std::string file;
    // The expected warnings in the order they are reported; an empty list means that the file must
    // give none. One line can give several: for a >PERSONAL that wraps and also replaces an
    // earlier one, the wrap comes first and the override second, both with the same line number.
    Strings want;
  } cases[] = {
      {"clean file", "Comment\r\nT>KEPS\r\nt>wx\r\nA>OOSTEN\r\nF>XX0JUN\r\nR>chain letter\r\n>PERSONAL 1\r\n", {}},
      {"key after a blank", "Comment\r\n T>ALL  <- no key\r\n",
       {"2: key 'T>' after 1 blank is not recognised: the line is ignored (a key starts in column 1)"}},
      {"key after tabs", "\t\t>personal 1\r\n",
       {"1: key '>personal' after 2 tabs is not recognised: the line is ignored (a key starts in column 1)"}},
      {"comment after a value, cut off",
       "T>KEPS   weather satellites\r\n",
       {"1: T> value is 25 characters long, cut to 6: stored 'KEPS  ', ' weather satellites' is dropped "
        "(a comment after a value is read as part of it)"}},
      {"long value cut", "x\nF>XX0JUNIOR\n",
       {"2: F> value is 9 characters long, cut to 6: stored 'XX0JUN', 'IOR' is dropped"}},
      {"value cut inside non-ASCII bytes", "F>M\xC3\xBC" "ller\r\n",
       {"1: F> value is 7 bytes long, cut to 6: stored 'M\\xC3\\xBClle', 'r' is dropped (the value holds non-ASCII "
        "bytes: the listing's fields are six bytes, in the host's code page)"}},
      {"Latin-1 value cut, with a comment", "T>J\xF6rgensen ok\r\n",
       {"1: T> value is 12 bytes long, cut to 6: stored 'J\\xF6rgen', 'sen ok' is dropped (a comment after a value "
        "is read as part of it; the value holds non-ASCII bytes: the listing's fields are six bytes, in the host's "
        "code page)"}},
      {"remark word cut inside non-ASCII bytes", "R>Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBC" "nchen!\r\n",
       {"1: R> word is 21 bytes long, cut to 20: stored 'Gr\\xC3\\xBC\\xC3\\x9Fe aus M\\xC3\\xBCnchen', '!' is "
        "dropped (a comment after a value is read as part of it; the word holds non-ASCII bytes: it is cut at 20 "
        "bytes, in the host's code page)"}},
      {"non-ASCII value that fits", "F>M\xC3\xBC" "ll\r\nR>M\xC3\xBC" "nchen\r\n", {}},
      {"comment kept in the entry", "A>WW #\r\n",
       {"1: A> value holds text after a blank: stored 'WW #  ' is one entry (a comment after a value is read as "
        "part of it)"}},
      {"remark word cut", "R>for sale, two antennas cheap\r\n",
       {"1: R> word is 28 characters long, cut to 20: stored 'for sale, two antenn', 'as cheap' is dropped "
        "(a comment after a value is read as part of it)"}},
      {"remark word cut after a blank", "R>nineteen letters... x\r\n",
       {"1: R> word is 21 characters long, cut to 20: stored 'nineteen letters... ' (1 trailing blank), 'x' is "
        "dropped (a comment after a value is read as part of it)"}},
      {"trailing blanks of a remark word", "R>keps  \r\n",
       {"1: R> word ends in 2 blanks, which are part of it: stored 'keps  ', so it is found only with 2 blanks after "
        "it"}},
      {"trailing tab of an entry", "T>KEPS\t\r\n",
       {"1: T> value ends in 1 tab, which is part of it: stored 'KEPS\\t ' matches only a TO field with the tab (a "
        "value is padded with blanks, not tabs)"}},
      {"trailing blanks of an entry are its padding", "T>KEPS  \r\nT>SMITH    \r\nR>chain letter\r\n", {}},
      {"value that begins with a blank", "T> KEPS\r\n",
       {"1: T> value begins with a blank, which is part of it: stored ' KEPS ' matches only a TO field that begins "
        "with one"}},
      {"empty remark word", "R>sale\r\nR>\r\n",
       {"2: empty R> word: it is found in every remark, so every message that is not already marked, short or an "
        "R-line is excluded"}},
      {"empty and blank entries", "T>\r\nA>   \r\nF>",
       {"1: empty T> value: stored 6 blanks, which match only a TO field of six blanks",
        "2: A> value of only blanks: stored 6 blanks, which match only an AD field of six blanks",
        "3: empty F> value: stored 6 blanks, which match only a FROM field of six blanks"}},
      {"the 101st entry of a list", entries('A', 100) + "T>ALL\r\nA>LAST\r\n",
       {"102: A> value 'LAST' is dropped: the AD list is full with 100 entries"}},
      {"duplicate entry", "T>KEPS\r\nA>KEPS\r\nt>keps \r\n",
       {"3: duplicate of the TO entry on line 1: 'keps  ' never decides"}},
      {"remark word that holds an earlier one", "R>sale\r\nR>SALE\r\nR>Wholesale\r\n",
       {"2: duplicate of the remark word on line 1: 'SALE' never decides",
        "3: R> word 'Wholesale' never decides: a remark that holds it also holds 'sale', the word on line 1, which "
        "is tried first"}},
      {"personal without a number", ">PERSONAL yes\r\n>PERSONAL\r\n",
       {"1: '>PERSONAL' without a number changes nothing: PERSONAL stays 0 ('yes' is no number)",
        "2: '>PERSONAL' without a number changes nothing: PERSONAL stays 0"}},
      {"personal wrapped to 16 bits", ">PERSONAL 65536\r\n",
       {"1: >PERSONAL number 65536 does not fit 16 bits: PERSONAL is 0, so lines flagged P are excluded"}},
      {"personal overridden", ">PERSONAL 1\r\nx\r\n>PERSONAL -70000\r\n",
       {"3: >PERSONAL number -70000 does not fit 16 bits: PERSONAL is -4464",
        "3: >PERSONAL overrides the one on line 1: PERSONAL was 1, is now -4464"}},
      {"postst without a number", ">POSTST\r\n>POSTST five\r\n",
       {"1: '>POSTST' without a number changes no column",
        "2: '>POSTST' without a number changes no column ('five' is no number)"}},
      {"postst with fewer columns", ">POSTST 5 10\r\n>POSTST 5,11,14\r\n",
       {"1: >POSTST sets only 2 of the 8 columns; the others keep P_SIZE 14, P_TO 20, P_AD 27, P_FROM 34, P_DATE "
        "41, P_REM 48",
        "2: >POSTST sets only 1 of the 8 columns (reading stops at ',11,14'); the others keep P_FLAG 10, P_SIZE 14, "
        "P_TO 20, P_AD 27, P_FROM 34, P_DATE 41, P_REM 48",
        "2: >POSTST overrides columns set before: P_MES 5 -> 5 (line 1)"}},
      {"postst wrapped and below 1", ">POSTST 5 11 14 65556 0 34 41 -2\r\n",
       {"1: >POSTST number 65556 does not fit 16 bits: P_TO is 20",
        "1: P_AD is 0, a column below 1: the AD field reads as empty, so no AD entry matches",
        "1: P_REM is -2, a column below 1: the remark reads as empty, so only an empty R> word is found in it"}},
      {"misspelt keys",
       ">PERSONL 1\r\n>POSTS 5\r\n>COLUMNS 5\r\nX>VALUE\r\nTO>SMITH\r\nT >SMITH\r\nPERSONAL 1\r\nPersonal mail is "
       "kept\r\n",
       {"1: '>PERSONL' is no key, so the line is ignored (did you mean '>PERSONAL'?)",
        "2: '>POSTS' is no key, so the line is ignored (did you mean '>POSTST'?)",
        "3: '>COLUMNS' is no key, so the line is ignored (the keys that begin with '>' are >PERSONAL, >POSTST, >MAXSIZE "
        "and >MAXGET)",
        "4: 'X>' is no key, so the line is ignored (the keys are T>, A>, F>, R>, >PERSONAL, >POSTST, +T>, +A>, +F>, "
        "+R>, >MAXSIZE and >MAXGET)",
        "5: 'TO>' is no key, so the line is ignored (did you mean 'T>'?)",
        "6: 'T >' is no key, so the line is ignored (did you mean 'T>'?)",
        "7: 'PERSONAL' is no key, so the line is ignored (did you mean '>PERSONAL'?)"}},
      {"keys with another sign or a blank inside",
       "T=SMITH\r\nF: XX9SPM\r\n> PERSONAL 1\r\n>>POSTST 5\r\n> a remark\r\nA: note\r\nTo: the sysop\r\nX=1\r\n",
       {"1: 'T=' is no key, so the line is ignored (did you mean 'T>'?)",
        "2: 'F:' is no key, so the line is ignored (did you mean 'F>'?)",
        "3: '> PERSONAL' is no key, so the line is ignored (did you mean '>PERSONAL'?)",
        "4: '>>POSTST' is no key, so the line is ignored (did you mean '>POSTST'?)",
        "6: 'A:' is no key, so the line is ignored (did you mean 'A>'?)"}},
      {"key after bytes that show as nothing", "\xEF\xBB\xBFT>KEPS\r\n\xC2\xA0T>ALL\r\n\xEF\xBB\xBF Comment\r\n"
       "\xEF\xBB\xBF" "F>XX0JUN\r\n",
       {"2: key 'T>' after 1 no-break space is not recognised: the line is ignored (a key starts in column 1)",
        "4: key 'F>' after a byte-order mark is not recognised: the line is ignored (a key starts in column 1; only a "
        "byte-order mark at the very start of the file is skipped)"}},
      {"byte-order mark then a blank", "\xEF\xBB\xBF T>KEPS\r\n",
       {"1: key 'T>' after 1 blank is not recognised: the line is ignored (a key starts in column 1)"}},
      {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBFT>KEPS\r\n",
       {"1: key 'T>' after a byte-order mark is not recognised: the line is ignored (a key starts in column 1; only a "
        "byte-order mark at the very start of the file is skipped)"}},
      {"key misread as part of a long line", long_comment + "T>KEPS\r\nT>WX\r\n",
       {"1: line is 261 bytes long with its line feed: it is read in 2 pieces of at most 254 bytes, each taken as "
        "a line of its own",
        "1: bytes 255-261 of the line are read as a line of their own, which begins with the key 'T>'"}},
      {"long key line", "R>" + std::string(300, 'x') + "\r\nT>WX",
       {"1: line is 303 bytes long with its line feed: it is read in 2 pieces of at most 254 bytes, each taken as "
        "a line of its own",
        "1: R> word is 252 characters long, cut to 20: stored 'xxxxxxxxxxxxxxxxxxxx', '" + std::string(232, 'x') +
            "' is dropped"}},
      {"ctrl-z before the end", "T>KEPS\r\n\x1AT>WX\r\n",
       {"2: a Ctrl-Z ends the file here: the rest of it is ignored"}},
      {"ctrl-z in a line", "T>KEPS\x1AT>WX\r\n",
       {"1: a Ctrl-Z ends the file here: the rest of it is ignored"}},
      {"ctrl-z at the very end", "T>KEPS\r\n\x1A", {}},
      {"lines counted by line feeds", "a\rb\r\n\r\n\nT>KEPS\t\n",
       {"4: T> value ends in 1 tab, which is part of it: stored 'KEPS\\t ' matches only a TO field with the tab (a "
        "value is padded with blanks, not tabs)"}},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports each failing case by its name.
  for (const Case& c : cases) EXPECT_EQ(warnings_for(c.file), c.want) << c.name;
}

// Lines as the review adds them at the end of a rules file: the key, then
// a field less the blanks at its end (in the listing's own case, from one
// to six characters) or a word as typed. Each is read as meant: no
// warning of its form; a keep against an exclusion of the same field is
// warned of as overriding it, which is what it does.
TEST(RulesCheck, LinesTheReviewAddsHaveNoFormWarnings) {
  const std::string file =
      "T>SYSOP\r\nF>XX9SPM\r\n"
      "F>XX0SAT\r\nA>EU\r\nT>ALL\r\nF>xx1abc\r\nA>N\r\nF>DL-1/P\r\n"
      "+F>DL1ABC\r\n+A>NL\r\nR>for sale\r\n+R>Urgent\r\nR>tin 1\r\n+T>SYSOP\r\n";
  // The two literals are one string, so exactly one warning is expected. Since the full list is
  // compared, a warning about the form of any of the fourteen lines fails the test.
  EXPECT_EQ(warnings_for(file),
            Strings{"14: +T> value 'SYSOP ' is also an exclusion entry, the T> entry 'SYSOP ' on line 1: the keep "
                    "wins, so that entry never excludes"});
}

// Covers the keep lists and the two limits. A bare number means bytes for >MAXSIZE but Kb for
// >MAXGET: '6 kilo' gives 6 bytes, while '2.5' gives 2 Kb. A unit overrides that, so '2 MB' is
// 2048 Kb and '1000 b' is 1000 bytes. A number too large for 64 bits stops at the largest signed
// value, unlike the 16-bit numbers of >PERSONAL and >POSTST, which wrap.
TEST(RulesCheck, BudgetWarnings) {
  struct Case {
    const char* name;
    std::string file;
    Strings want;
  } cases[] = {
      {"clean budget", "T>ALL\r\n+T>SYSOP\r\nR>sale\r\n+R>amsat\r\n>MAXSIZE 60000\r\n>MAXGET 500\r\n", {}},
      {"keep entry also an exclusion entry", "F>XX0SAT\r\n+f>xx0sat\r\n", {"2: +F> value 'xx0sat' is also an exclusion entry, the F> entry 'XX0SAT' on line 1: the keep wins, so that entry never excludes"}},
      {"exclusion entry also a keep entry", "+T>SYSOP\r\nx\r\nT>sysop\r\n", {"3: T> value 'sysop ' is also a keep entry, the +T> entry 'SYSOP ' on line 1: the keep wins, so this entry never excludes"}},
      {"the same value in another field is no matter", "T>XX0SAT\r\n+F>XX0SAT\r\n", {}},
      {"keep word holding an exclusion word", "R>sat\r\n+R>AMSAT news\r\n", {"2: +R> word 'AMSAT news' holds the R> word 'sat' on line 1: a remark that holds both is kept"}},
      {"exclusion word holding a keep word", "+R>sat\r\nR>amsat\r\n", {"2: R> word 'amsat' never excludes: a remark that holds it also holds the +R> word 'sat' on line 1, which keeps it"}},
      {"exclusion word inside a later keep word", "R>amsat\r\n+R>sat\r\n", {"2: +R> word 'sat' is found in every remark that holds the R> word 'amsat' on line 1: the keep wins, so that word never excludes"}},
      {"keep word inside a later exclusion word", "+R>AMSAT news\r\nR>sat\r\n", {"2: R> word 'sat' is part of the +R> word 'AMSAT news' on line 1: a remark that holds both is kept"}},
      {"empty keep word", "+R>\r\n", {"1: empty +R> word: it is found in every remark, so it keeps every message that reaches it (every one that is not already marked, short or an R-line)"}},
      {"duplicate keep entry", "+A>NL\r\n+a>nl\r\n", {"2: duplicate of the keep AD entry on line 1: 'nl    ' never decides"}},
      {"101st keep entry", [] {
         std::string out;
         for (int i = 0; i < 101; ++i) out += "+R>(" + std::to_string(i) + ")\r\n";
         return out;
       }(),
       {"101: +R> word '(100)' is dropped: the keep remark list is full with 100 entries"}},
      {"limits without a number", ">MAXSIZE\r\n>MAXGET Kb\r\n", {"1: '>MAXSIZE' without a number changes nothing: the size limit stays off",
        "2: '>MAXGET' without a number changes nothing: the limit on Get stays off ('Kb' is no number)"}},
      {"limits of 0 or less", ">MAXSIZE 0\r\n>MAXGET -5\r\n", {"1: >MAXSIZE 0 is 0 or less: the size limit is off",
        "2: >MAXGET -5 is 0 or less: the limit on Get is off"}},
      {"limit overridden", ">MAXGET 500\r\n>MAXGET 0\r\n>maxget\r\n>MAXGET 100\r\n", {"2: >MAXGET 0 is 0 or less: the limit on Get is off",
        "2: >MAXGET overrides the one on line 1: MAXGET was 500 Kb, is now off",
        "3: '>MAXGET' without a number changes nothing: the limit on Get stays off",
        "4: >MAXGET overrides the one on line 2: MAXGET was off, is now 100 Kb"}},
      {"size limit no size can pass", ">MAXSIZE 99999\r\n>MAXSIZE 100000\r\n", {"2: >MAXSIZE 100000 bytes is over 99999, the largest size a five-character size field holds: no message is over it",
        "2: >MAXSIZE overrides the one on line 1: MAXSIZE was 99999 bytes, is now 100000 bytes"}},
      {"huge limit", ">MAXGET 99999999999999999999\r\n", {"1: >MAXGET number 99999999999999999999 does not fit 64 bits: MAXGET is 9223372036854775807 bytes"}},
      {"units", ">MAXSIZE 6k\r\n>MAXGET 2 MB\r\n>maxget 1000 b\r\n", {"3: >MAXGET overrides the one on line 2: MAXGET was 2048 Kb, is now 1000 bytes"}},
      {"text not read after the number", ">MAXGET 2.5\r\n>MAXSIZE 6kx\r\n>MAXSIZE 6 kilo\r\n", {"1: '.5' after the number is not read: the limit is 2 Kb",
        "2: 'kx' after the number is not read: the limit is 6 bytes",
        "3: 'kilo' after the number is not read: the limit is 6 bytes",
        "3: >MAXSIZE overrides the one on line 2: MAXSIZE was 6 bytes, is now 6 bytes"}},
      {"text not read after the unit", ">MAXSIZE 1 K bytes\r\n", {"1: 'bytes' after the unit is not read: the limit is 1024 bytes"}},
      {"1 byte", ">MAXSIZE 1\r\n", {}},
      {"misspelt keep keys", "+ T>SMITH\r\n+TO>SMITH\r\n+f=XX0SAT\r\n+X>1\r\n+ note\r\n>MAXSIZ 5\r\n>MAX 5\r\n", {"1: '+ T>' is no key, so the line is ignored (did you mean '+T>'?)",
        "2: '+TO>' is no key, so the line is ignored (did you mean '+T>'?)",
        "3: '+f=' is no key, so the line is ignored (did you mean '+F>'?)",
        "4: '+X>' is no key, so the line is ignored (the keys that begin with '+' are +T>, +A>, +F> and +R>)",
        "6: '>MAXSIZ' is no key, so the line is ignored (did you mean '>MAXSIZE'?)",
        "7: '>MAX' is no key, so the line is ignored (did you mean '>MAXSIZE'?)"}},
      {"keep key after a blank", " +T>ALL\r\n", {"1: key '+T>' after 1 blank is not recognised: the line is ignored (a key starts in column 1)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(warnings_for(c.file), c.want) << c.name;
}

TEST(RulesCheck, CtrlZFarFromTheStart) {
  // The Ctrl-Z ends a read block of its own: what follows is found by
  // reading on.
  const std::string file = std::string(98, '.') + "\n\x1A" + "T>WX\r\n";
  // 98 dots, a line feed and the Ctrl-Z make 100 bytes, just the block size that warnings_for
  // sets, so the T>WX behind it arrives only with the next read.
  EXPECT_EQ(warnings_for(file), Strings{"2: a Ctrl-Z ends the file here: the rest of it is ignored"});
  // The same block with nothing after it: a Ctrl-Z at the end of a block must not by itself be
  // taken for one with text behind it.
  EXPECT_EQ(warnings_for(std::string(98, '.') + "\n\x1A"), Strings{});
}

TEST(RulesCheck, BundledExampleHasOneWarning) {
  const std::string file = testing::read_file(std::string(VMSEL_SOURCE_DIR) + "/examples/BOARD1.CFG");
  // Stops here if nothing was read, so that the failure points to the file and not to a missing
  // warning.
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(warnings_for(file),
            Strings{"24: key 'T>' after 1 blank is not recognised: the line is ignored (a key starts in column 1)"});
}

// Two figures are kept apart: warning_count goes on counting, while the warnings list stops at
// kKeptWarnings, so a rules file full of mistakes cannot make the list grow without end.
TEST(RulesCheck, WarningsPastTheFirstThousandAreOnlyCounted) {
  // Fills a report that the caller owns, since these checks need its count and list, not the
  // joined strings of warnings_for.
  const auto check = [](const std::string& data, RulesReport& report) {
    testing::StringFiles files(data, 4096);
    DosReader in(files, 0);
    check_rules(in, report);
  };
  std::string many;
  // A >PERSONAL without a number changes nothing, so it gives one warning and never an override as
  // well. Warnings and lines therefore run in step, which the counts below rely on.
  for (int i = 0; i < 200000; ++i) many += ">PERSONAL\r\n";
  RulesReport report;
  check(many, report);
  EXPECT_EQ(report.warning_count, 200000u);
  ASSERT_EQ(report.warnings.size(), kKeptWarnings);
  EXPECT_EQ(report.warnings.front().line, 1);
  EXPECT_EQ(report.warnings.back().line, 1000);

  // A line read in pieces says so before its other warnings, even when
  // that pushes one of them past the kept ones.
  const std::string piece = "R>" + std::string(252, 'x');
  const std::string in_pieces = piece + piece + piece + "\r\n";
  RulesReport alone;
  // Checked alone first, to learn how many warnings this line gives and what its first one says,
  // without writing either down here.
  check(in_pieces, alone);
  // At least two are needed: with a single warning there would be no order to test.
  ASSERT_GE(alone.warnings.size(), 2u);
  // rfind with position 0 looks only at the start of the text, so this asks whether it begins with
  // 'line is '.
  EXPECT_EQ(alone.warnings.front().text.rfind("line is ", 0), 0u) << alone.warnings.front().text;
  std::string before;
  for (int i = 0; i < 999; ++i) before += ">PERSONAL\r\n";
  RulesReport at_the_limit;
  check(before + in_pieces, at_the_limit);
  // The warnings that found no room are still counted.
  EXPECT_EQ(at_the_limit.warning_count, 999 + alone.warning_count);
  ASSERT_EQ(at_the_limit.warnings.size(), kKeptWarnings);
  EXPECT_EQ(at_the_limit.warnings[998].line, 999);
  EXPECT_EQ(at_the_limit.warnings.back().line, 1000);
  EXPECT_EQ(at_the_limit.warnings.back().text, alone.warnings.front().text);
}

// read_rules and check_rules must come to the same rules, or the warnings would describe rules
// other than those applied. The text takes in an ignored line, a >POSTST with only two columns and
// 102 FROM entries, two more than the list holds.
TEST(RulesCheck, RulesAreReadAsVmsel41bReadsThem) {
  const std::string file = "T>KEPS\r\n T>ALL\r\nR>sale\r\n>POSTST 5 10\r\n>PERSONAL 3\r\n" + entries('F', 102);
  // Each reading gets its own files and its own reader, since a reader that has gone through the
  // text cannot serve the second call.
  testing::StringFiles plain_files(file), checked_files(file);
  DosReader plain(plain_files, 0), checked(checked_files, 0);
  Rules rules;
  read_rules(plain, rules);
  RulesReport report;
  check_rules(checked, report);
  EXPECT_TRUE(testing::same_rules(rules, report.rules));
}

// The report remembers which line each rule in force came from. Entries keep the line of their own
// key, while a setting given twice keeps the later one.
TEST(RulesCheck, OriginsOfTheRulesInForce) {
  testing::StringFiles files("T>KEPS\r\nR>sale\r\nT>WX\r\n>PERSONAL 1\r\n>POSTST 5 10\r\n>PERSONAL 0\r\n>POSTST 6\r\n");
  DosReader in(files, 0);
  RulesReport report;
  check_rules(in, report);
  // An assertion, since the lines below index the second entry.
  ASSERT_EQ(report.entries_of(RuleKey::kTo).size(), 2u);
  EXPECT_EQ(report.entries_of(RuleKey::kTo)[1].line, 3);
  EXPECT_EQ(report.entries_of(RuleKey::kTo)[1].text, "T>WX");
  EXPECT_EQ(report.entries_of(RuleKey::kRemark)[0].line, 2);
  EXPECT_EQ(report.origin_of(RuleKey::kPersonal).line, 6);
  EXPECT_EQ(report.origin_of(RuleKey::kPersonal).text, ">PERSONAL 0");
  EXPECT_EQ(report.columns[0].line, 7);
  EXPECT_EQ(report.columns[1].line, 5);
  EXPECT_EQ(report.columns[2].line, 0);
}

TEST(RulesCheck, Summary) {
  struct Case {
    const char* name;
    std::string file;
    std::string want;
  } cases[] = {
      {"empty file", "",
       "TO entries (0 of 100):\n"
       "AD entries (0 of 100):\n"
       "FROM entries (0 of 100):\n"
       "remark words (0 of 100):\n"
       "keep TO entries (0 of 100):\nkeep AD entries (0 of 100):\nkeep FROM entries (0 of 100):\nkeep remark words (0 of 100):\n"
       "PERSONAL 0 (the default): lines flagged P are excluded\n"
       "columns (the defaults): P_MES 5, P_FLAG 11, P_SIZE 14, P_TO 20, P_AD 27, P_FROM 34, P_DATE 41, P_REM 48\n"
       "MAXSIZE off (the default)\nMAXGET off (the default)\n"
       "no warnings\n"},
      {"lists, personal and some columns", "T>KEPS\r\nT>\r\nR>for sale\r\n>PERSONAL 1\r\n>POSTST 5 10\r\n" +
                                               entries('F', 103),
       "TO entries (2 of 100): 'KEPS  ' '      '\n"
       "AD entries (0 of 100):\n"
       "FROM entries (100 of 100, 3 more dropped): 'E0    ' 'E1    ' 'E2    ' 'E3    ' 'E4    ' 'E5    ' 'E6    ' "
       "'E7    ' 'E8    ' 'E9    ' 'E10   ' 'E11   ' 'E12   ' 'E13   ' 'E14   ' 'E15   ' 'E16   ' 'E17   ' 'E18   ' "
       "'E19   ' 'E20   ' 'E21   ' 'E22   ' 'E23   ' 'E24   ' 'E25   ' 'E26   ' 'E27   ' 'E28   ' 'E29   ' 'E30   ' "
       "'E31   ' 'E32   ' 'E33   ' 'E34   ' 'E35   ' 'E36   ' 'E37   ' 'E38   ' 'E39   ' 'E40   ' 'E41   ' 'E42   ' "
       "'E43   ' 'E44   ' 'E45   ' 'E46   ' 'E47   ' 'E48   ' 'E49   ' 'E50   ' 'E51   ' 'E52   ' 'E53   ' 'E54   ' "
       "'E55   ' 'E56   ' 'E57   ' 'E58   ' 'E59   ' 'E60   ' 'E61   ' 'E62   ' 'E63   ' 'E64   ' 'E65   ' 'E66   ' "
       "'E67   ' 'E68   ' 'E69   ' 'E70   ' 'E71   ' 'E72   ' 'E73   ' 'E74   ' 'E75   ' 'E76   ' 'E77   ' 'E78   ' "
       "'E79   ' 'E80   ' 'E81   ' 'E82   ' 'E83   ' 'E84   ' 'E85   ' 'E86   ' 'E87   ' 'E88   ' 'E89   ' 'E90   ' "
       "'E91   ' 'E92   ' 'E93   ' 'E94   ' 'E95   ' 'E96   ' 'E97   ' 'E98   ' 'E99   '\n"
       "remark words (1 of 100): 'for sale'\n"
       "keep TO entries (0 of 100):\nkeep AD entries (0 of 100):\nkeep FROM entries (0 of 100):\nkeep remark words (0 of 100):\n"
       "PERSONAL 1 (line 4): the flag is not looked at\n"
       "columns: P_MES 5 (line 5), P_FLAG 10 (line 5), P_SIZE 14, P_TO 20, P_AD 27, P_FROM 34, P_DATE 41, P_REM 48\n"
       "MAXSIZE off (the default)\nMAXGET off (the default)\n"
       "5 warnings\n"},
      {"keep lists and limits", "+T>SYSOP\r\n+F>XX0SAT\r\n+R>amsat\r\n+R>sat\r\n>MAXSIZE 60000\r\n>MAXGET 500\r\n",
       "TO entries (0 of 100):\n"
       "AD entries (0 of 100):\n"
       "FROM entries (0 of 100):\n"
       "remark words (0 of 100):\n"
       "keep TO entries (1 of 100): 'SYSOP '\n"
       "keep AD entries (0 of 100):\n"
       "keep FROM entries (1 of 100): 'XX0SAT'\n"
       "keep remark words (2 of 100): 'amsat' 'sat'\n"
       "PERSONAL 0 (the default): lines flagged P are excluded\n"
       "columns (the defaults): P_MES 5, P_FLAG 11, P_SIZE 14, P_TO 20, P_AD 27, P_FROM 34, P_DATE 41, P_REM 48\n"
       "MAXSIZE 60000 bytes (line 5): a message of more than that is excluded\n"
       "MAXGET 500 Kb (line 6): the messages got add up to at most that, as far as keep entries allow\n"
       "no warnings\n"},
      {"a limit turned off", ">MAXSIZE 1\r\n>MAXSIZE -1\r\n",
       "TO entries (0 of 100):\nAD entries (0 of 100):\nFROM entries (0 of 100):\nremark words (0 of 100):\n"
       "keep TO entries (0 of 100):\nkeep AD entries (0 of 100):\nkeep FROM entries (0 of 100):\n"
       "keep remark words (0 of 100):\n"
       "PERSONAL 0 (the default): lines flagged P are excluded\n"
       "columns (the defaults): P_MES 5, P_FLAG 11, P_SIZE 14, P_TO 20, P_AD 27, P_FROM 34, P_DATE 41, P_REM 48\n"
       "MAXSIZE off (line 2)\n"
       "MAXGET off (the default)\n"
       "2 warnings\n"},
  };
  for (const Case& c : cases) {
    testing::StringFiles files(c.file);
    DosReader in(files, 0);
    RulesReport report;
    check_rules(in, report);
    // The closing line of the summary counts the warnings of check_rules alone, as no Ctrl-Z
    // warning is added here.
    EXPECT_EQ(rules_summary(report), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vmsel::check
