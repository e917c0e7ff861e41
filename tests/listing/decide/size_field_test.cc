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

}  // namespace
}  // namespace vmsel
