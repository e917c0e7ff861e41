/*
 * Checks what is noticed about a rules file while it is being read: whether it is really a listing
 * given by mistake, and whether part of a limit's value was left unread. look_at runs the ordinary
 * rules reader over a text in memory with a RulesLook listening, then hands back what that
 * gathered. The first test judges the shape by the share of long lines that look like messages;
 * the second checks the note kept for each limit key.
 */
#include "listing/decide/rules_shape.h"

#include <gtest/gtest.h>

#include <string>

#include "support/listing_line.h"
#include "support/memory_files.h"

namespace vmsel {
namespace {

using testing::make_line;

struct Looked {
  RulesShape shape;
  std::array<LineNote, kKeyCount> limits_unread;
};

// Returns copies, since the look and the rules it refers to end with this function. Reading a
// listing as rules is expected to succeed; the refusal is a separate judgement made on the shape
// afterwards.
Looked look_at(const std::string& file) {
  testing::StringFiles files(file, 7);
  DosReader in(files, 0);
  Rules rules;
  RulesLook look(rules, nullptr);
  EXPECT_FALSE(read_rules(in, rules, &look).failed());
  return {look.shape, look.limits_unread};
}

std::string lines(int n, const std::string& line) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line;
  return out;
}

TEST(RulesShape, AListingIsRefusedAsRulesAndARulesFileIsNot) {
  const std::string message = testing::dos(make_line({}));
  const std::string comment = "; my rules for the board, kept up to date\r\n";
  const std::string dated = "* written     19960301 by PA9NC\r\n";  // shaped as a message
  struct Case {
    const char* name;
    std::string file;
    // The warning is the looser of the two: a single dated comment that happens to fit the columns
    // sets it off but is not refused.
    bool warned;   // vmsel-check's warning
    bool refused;  // VMSEL41b's refusal
  } cases[] = {
      {"a listing", "HAMNET-BBS  listing for PA9NC\r\n" + lines(5, message), true, true},
      {"a marked listing", lines(3, testing::dos(make_line({.mark = '*'}))) + lines(2, message), true, true},
      {"half its long lines", lines(2, message) + lines(2, comment), true, true},
      {"under half", lines(2, message) + lines(3, comment), false, false},
      {"a listing without a last line feed", message + message.substr(0, message.size() - 2), true, true},
      {"a listing line kept in a rules file", comment + message + message + "T>SYSOP\r\n", false, false},
      {"a dated comment alone", dated, true, false},
      {"one listing line among more comments", comment + message + comment, false, false},
      {"an empty file", "", false, false},
      {"comments only", comment + comment, false, false},
      {"long lines are not counted in pieces", lines(2, std::string(300, ' ') + "\r\n") + message + message, true, true},
  };
  // Half is enough: 2 messages among 4 long lines are refused, 2 among 5 are not. The T>SYSOP row
  // has 2 among 3 and still passes, because a line with a real key speaks for a rules file. The
  // 300-blank lines must count once each, or the messages would fall below half.
  for (const Case& c : cases) {
    const RulesShape shape = look_at(c.file).shape;
    EXPECT_EQ(reads_as_listing(shape), c.warned) << c.name;
    EXPECT_EQ(refused_as_listing(shape), c.refused) << c.name;
  }
}

TEST(RulesShape, TheLastLineOfEachLimitKeySaysWhatIsNotRead) {
  struct Case {
    std::string file;
    int maxget_line;
    std::string maxget;
    // Defaults, so that rows about MAXGET alone can leave these out.
    int maxsize_line = 0;
    std::string maxsize = {};
  } cases[] = {
      {">MAXGET 1.5M\r\n", 1, "'.5M' after the number is not read: the limit is 1 Kb"},
      {">MAXGET 1.5 MB\r\n", 1, "'.5 MB' after the number is not read: the limit is 1 Kb"},
      {">maxget 1,5M\r\n", 1, "',5M' after the number is not read: the limit is 1 Kb"},
      {">MAXGET 2 MB extra\r\n", 1, "'extra' after the unit is not read: the limit is 2048 Kb"},
      {">MAXGET lots\r\n", 1, "'>MAXGET' without a number changes nothing: the limit on Get stays off ('lots' is no number)"},
      {">MAXGET 1.5M\r\n>MAXGET 2M\r\n", 0, ""},
      {">MAXGET 2M\r\n; note\r\n>MAXGET 1.5M\r\n", 3, "'.5M' after the number is not read: the limit is 1 Kb"},
      {">MAXSIZE 6kx\r\n>MAXGET 26\r\n", 0, "", 1, "'kx' after the number is not read: the limit is 6 bytes"},
      {">MAXGET 26\r\n>MAXSIZE 6000\r\n", 0, ""},
  };
  for (const Case& c : cases) {
    const Looked looked = look_at(c.file);
    // Notes are kept by key, so a bad MAXSIZE must not show up under MAXGET.
    const LineNote& get = looked.limits_unread[key_index(RuleKey::kMaxGet)];
    const LineNote& size = looked.limits_unread[key_index(RuleKey::kMaxSize)];
    EXPECT_EQ(get.line, c.maxget_line) << c.file;
    EXPECT_EQ(get.text, c.maxget) << c.file;
    EXPECT_EQ(size.line, c.maxsize_line) << c.file;
    EXPECT_EQ(size.text, c.maxsize) << c.file;
    // A key line counts even when its value is unusable, as with "lots".
    EXPECT_GT(looked.shape.key_lines, 0u);
  }
}

}  // namespace
}  // namespace vmsel
