#include "listing/pass/line_reader.h"

#include <gtest/gtest.h>

#include "support/listing_line.h"
#include "support/memory_files.h"

namespace vmsel {
namespace {

using testing::make_line;
using testing::rules_from;

// A string served as a file that can also be positioned, as the listing is.
class SeekableString : public FileOps {
 public:
  explicit SeekableString(std::string data) : data_(std::move(data)) {}
  ssize_t read(int, void* b, size_t n) override {
    std::size_t k = std::min(n, data_.size() - pos_);
    std::memcpy(b, data_.data() + pos_, k);
    pos_ += k;
    return static_cast<ssize_t>(k);
  }
  off_t lseek(int, off_t o, int) override {
    pos_ = static_cast<std::size_t>(o);
    return o;
  }

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

struct Read {
  std::string line;  // head and pieces put together
  bool whole;
  Verdict verdict;
};

std::vector<Read> read_all(const std::string& data, const Classifier& c) {
  SeekableString files(data);
  DosReader in(files, 0);
  LineReader lines(in);
  std::vector<Read> out;
  while (lines.next()) {
    Read r{std::string(lines.head()), lines.whole(), lines.explain(c)};
    for (std::string_view p; lines.next_piece(p);) r.line.append(p);
    out.push_back(r);
  }
  return out;
}

// A long line is decided exactly as the same line held whole would be,
// wherever its remark word falls, and comes back byte for byte.
TEST(LineReader, LongLinesDecidedAsWholeOnes) {
  Rules rules = rules_from({"R>needle", "R>haystack-word-20ch"});
  Classifier c(rules);
  const std::size_t head = LineReader::kHeadBytes;
  struct Case {
    const char* name;
    std::string line;
  } cases[] = {
      {"fits", make_line({})},
      {"one byte too long, line feed past the head", std::string(head, 'x') + "\n"},
      {"word in the head", "  " + std::string(60, ' ') + "needle" + std::string(head * 2, 'y') + "\n"},
      {"word across the head's end", std::string(head - 3, 'z') + "needle" + std::string(100, 'z') + "\n"},
      {"word across a piece's end", std::string(head * 2 - 10, 'q') + "haystack-word-20ch" + "\n"},
      {"word at the very end, no line feed", std::string(head * 3, 'r') + "NEEDLE"},
      {"no word anywhere", std::string(head * 3 + 5, 's') + "\n"},
      {"marked long line", "*" + std::string(head * 2, 't') + "\n"},
      {"R-line", "R" + std::string(head * 2, 'u') + "needle\n"},
  };
  for (const Case& k : cases) {
    const bool last = k.line.back() != '\n';
    std::vector<Read> got = read_all(last ? k.line : k.line + make_line({}), c);
    ASSERT_EQ(got.size(), last ? 1u : 2u) << k.name;
    EXPECT_EQ(got[0].line, k.line) << k.name;
    EXPECT_EQ(got[0].whole, k.line.size() <= head && (k.line.back() == '\n' || k.line.size() < head)) << k.name;
    EXPECT_EQ(got[0].verdict, c.explain(k.line)) << k.name;
    if (!last) {
      EXPECT_EQ(got[1].line, make_line({})) << k.name;
    }
  }
}

TEST(LineReader, CtrlZInALongLineEndsTheFile) {
  const Rules rules = rules_from({"R>after"});
  Classifier c(rules);
  const std::string line = std::string(LineReader::kHeadBytes + 10, 'a') + "\x1A" + "after\n";
  std::vector<Read> got = read_all(line + make_line({}), c);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].line, std::string(LineReader::kHeadBytes + 10, 'a'));
  EXPECT_EQ(got[0].verdict.category, kSelected);
}

}  // namespace
}  // namespace vmsel
