/*
 * Checks how a line of a listing is told from headers, trailers, comments and rules by what stands
 * in its columns. The column positions come from the rules, so the same checks run with default
 * and with moved columns. Two of the functions take the line with its line feed and answer
 * loosely; the stricter listing_shaped gets the text without it, as the rules reader delivers it.
 */
#include "listing/decide/message_fields.h"

#include <gtest/gtest.h>

#include "support/listing_line.h"

namespace vmsel {
namespace {

using testing::LineFields;
using testing::make_line;
using testing::with;

TEST(MessageFields, NumbersAndLinesThatLookLikeMessages) {
  const Rules defaults;
  const Rules moved = testing::rules_from({">POSTST 3 9 12 19 27 35 43 50"});
  struct Case {
    const char* name;
    // A reference, so both rule sets are declared before the table and outlive it.
    const Rules& rules;
    std::string line;
    std::string number;
    bool message;
  } cases[] = {
      {"a message", defaults, make_line({}), "1234", true},
      {"marked", defaults, make_line(with([](LineFields& f) { f.mark = '*'; })), "1234", true},
      {"header", defaults, "HAMNET-BBS  listing for PA9NC\n", "", false},
      {"trailer", defaults, "-------------- end --------------\n", "", false},
      {"short header", defaults, "HAMNET-BBS  l\n", "", false},
      {"no size, a number", defaults, make_line(with([](LineFields& f) { f.size = "     "; })), "1234", true},
      {"a size, no number", defaults, "    ----- B   2315 ALL    WW     XX0ABC 961012 x\n", "", true},
      {"digits in the size field", defaults, "    ----- B  12abc ALL\n", "", true},
      {"a sign alone", defaults, "    ----- B     -  ALL    WW\n", "", false},
      {"moved columns", moved, "  10401 B  2315  ALL\n", "10401", true},
      {"moved, a header", moved, "Board listing of today\n", "", false},
      {"number off the line", defaults, "tail", "", false},
      {"short, with a size", defaults, "   1 P 12345\n", "P 123", false},
      {"a comment", defaults, "; my rules for the board\n", "", false},
      // Hence the loop leaves out the lines it takes for rules.
      {"a rules line", defaults, ">POSTST 5 11 14 20 27 34 41 48\n", "TST 5", true},
  };
  for (const Case& c : cases) {
    // The default number field runs from column 5 up to the type in column 11, and its outer
    // blanks are dropped. The short line has " P 123" there and yields "P 123"; the rules line
    // yields "TST 5". A field without a digit, such as "ET-BBS" in the header, yields nothing.
    EXPECT_EQ(message_number(c.line, c.rules), c.number) << c.name;
    // Checked apart from the number because neither follows from the other: a line with dashes for
    // a number passes by its size, while the short line has a number text and is still no message.
    EXPECT_EQ(looks_like_message(c.line, c.rules), c.message) << c.name;
  }
}

// The line as the rules reader hands it on, less its line feed.
std::string text_of(const std::string& line) { return line.substr(0, line.size() - 1); }

// Stricter than looks_like_message: a blank size field or a letter after the digits is enough to
// fail, and so is a letter in column 1 other than the R of an R-line.
TEST(MessageFields, ListingShapedLines) {
  struct Case {
    const char* name;
    std::string line;
    bool shaped;
  } cases[] = {
      {"a message", text_of(make_line({})), true},
      {"a marked message", text_of(make_line({.mark = '*'})), true},
      {"an R-line", text_of(make_line({.mark = 'R'})), true},
      {"a size of five digits", text_of(make_line({.size = "99999"})), true},
      {"a size field of blanks", text_of(make_line({.size = "     "})), false},
      {"a size with a letter", text_of(make_line({.size = "  10k"})), false},
      {"a letter in column 2", "*X" + text_of(make_line({})).substr(2), false},
      {"a letter in column 1", "X" + text_of(make_line({})).substr(1), false},
      {"a header line", "HAMNET-BBS  listing for PA9NC", false},
      {"a comment", "; my rules for the board", false},
      {"short", "   1 P 12345", false},
      {"a rules line", ">POSTST 5 11 14 20 27 34 41 48", false},
  };
  const Rules rules;
  for (const Case& c : cases) EXPECT_EQ(listing_shaped(c.line, rules), c.shaped) << c.name;
  Rules moved;
  // Column 20 is where the TO field stands by default, so the same line no longer has a size in
  // the place looked at.
  moved.P_SIZE = 20;
  EXPECT_FALSE(listing_shaped(text_of(make_line({})), moved)) << "the size field where the columns put it";
}

}  // namespace
}  // namespace vmsel
