/*
 * Feeds DosReader and DosWriter known bytes through in-memory or failing file operations and
 * compares the exact result, then checks first_low_with against a plain loop. Going in, carriage
 * returns vanish, Ctrl-Z ends the input and a line keeps its line feed; going out, a line feed
 * becomes CR LF. Written data is compared only after flush().
 */
#include "common/dos_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_files.h"

namespace vmsel {
namespace {

using testing::StringFiles;

// Reads data to its end in pieces of at most max bytes, where 0 sets no limit; chunk caps what one
// read hands over, so a small value splits lines across reads.
std::vector<std::string> lines_of(const std::string& data, std::size_t max = 0, std::size_t chunk = 1 << 16) {
  StringFiles files(data, chunk);
  DosReader in(files, 0);
  std::vector<std::string> out;
  std::string line;
  while (in.read_piece(line, max)) out.push_back(line);
  return out;
}

using Lines = std::vector<std::string>;

TEST(DosReader, Lines) {
  struct Case {
    const char* name;
    std::string data;
    Lines expect;
  } cases[] = {
      {"empty file", "", {}},
      {"crlf lines", "ab\r\ncd\r\n", {"ab\n", "cd\n"}},
      {"bare lf", "ab\ncd\n", {"ab\n", "cd\n"}},
      {"last line without lf", "ab\r\ncd", {"ab\n", "cd"}},
      {"cr dropped anywhere", "a\rb\r\r\n\rc\r", {"ab\n", "c"}},
      {"blank lines kept", "\r\n\r\nx\r\n", {"\n", "\n", "x\n"}},
      {"ctrl-z ends the file", "ab\r\ncd\x1A" "ef\r\ngh\r\n", {"ab\n", "cd"}},
      {"ctrl-z at line start", "ab\r\n\x1A" "cd\r\n", {"ab\n"}},
      {"bytes kept", std::string("a\0b\t\xE9\xFF\r\n", 8), {std::string("a\0b\t\xE9\xFF\n", 7)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines_of(c.data), c.expect) << c.name;
    // One byte a read puts a boundary between CR and LF and around Ctrl-Z, so the result can't
    // depend on how the input is split.
    EXPECT_EQ(lines_of(c.data, 0, 1), c.expect) << c.name << ", one byte a read";
  }
}

TEST(DosReader, LongLineIsOneLine) {
  std::string big(100000, 'x');
  EXPECT_EQ(lines_of(big + "\r\nz\r\n", 0, 4096), (Lines{big + "\n", "z\n"}));
}

// The line feed counts towards the limit: 254 letters fill a piece and leave "\n" for the next,
// while 253 letters and the line feed fit in one.
TEST(DosReader, PiecesOfAtMost254) {
  std::string a(254, 'a');
  EXPECT_EQ(lines_of(a + "\r\n", 254), (Lines{a, "\n"}));
  std::string b(253, 'b');
  EXPECT_EQ(lines_of(b + "\r\n", 254), (Lines{b + "\n"}));
  std::string c(600, 'c');
  EXPECT_EQ(lines_of(c + "\r\nT>", 254), (Lines{std::string(254, 'c'), std::string(254, 'c'), std::string(92, 'c') + "\n", "T>"}));
  // Carriage returns do not count towards a piece.
  EXPECT_EQ(lines_of(std::string(200, 'd') + std::string(100, '\r') + "dd\n", 254, 7),
            (Lines{std::string(202, 'd') + "\n"}));
}

// read_piece returns false for a failed read just as at the end of input, so a caller has to ask
// failed() to tell the two apart.
TEST(DosReader, ReadErrorEndsLikeEndOfFile) {
  testing::FaultyFiles files;
  files.fail = testing::FaultyFiles::kRead;
  DosReader in(files, -1);
  std::string line;
  EXPECT_FALSE(in.read_piece(line, 0));
  EXPECT_TRUE(in.failed());
}

class CollectWrites : public FileOps {
 public:
  std::string data;
  std::size_t max_write = 1 << 20;
  ssize_t write(int, const void* b, size_t n) override {
    // Returning a smaller count than offered makes the writer send the rest itself; at 3 bytes a
    // call, 15 bytes need at least five writes.
    n = std::min(n, max_write);
    data.append(static_cast<const char*>(b), n);
    return static_cast<ssize_t>(n);
  }
};

TEST(DosWriter, LineFeedsBecomeCrLfAndNothingIsAdded) {
  CollectWrites files;
  files.max_write = 3;  // short writes are resumed
  DosWriter out(files, 1);
  out.write_line("ab\n");
  out.write_line(std::string("c\0d\n", 4));
  out.write_line("\n");
  out.write_line("last");
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(files.data, std::string("ab\r\nc\0d\r\n\r\nlast", 15));
}

TEST(DosWriter, LargeWritesPassThrough) {
  CollectWrites files;
  DosWriter out(files, 1);
  std::string big(200000, 'q');
  out.write_line("a\n");
  out.write_line(big);
  out.write_line("\n");
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(files.data, "a\r\n" + big + "\r\n");
}

TEST(DosWriter, AWriteErrorSticks) {
  testing::FaultyFiles files;
  files.fail = testing::FaultyFiles::kWrite;
  DosWriter out(files, -1);
  out.write_line("ab\n");
  EXPECT_FALSE(out.flush());
  EXPECT_FALSE(out.ok());
}

}  // namespace
}  // namespace vmsel

namespace vmsel {
namespace {

// Each form of the line search against a byte-by-byte look, on every
// length up to a few of the widest steps, with the low byte at every place
// and bytes just above and below the limit around it.
TEST(LineSearch, EveryFormFindsTheFirstByteBelowFourteen) {
  // Indexed by the enum's value, so the order has to match LowSearch.
  const char* const names[] = {"AVX2", "SSE2", "plain"};
  for (LowSearch how : {LowSearch::kAvx2, LowSearch::kSse2, LowSearch::kPlain}) {
    SCOPED_TRACE(names[static_cast<int>(how)]);
    if (!can_search_with(how)) {
      EXPECT_EQ(first_low_with(how, "", ""), nullptr);
      continue;
    }
    for (std::size_t size = 0; size <= 100; ++size) {
      // With low equal to size no low byte is planted, and the search must return the end.
      for (std::size_t low = 0; low <= size; ++low) {
        for (unsigned char byte : {0, 10, 13}) {
          std::string data(size + 32, '\x0e');
          // 0xff is -1 as a signed char, so a signed comparison with 14 would stop there; the
          // other filler bytes run from 15 to 112.
          for (std::size_t i = 0; i < size; ++i) data[i] = i % 3 == 0 ? '\xff' : static_cast<char>(14 + i % 100);
          if (low < size) data[low] = static_cast<char>(byte);
          data[size] = '\n';  // past the end: never found
          const char* p = data.data();
          const char* want = p + size;
          for (const char* q = p; q < p + size; ++q)
            if (static_cast<unsigned char>(*q) < 14) {
              want = q;
              break;
            }
          ASSERT_EQ(first_low_with(how, p, p + size) - p, want - p) << "size " << size << ", low at " << low;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vmsel
