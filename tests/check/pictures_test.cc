// The pictures of vmsel-check: the bars, the sizes' histogram (--sizes)
// and the bars of --usage, in block characters and in '#'.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "check/bars.h"
#include "check/size_picture.h"
#include "support/check_run.h"
#include "support/listing_line.h"
#include "support/temp_dir.h"

namespace vmsel::check {
namespace {

using testing::LineFields;
using testing::make_line;
using testing::write_file;

std::string line(std::uint32_t size, const std::string& to = "ALL", const std::string& rem = "Nice weather") {
  LineFields f;
  f.size = std::to_string(size);
  // The size is set to the right in five columns. It must have at most five digits, as the
  // subtraction is unsigned and would wrap for a longer one.
  f.size.insert(0, 5 - f.size.size(), ' ');
  f.to = to;
  f.rem = rem;
  return testing::dos(make_line(f));
}

// Cuts text at its line feeds and drops them, so that a row's width can be measured and its end
// compared.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Gives each test a directory of its own; the tests of bar and size_class need no files and do
// without it.
class Pictures : public ::testing::Test {
 protected:
  testing::TempDir dir;
};

// The length is value / most * cells, kept to an eighth of a cell with blocks and to whole cells
// with '#'. A value above 0 shows at least the smallest mark: 1 of 1000 over 4 cells is 0.004 of a
// cell, yet draws one eighth. Where most is 0 there is no scale, and the bar is empty.
TEST(Bars, EighthsWholeCellsAndTheLeastThatShows) {
  struct Case {
    std::uint64_t value, most;
    std::size_t cells;
    bool blocks;
    std::string want;
  } cases[] = {
      {8, 8, 4, true, "\u2588\u2588\u2588\u2588"},
      {5, 8, 4, true, "\u2588\u2588\u258C"},       // 2.5 cells
      {1, 8, 4, true, "\u258C"},                   // half a cell
      {1, 1000, 4, true, "\u258F"},                // an eighth, not nothing
      {0, 1000, 4, true, ""},
      {5, 8, 4, false, "###"},                     // 2.5 rounds up
      {1, 1000, 4, false, "#"},
      {3, 0, 4, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bar(c.value, c.most, c.cells, c.blocks, false), c.want) << c.value << "/" << c.most;
    // With the last argument true the bar is filled up to its full width. Columns are counted and
    // not bytes, since a block character takes three bytes in UTF-8.
    EXPECT_EQ(columns_of(bar(c.value, c.most, c.cells, c.blocks, true)), c.cells) << c.value << "/" << c.most;
  }
}

TEST(SizeClasses, UnderOneKbThenPowersOfTwo) {
  // Class 0 ends at 1023 and class n starts at 1024 * 2^(n-1). So 6000 lies in 4096 to 8191, class
  // 3, and 99999 in 65536 to 131071, class 7. The largest 32-bit size lies above 2^31 and gives
  // class 22.
  const std::pair<std::uint64_t, std::size_t> cases[] = {
      {0, 0}, {1023, 0}, {1024, 1}, {2047, 1}, {2048, 2}, {6000, 3}, {99999, 7}, {UINT32_MAX, 22}};
  for (const auto& [size, c] : cases) EXPECT_EQ(size_class(size), c) << size;
}

// The bundled example's budget, drawn as a terminal of 80 columns shows
// it, in a UTF-8 locale and in another.
TEST_F(Pictures, SizesOfTheBundledExample) {
  const std::string examples = std::string(VMSEL_SOURCE_DIR) + "/examples/";
  // Copied under bare names because the rows print the file's name: a directory in front would
  // change the text and the length of the line drawn after it.
  write_file("BUDGET.CFG", testing::read_file(examples + "BUDGET.CFG"));
  write_file("BOARD1.ULS", testing::read_file(examples + "BOARD1.ULS"));
  // Named strings, so that the pointers from c_str() stay valid through all three calls.
  const std::string rules = "BUDGET.CFG", listing = "BOARD1.ULS";
  const Result utf8 = check({"--sizes", rules.c_str(), listing.c_str()});
  EXPECT_EQ(utf8.status, 0) << utf8.err;
  // The bar has 44 of the 80 columns, and the fullest class, with 10 messages, fills it. 8
  // messages make 35.2 cells, drawn as 35 and a quarter; 1 message makes 4.4, drawn as 4 and three
  // eighths. The row of >MAXSIZE stands after 4-8 Kb, the class that holds 6000.
  EXPECT_EQ(utf8.out,
            "size                                                      messages  Kb  selected\n"
            "under 1 Kb  ██████████████████████                               5   3         2\n"
            "1-2 Kb      ████████████████████████████████████████████        10  15         7\n"
            "2-4 Kb      ███████████████████████████████████▎                 8  22         4\n"
            "4-8 Kb      ██████████████████████                               5  27         1\n"
            ">MAXSIZE    6000 bytes (BUDGET.CFG:23) ──────────── leaves out 2 messages, 15 Kb\n"
            "8-16 Kb     ████▍                                                1   9         0\n"
            ">MAXGET 26 Kb (BUDGET.CFG:24) leaves out 3 messages the rules select, 11 Kb\n");

  // The last argument turns the block characters off, as in a locale that is not UTF-8.
  const Result plain = check({"--sizes", rules.c_str(), listing.c_str()}, real_files(), false);
  const std::vector<std::string> rows = lines_of(plain.out);
  ASSERT_EQ(rows.size(), 8u) << plain.out;
  EXPECT_EQ(rows[1], "under 1 Kb  ######################                               5   3         2");
  // The same 35.2 cells, rounded to 35 whole ones; the other columns stay where they were.
  EXPECT_EQ(rows[3], "2-4 Kb      ###################################                  8  22         4");
  EXPECT_EQ(rows[5].find("\u2500"), std::string::npos);
  EXPECT_NE(rows[5].find(":23) ---"), std::string::npos) << rows[5];

  const Result tsv = check({"--sizes", "--tsv", rules.c_str(), listing.c_str()});
  // A limit's row gives its value in bytes under "from" and leaves "below" empty: 26 Kb is 26 *
  // 1024 = 26624.
  EXPECT_EQ(tsv.out,
            "class\tfrom\tbelow\tmessages\tkb\tselected\n"
            "under 1 Kb\t0\t1024\t5\t3\t2\n"
            "1-2 Kb\t1024\t2048\t10\t15\t7\n"
            "2-4 Kb\t2048\t4096\t8\t22\t4\n"
            "4-8 Kb\t4096\t8192\t5\t27\t1\n"
            ">MAXSIZE\t6000\t\t2\t15\t0\n"
            "8-16 Kb\t8192\t16384\t1\t9\t0\n"
            ">MAXGET\t26624\t\t3\t11\t0\n");
}

// The classes run from under 1 Kb to the largest message's, the empty
// ones with no bar; short lines and R-lines are no messages; the size
// limit's row follows the class that holds it, or the last where it is
// past them all; without limits there is no mark.
TEST_F(Pictures, ClassesAndMarks) {
  // The R-line's 60000 bytes would fall into 32-64 Kb, the class of the 40000 in b.uls. The table
  // below shows 1 message there, so the R-line is not counted.
  write_file("a.uls", line(100) + line(200, "KEPS") + line(5000) + "R" + line(60000).substr(1) + "short\r\n");
  write_file("b.uls", line(40000));
  struct Case {
    const char* rules;
    std::vector<std::string> want;  // the first column of each row
  } cases[] = {
      {"T>KEPS\r\n", {"size", "under 1 Kb", "1-2 Kb", "2-4 Kb", "4-8 Kb", "8-16 Kb", "16-32 Kb", "32-64 Kb"}},
      {">MAXSIZE 500\r\n",
       {"size", "under 1 Kb", ">MAXSIZE", "1-2 Kb", "2-4 Kb", "4-8 Kb", "8-16 Kb", "16-32 Kb", "32-64 Kb"}},
      {">MAXSIZE 1000K\r\n>MAXGET 1\r\n",
       {"size", "under 1 Kb", "1-2 Kb", "2-4 Kb", "4-8 Kb", "8-16 Kb", "16-32 Kb", "32-64 Kb", ">MAXSIZE", ">MAXGET"}},
  };
  for (const Case& c : cases) {
    write_file("r.cfg", c.rules);
    const Result r = check({"--sizes", "r.cfg", "a.uls", "b.uls"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> first;
    for (const std::string& row : lines_of(r.out)) {
      // A class name such as "under 1 Kb" has single blanks in it and ends at the first pair; a
      // limit's row ends its key at the first blank.
      first.push_back(row.substr(0, row[0] == '>' ? row.find(' ') : row.find("  ")));
      EXPECT_LE(columns_of(row), kPlainWidth) << row;
    }
    EXPECT_EQ(first, c.want) << c.rules << r.out;
  }
  write_file("r.cfg", "T>KEPS\r\n>MAXSIZE 500\r\n>MAXGET 1\r\n");
  const Result tsv = check({"--sizes", "--tsv", "r.cfg", "a.uls", "b.uls"});
  // The limit of 500 leaves out 5000 and 40000 bytes, 45000 together, which is 43 whole Kb. The
  // two small messages make 300 bytes and so 0 Kb, and T>KEPS takes one of them, leaving 1
  // selected.
  EXPECT_EQ(tsv.out,
            "class\tfrom\tbelow\tmessages\tkb\tselected\n"
            "under 1 Kb\t0\t1024\t2\t0\t1\n"
            ">MAXSIZE\t500\t\t2\t43\t0\n"
            "1-2 Kb\t1024\t2048\t0\t0\t0\n"
            "2-4 Kb\t2048\t4096\t0\t0\t0\n"
            "4-8 Kb\t4096\t8192\t1\t4\t0\n"
            "8-16 Kb\t8192\t16384\t0\t0\t0\n"
            "16-32 Kb\t16384\t32768\t0\t0\t0\n"
            "32-64 Kb\t32768\t65536\t1\t39\t0\n"
            ">MAXGET\t1024\t\t0\t0\t0\n")
      << "5000 and 40000 bytes are over 500; the 100 bytes fit the 1 Kb";
  const Result text = check({"--sizes", "r.cfg", "a.uls", "b.uls"});
  const std::vector<std::string> rows = lines_of(text.out);
  ASSERT_GE(rows.size(), 5u);
  // An empty class keeps its row, with blanks in place of the bar, so that the numbers stay in
  // their columns.
  EXPECT_EQ(rows[3], "1-2 Kb                                                           0   0         0");
  // Only the start and the end are compared; the line between them fills whatever width is left.
  EXPECT_EQ(rows[2].rfind(">MAXSIZE    500 bytes (r.cfg:2) ", 0), 0u) << rows[2];
  EXPECT_TRUE(rows[2].ends_with(" leaves out 2 messages, 43 Kb")) << rows[2];

  write_file("e.uls", "short\r\n");
  // A listing with only a short line has no class to show. The message must follow the heading at
  // once: the heading's length and one for its line feed.
  EXPECT_EQ(check({"--sizes", "r.cfg", "e.uls"}).out.find("no messages\n"), lines_of(text.out)[0].size() + 1);
}

// Wider or narrower, the picture fills the width given, its bar keeping
// the least it may have.
TEST_F(Pictures, FitsTheWidth) {
  write_file("r.cfg", "T>KEPS\r\n");
  write_file("a.uls", line(100) + line(3000) + line(3000));
  for (std::size_t width : {40u, 80u, 132u}) {
    // check_main is called directly to choose the width, so the program's name has to be given as
    // the first argument.
    std::vector<const char*> args = {"vmsel-check", "--sizes", "r.cfg", "a.uls"};
    std::string out, err;
    {
      TextOut o(out), e(err);
      EXPECT_EQ(check_main(static_cast<int>(args.size()), args.data(), real_files(), o, e, true, width), 0);
    }
    const std::vector<std::string> rows = lines_of(out);
    ASSERT_EQ(rows.size(), 4u) << out;
    // The columns and the gaps of two between them: class, bar, messages, Kb and selected. All but
    // the bar come to 36, so a narrow terminal gets rows wider than itself once the bar is at its
    // least.
    const std::size_t least = 10 + 2 + kLeastBarCells + 2 + 8 + 2 + 2 + 2 + 8;
    for (const std::string& row : rows) EXPECT_EQ(columns_of(row), std::max(width, least)) << width << ": " << row;
  }
}

// Each rule that decided lines gets a bar after its words, all bars in one
// column, scaled to the rule that decided most; a rule that decided
// nothing has none, and its row is as it was.
TEST_F(Pictures, UsageBars) {
  write_file("r.cfg", "T>ALL\r\nT>KEPS\r\nT>NOBODY\r\n");
  write_file("a.uls", line(100) + line(100) + line(100) + line(100) + line(100, "KEPS"));
  const Result utf8 = check({"--usage", "r.cfg", "a.uls"});
  // This text and that of T>KEPS are equally long, "lines" being one letter longer and "ALL" one
  // shorter. Both bars therefore start in the same column without blanks added.
  const std::string head = "r.cfg:1 'T>ALL': decided 4 lines (400 bytes) in 1 listing  ";
  // The bar gets what the words leave of the width, and the rule with 4 lines, the most, fills it.
  const std::size_t cells = kPlainWidth - head.size();
  EXPECT_NE(utf8.out.find("\n" + head + bar(4, 4, cells, true, false) + "\n" +
                          "r.cfg:2 'T>KEPS': decided 1 line (100 bytes) in 1 listing  " + bar(1, 4, cells, true, false) +
                          "\nr.cfg:3 'T>NOBODY': decided nothing in 1 listing\n"),
            std::string::npos)
      << utf8.out;
  const Result plain = check({"--usage", "r.cfg", "a.uls"}, real_files(), false);
  EXPECT_NE(plain.out.find("\n" + head + std::string(cells, '#') + "\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("\nr.cfg:2 'T>KEPS': decided 1 line (100 bytes) in 1 listing  " +
                           std::string((cells + 2) / 4, '#') + "\n"),
            std::string::npos)
      << plain.out;
  const Result tsv = check({"--tsv", "--usage", "r.cfg", "a.uls"});
  // Rows with tabs are meant for programs, so neither kind of bar may appear in them.
  EXPECT_EQ(tsv.out.find('#'), std::string::npos);
  EXPECT_EQ(tsv.out.find("\u2588"), std::string::npos);
}

TEST_F(Pictures, SizesNeedsAListingAndGoesWithoutUsage) {
  write_file("r.cfg", "T>KEPS\r\n");
  write_file("a.uls", line(100));
  EXPECT_EQ(check({"--sizes", "r.cfg"}).err, "vmsel-check: --sizes: needs a listing (try --help)\n");
  const Result both = check({"--sizes", "--usage", "r.cfg", "a.uls"});
  // A wrong use of the options ends with 2, apart from the 1 with which a rules check tells of
  // warnings.
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err, "vmsel-check: --sizes: prints only the picture, not with --usage (try --help)\n");
}

}  // namespace
}  // namespace vmsel::check
