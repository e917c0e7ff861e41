/*
 * Checks the marks a DOS or Windows program may leave in a text file: a byte-order mark at the
 * start and a Ctrl-Z that ends the text early. The mark is skipped before any line is read; the
 * Ctrl-Z is looked into only after the reader has stopped, to tell whether real text was cut off.
 */
#include "listing/dos_marks.h"

#include <gtest/gtest.h>

#include "support/memory_files.h"

namespace vmsel {
namespace {

// Two of the three bytes, or all three after a carriage return, are ordinary text and must still
// be in the first line read.
TEST(DosMarks, ByteOrderMarkOnlyAtTheVeryStart) {
  struct Case {
    std::string file;
    bool mark;
    std::string first_line;
  } cases[] = {
      {"\xEF\xBB\xBFline\r\n", true, "line\n"},
      {"\xEF\xBB\xBF", true, ""},
      {"\xEF\xBBline\n", false, "\xEF\xBBline\n"},
      {"\r\xEF\xBB\xBFline\n", false, "\xEF\xBB\xBFline\n"},
      {"ab\n", false, "ab\n"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    testing::StringFiles files(c.file, 2);
    DosReader in(files, 0);
    EXPECT_EQ(skip_byte_order_mark(in), c.mark) << c.file;
    std::string line;
    in.read_piece(line, 0);
    EXPECT_EQ(line, c.first_line) << c.file;
  }
}

TEST(DosMarks, CtrlZFollowedByMoreThanLineEnds) {
  struct Case {
    const char* name;
    std::string file;
    // The line holding the Ctrl-Z and the number of bytes after it, line ends included: "\r\nq"
    // makes 3. Both are 0 when nothing but line ends follows.
    CtrlZCut cut;
  } cases[] = {
      {"on a line of its own", "x\r\n\x1Ay", {2, 1}},
      {"after carriage returns", "x\r\r\n\r\x1Ayz", {2, 2}},
      {"within a line", "abc\x1A\r\nq", {1, 3}},
      {"at the start", "\x1Aq", {1, 1}},
      {"after a byte-order mark", "\xEF\xBB\xBF\x1Aq", {1, 1}},
      {"line ends after it", "abc\r\n\x1A\r\n\n", {0, 0}},
      {"last", "abc\x1A", {0, 0}},
      {"none", "abc", {0, 0}},
      {"far into the file", std::string(300000, 'x') + "\n\x1A" + std::string(200000, '\n') + "y", {2, 200001}},
  };
  for (const Case& c : cases) {
    testing::StringFiles files(c.file);
    DosReader in(files, 0);
    skip_byte_order_mark(in);
    std::uint64_t lines = 0;
    for (std::string line; in.read_piece(line, 0);) ++lines;
    const CtrlZCut cut = ctrl_z_cut(files, 0, in, lines);
    EXPECT_EQ(cut.line, c.cut.line) << c.name;
    EXPECT_EQ(cut.bytes_after, c.cut.bytes_after) << c.name;
  }
  EXPECT_EQ(ctrl_z_text({12, 5102336}), "a Ctrl-Z at line 12 ends the listing; the 5,102,336 bytes after it are dropped");
  EXPECT_EQ(ctrl_z_text({1, 999}), "a Ctrl-Z at line 1 ends the listing; the 999 bytes after it are dropped");
}

}  // namespace
}  // namespace vmsel
