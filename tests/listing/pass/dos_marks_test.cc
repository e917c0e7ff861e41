#include "listing/pass/dos_marks.h"

#include <gtest/gtest.h>

#include "listing/pass/line_reader.h"
#include "support/memory_files.h"

namespace vmsel {
namespace {

// The first line is read as if the mark were not there; the mark stands
// before it, to be copied with it.
TEST(DosMarks, ByteOrderMarkOnlyAtTheVeryStart) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string file;
    std::string first, first_before, second;
  } cases[] = {
      {bom + "line\r\nnext\n", "line\n", bom, "next\n"},
      {bom + "last", "last", bom, ""},
      {bom + "\r\n", "\n", bom, ""},
      {bom + std::string(70000, 'x') + "\n", std::string(LineReader::kHeadBytes - 3, 'x'), bom, ""},
      {bom, bom, "", ""},  // nothing but the mark: a short line, as it is
      {"\xEF\xBBline\n", "\xEF\xBBline\n", "", ""},
      {"\r" + bom + "line\n", "line\n", bom, ""},  // a carriage return is dropped wherever it stands
      {"ab\n" + bom + "c\n", "ab\n", "", bom + "c\n"},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {std::size_t{2}, std::size_t{1} << 16}) {
      testing::StringFiles files(c.file, chunk);
      DosReader in(files, 0);
      LineReader lines(in);
      ASSERT_TRUE(lines.next()) << c.file;
      EXPECT_EQ(lines.head(), c.first) << c.file;
      EXPECT_EQ(lines.before(), c.first_before) << c.file;
      if (!c.first_before.empty()) {
        EXPECT_EQ(lines.out(), "") << "written from the text, after the mark";
      }
      const bool more = lines.next();
      EXPECT_EQ(more ? std::string(lines.head()) : "", c.second) << c.file;
      EXPECT_EQ(lines.before(), "") << c.file;
    }
  }
}

TEST(DosMarks, CtrlZFollowedByMoreThanLineEnds) {
  struct Case {
    const char* name;
    std::string file;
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
    LineReader lines(in);
    std::uint64_t count = 0;
    while (lines.next()) ++count;
    const CtrlZCut cut = ctrl_z_cut(files, 0, in, count);
    EXPECT_EQ(cut.line, c.cut.line) << c.name;
    EXPECT_EQ(cut.bytes_after, c.cut.bytes_after) << c.name;
  }
  EXPECT_EQ(ctrl_z_text({12, 5102336}), "a Ctrl-Z at line 12 ends the listing; the 5,102,336 bytes after it are dropped");
  EXPECT_EQ(ctrl_z_text({1, 999}), "a Ctrl-Z at line 1 ends the listing; the 999 bytes after it are dropped");
}

}  // namespace
}  // namespace vmsel
