/*
 * Checks what is said of rules that nearly matched: a word found only inside longer words, and an
 * entry that decided nothing though fields begin with it or differ by blanks. Each test writes
 * rules and listings into the fixture's directory, runs the command through check(), and compares
 * standard error once near_lines has taken the warnings out. The last test looks at standard
 * output, where the same findings are rows of a table. The expected texts also fix the order in
 * which rules and fields are named, so a change to counting or sorting shows up here.
 */
#include "check/near_miss.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/check_run.h"
#include "support/listing_line.h"
#include "support/temp_dir.h"

namespace vmsel::check {
namespace {

using testing::LineFields;
using testing::make_line;
using testing::write_file;

// The other fields keep the defaults of LineFields. A short value fills its column with blanks,
// which is why the expected texts name fields such as 'PB2   ' and 'SMITH '.
std::string line(const std::string& to, const std::string& ad, const std::string& from, const std::string& rem) {
  LineFields f;
  f.to = to;
  f.ad = ad;
  f.from = from;
  f.rem = rem;
  return testing::dos(make_line(f));
}

// What standard error says besides the rules file's own warnings.
std::string near_lines(const std::string& err) {
  // The lines kept retain their line feeds and order, so the result compares directly with the
  // expected text, and is empty when nothing was said.
  std::string out;
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = err.find('\n', at) + 1;
    const std::string l = err.substr(at, end - at);
    if (l.find(": warning: ") == std::string::npos) out += l;
    at = end;
  }
  return out;
}

// A new fixture is made for each test, so no test finds the files of another.
class NearMiss : public ::testing::Test {
 protected:
  testing::TempDir dir;
};

// Each case: rules, the listings' lines, and what is said of the rules
// that nearly matched; "" where nothing is.
TEST_F(NearMiss, WhatIsSaidAndWhatStaysSilent) {
  // Words and entries are noted differently. 'Wholesale' and 'wholesale' are one word, named as
  // first seen, though both lines count towards the 3. The fields 'XX0SAT' and 'xx0sat' stay apart
  // with 2 lines and 1, even though F>XX0SA begins both.
  struct Case {
    const char* name;
    std::string rules;
    // In the last case the first character is replaced by a mark, so the line keeps its length and
    // its columns and differs from a message in the mark alone.
    std::vector<std::string> lines;
    // At most three are named. Fields go by their number of lines: of PB1 to PB4, seen 1, 2, 2 and
    // 2 times, PB1 is left out although it came first. Words go in the order they were met.
    std::string said;
  } cases[] = {
      {"a word only inside longer words, each noted once in either case",
       "R>sale\r\n",
       {line("ALL", "EU", "PA3XYZ", "Wholesale offer"), line("ALL", "EU", "PA3XYZ", "SALESMEN wanted"),
        line("ALL", "EU", "PA3XYZ", "wholesale again")},
       "r.cfg:1: 'R>sale' matched 3 lines, each inside a longer word ('Wholesale', 'SALESMEN')\n"},
      {"one line, and a digit joins a word as a letter does",
       "R>ep\r\n",
       {line("ALL", "EU", "PA3XYZ", "ep3 tonight")},
       "r.cfg:1: 'R>ep' matched 1 line, inside a longer word ('ep3')\n"},
      {"at most three words are named",
       "R>ep\r\n",
       {line("ALL", "EU", "PA3XYZ", "Step"), line("ALL", "EU", "PA3XYZ", "Epidemic"),
        line("ALL", "EU", "PA3XYZ", "deep"), line("ALL", "EU", "PA3XYZ", "sepia")},
       "r.cfg:1: 'R>ep' matched 4 lines, each inside a longer word ('Step', 'Epidemic', 'deep')\n"},
      {"a word found on its own once is what was meant",
       "R>ep\r\n",
       {line("ALL", "EU", "PA3XYZ", "Step"), line("ALL", "EU", "PA3XYZ", "Step and ep. 4"),
        line("ALL", "EU", "PA3XYZ", "Epidemic")},
       ""},
      {"a word is on its own beside a blank it ends in",
       "R>ep \r\n",
       {line("ALL", "EU", "PA3XYZ", "deep sea")},
       "r.cfg:1: 'R>ep ' matched 1 line, inside a longer word ('deep ')\n"},
      {"a line an earlier rule decided is no match of the word",
       "T>ALL\r\nR>sale\r\n",
       {line("ALL", "EU", "PA3XYZ", "Wholesale")},
       ""},
      {"a keep word likewise",
       "+R>cup\r\nT>ALL\r\n",
       {line("ALL", "EU", "PA3XYZ", "cupboard for sale")},
       "r.cfg:1: '+R>cup' matched 1 line, inside a longer word ('cupboard')\n"},
      {"an entry cut short: the fields it begins, the most frequent first",
       "F>XX0SA\r\n",
       {line("ALL", "EU", "XX0SAX", "a"), line("ALL", "EU", "XX0SAT", "b"), line("ALL", "EU", "xx0sat", "c"),
        line("ALL", "EU", "XX0SAT", "d")},
       "r.cfg:1: 'F>XX0SA' decided nothing; did you mean 'XX0SAT' (2 lines), 'XX0SAX' (1 line) or 'xx0sat' (1 "
       "line)?\n"},
      {"blanks before the value",
       "A> SALES\r\n",
       {line("ALL", "SALES", "PA3XYZ", "a"), line("ALL", "SALES", "PA3XYZ", "b")},
       "r.cfg:1: 'A> SALES' decided nothing; did you mean 'SALES ' (2 lines)?\n"},
      {"blanks before the field",
       "T>SYSOP\r\n",
       {line(" SYSOP", "EU", "PA3XYZ", "a")},
       "r.cfg:1: 'T>SYSOP' decided nothing; did you mean ' SYSOP' (1 line)?\n"},
      {"a keep entry, and the three most frequent of four fields",
       "+F>PB\r\n",
       {line("ALL", "EU", "PB1", "a"), line("ALL", "EU", "PB2", "a"), line("ALL", "EU", "PB2", "a"),
        line("ALL", "EU", "PB3", "a"), line("ALL", "EU", "PB3", "a"), line("ALL", "EU", "PB4", "a"),
        line("ALL", "EU", "PB4", "a")},
       "r.cfg:1: '+F>PB' decided nothing; did you mean 'PB2   ' (2 lines), 'PB3   ' (2 lines) or 'PB4   ' (2 "
       "lines)?\n"},
      {"an entry that decided a line is silent",
       "F>XX0SA\r\n",
       {line("ALL", "EU", "XX0SAT", "a"), line("ALL", "EU", "XX0SA", "b")},
       ""},
      {"a field another entry of the list is, is no near miss",
       "T>SMIT\r\nT>SMITH\r\n",
       {line("SMITH", "EU", "PA3XYZ", "a"), line("SMITHY", "EU", "PA3XYZ", "a")},
       "r.cfg:1: 'T>SMIT' decided nothing; did you mean 'SMITHY' (1 line)?\n"},
      {"a duplicate never decides, and says nothing more",
       "T>SM\r\nt>sm\r\n",
       {line("SMITH", "EU", "PA3XYZ", "a")},
       "r.cfg:1: 'T>SM' decided nothing; did you mean 'SMITH ' (1 line)?\n"},
      {"an entry of blanks, which begins every field, is left alone",
       "A>\r\n",
       {line("ALL", "EU", "PA3XYZ", "a")},
       ""},
      {"the rules file's order, across the lists",
       "R>ep\r\nT>AL\r\n",
       {line("ALL", "EU", "PA3XYZ", "Step")},
       "r.cfg:1: 'R>ep' matched 1 line, inside a longer word ('Step')\n"
       "r.cfg:2: 'T>AL' decided nothing; did you mean 'ALL   ' (1 line)?\n"},
      {"short lines, R-lines and marked lines are no messages to match",
       "T>AL\r\nR>ep\r\n",
       {"R" + line("ALL", "EU", "PA3XYZ", "Step").substr(1), "*" + line("ALL", "EU", "PA3XYZ", "Step").substr(1),
        "ALL\r\n"},
       ""},
  };
  for (const Case& c : cases) {
    // Each case overwrites both files, so nothing of the case before it remains.
    write_file("r.cfg", c.rules);
    std::string listing;
    for (const std::string& l : c.lines) listing += l;
    write_file("a.uls", listing);
    // Standard error must read the same whichever form standard output takes.
    for (const char* option : {"--tsv", "--usage"}) {
      const Result r = check({option, "r.cfg", "a.uls"});
      // A near miss is advice and leaves the status of a dry run at 0.
      EXPECT_EQ(r.status, 0) << c.name;
      EXPECT_EQ(near_lines(r.err), c.said) << c.name << ", " << option;
    }
  }
}

// Over all the listings: an entry that decides a line in the last one
// decided something; one that decides in none is told of once, with the
// fields of every listing.
TEST_F(NearMiss, OverAllTheListings) {
  // F>XX0SA decides the line in b.uls, which silences it although XX0SAT in a.uls begins with it.
  // T>SYS decides nothing in any listing.
  write_file("r.cfg", "F>XX0SA\r\nT>SYS\r\n");
  write_file("a.uls", line("SYSOP", "EU", "XX0SAT", "a"));
  write_file("b.uls", line("SYSOP", "EU", "XX0SA", "b"));
  // a.uls is given twice and counted twice, so SYSOP has 3 lines: one from each reading of a.uls
  // and one from b.uls. The line that F>XX0SA decides is among them.
  const Result r = check({"r.cfg", "a.uls", "b.uls", "a.uls"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(near_lines(r.err), "r.cfg:2: 'T>SYS' decided nothing; did you mean 'SYSOP ' (3 lines)?\n");
}

// The fields kept for an entry are the first kKeptNear distinct ones: a
// value first met after them is not counted, however often it comes.
TEST_F(NearMiss, FieldsKeptAreBounded) {
  write_file("r.cfg", "F>PB\r\n");
  std::string listing;
  // Numbers from 100 up give distinct values that all begin with PB and fill the places for kept
  // fields exactly.
  for (std::size_t i = 0; i < kKeptNear; ++i) listing += line("ALL", "EU", "PB" + std::to_string(100 + i), "a");
  // With 5 lines this value would be named first if it were counted, so its absence from the
  // answer shows the bound at work.
  for (int i = 0; i < 5; ++i) listing += line("ALL", "EU", "PBLATE", "a");
  // A value already kept goes on being counted when the places are full: PB100 rises to 2 and
  // leads, and the others, tied at 1, follow in the order they were met.
  listing += line("ALL", "EU", "PB100", "a");
  write_file("a.uls", listing);
  const Result r = check({"r.cfg", "a.uls"});
  EXPECT_EQ(near_lines(r.err), "r.cfg:1: 'F>PB' decided nothing; did you mean 'PB100 ' (2 lines), 'PB101 ' (1 line) "
                               "or 'PB102 ' (1 line)?\n");
}

// Standard output has them only in --tsv with --usage, as rows of their
// own after the usage; the text's output is as without them.
TEST_F(NearMiss, RowsOfTheirOwnInTsvWithUsage) {
  // The third rule's value begins with a tab and no area field in the listing comes near it, so it
  // adds no row below.
  write_file("r.cfg", "R>sale\r\nF>XX0SA\r\nA>\tSALES\r\n");
  write_file("a.uls", line("ALL", "EU", "XX0SAT", "Wholesale") + line("ALL", "EU", "XX0SAX", "Salesmen") +
                          line("ALL", "EU", "XX0SAT", "a"));
  const Result tsv = check({"--tsv", "--usage", "r.cfg", "a.uls"});
  EXPECT_EQ(tsv.status, 0);
  // The table is found by its heading and compared to the end of the output, so nothing may follow
  // it.
  const std::size_t at = tsv.out.find("rules\tline\tkey\tvalue\tnear\t");
  ASSERT_NE(at, std::string::npos) << tsv.out;
  // Each word or field has a row of its own with its own count: XX0SAT is on the first and third
  // lines, so 2. Rows follow the rules file first, then the order used on standard error.
  EXPECT_EQ(tsv.out.substr(at),
            "rules\tline\tkey\tvalue\tnear\tseen\tlines\n"
            "r.cfg\t1\tR>\tsale\tinside\tWholesale\t1\n"
            "r.cfg\t1\tR>\tsale\tinside\tSalesmen\t1\n"
            "r.cfg\t2\tF>\tXX0SA\tbegins\tXX0SAT\t2\n"
            "r.cfg\t2\tF>\tXX0SA\tbegins\tXX0SAX\t1\n");
  // Without --usage the table is left out altogether, its heading included.
  EXPECT_EQ(check({"--tsv", "r.cfg", "a.uls"}).out.find("\tnear\t"), std::string::npos);
  const Result text = check({"--usage", "r.cfg", "a.uls"});
  // In text form the finding goes to standard error alone.
  EXPECT_EQ(text.out.find("did you mean"), std::string::npos);
  EXPECT_NE(text.err.find("r.cfg:2: 'F>XX0SA' decided nothing; did you mean"), std::string::npos) << text.err;

  // The third kind of row, "blanks": the value is printed with its leading blank and the field
  // with its trailing one, so the difference can be seen in the columns themselves.
  write_file("r.cfg", "A> SALES\r\n");
  write_file("a.uls", line("ALL", "SALES", "XX0SAT", "a"));
  EXPECT_NE(check({"--tsv", "--usage", "r.cfg", "a.uls"}).out.find("\nr.cfg\t1\tA>\t SALES\tblanks\tSALES \t1\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vmsel::check
