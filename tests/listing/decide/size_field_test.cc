#include "listing/decide/size_field.h"

#include <gtest/gtest.h>

namespace vmsel {
namespace {

TEST(SizeField, Readings) {
  struct Case {
    const char* name;
    std::string line;
    int col;
    std::uint32_t expect;
  } cases[] = {
      {"two blanks and 120", "xx  120yy", 3, 120},
      {"five digits", "99999", 1, 99999},
      {"field ends after five characters", "123456", 1, 12345},
      {"digits then a letter", "12a45", 1, 12},
      {"blanks only", "     12", 1, 0},
      {"minus five counts nothing", " -5  ", 1, 0},
      {"minus 9999 counts nothing", "-9999", 1, 0},
      {"plus sign", "+7", 1, 7},
      {"tab and line feed are white space", "\t\n3", 1, 3},
      {"sign without digits", "-x", 1, 0},
      {"field past the line end", "abc\n", 10, 0},
      {"column below one", "123", 0, 0},
      {"field cut by the line end", "   4\n", 1, 4},
      {"NUL ends the number", std::string("1\0002", 3), 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(read_size(c.line, c.col), c.expect) << c.name;
}

// The reading as stated: white space (blank, tab, 10 to 13) skipped, a
// sign, digits up to the first other byte, within the five bytes.
std::uint32_t plain_reading(std::string_view f) {
  std::size_t i = 0;
  while (i < f.size() && (f[i] == ' ' || (f[i] >= '\t' && f[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) negative = f[i++] == '-';
  std::uint32_t value = 0;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') value = value * 10 + static_cast<std::uint32_t>(f[i++] - '0');
  return negative ? 0 : value;
}

// Every field of five bytes from bytes next to the digits and the blank
// (the whole field read at once must tell them from their neighbours),
// each with the bytes after it on the line.
TEST(SizeField, EveryFieldOfNeighbouringBytes) {
  const std::string alphabet = std::string("0 9\t\n\r+-/:\x10?\xb0\xa0", 13) + std::string(1, '\0');
  ASSERT_EQ(alphabet.size(), 14u);
  std::string line = "xx.....y\n";
  for (int n = 0; n < 14 * 14 * 14 * 14 * 14; ++n) {
    for (int i = 0, k = n; i < 5; ++i, k /= 14) line[2 + static_cast<std::size_t>(i)] = alphabet[static_cast<std::size_t>(k % 14)];
    const std::string_view field(line.data() + 2, 5);
    ASSERT_EQ(read_size(line, 3), plain_reading(field)) << testing::PrintToString(std::string(field));
    ASSERT_EQ(read_size(field, 1), plain_reading(field)) << testing::PrintToString(std::string(field));
  }
}

}  // namespace
}  // namespace vmsel
