/*
 * Checks the hint built from near names, which stays empty below two names and otherwise lists
 * them in byte order.
 */
#include "common/any_case.h"

#include <gtest/gtest.h>

namespace vmsel {
namespace {

TEST(AnyCase, HintNamesTheNearNamesSortedAndCountsTheRest) {
  struct Case {
    std::vector<std::string> names;
    // May exceed the names held: with six names and a count of 9, five are shown and 9 - 5 = 4
    // become "others".
    std::size_t count;
    std::string hint;
  } cases[] = {
      {{}, 0, ""},
      {{"A.CFG"}, 1, ""},
      {{"b.cfg", "B.CFG"}, 2, "; did you mean B.CFG or b.cfg?"},
      {{"c", "b", "a"}, 3, "; did you mean a, b or c?"},
      {{"f", "e", "d", "c", "b", "a"}, 6, "; did you mean a, b, c, d, e or 1 other?"},
      {{"f", "e", "d", "c", "b", "a"}, 9, "; did you mean a, b, c, d, e or 4 others?"},
  };
  for (const Case& c : cases) EXPECT_EQ(near_names_hint(c.names, c.count), c.hint) << c.count;
}

}  // namespace
}  // namespace vmsel
