// Why a line got its verdict, and the quoting the reasons are made with.
#include "listing/decide/explain.h"

#include <gtest/gtest.h>

#include <string>

#include "common/dos_text.h"
#include "support/listing_line.h"
#include "support/memory_files.h"

namespace vmsel {
namespace {

using testing::LineFields;
using testing::make_line;
using testing::with;

// Both functions turn odd bytes into printable escapes and double a backslash. Only quoted() adds
// the surrounding quotes and escapes an inner one: it's becomes 'it\'s' there but stays as it is
// from visible().
TEST(Quoting, BlanksAtTheEndsShowAndOddBytesAreEscaped) {
  struct Case {
    std::string text, quoted, visible;
  } cases[] = {
      {"SYSOP ", "'SYSOP '", "SYSOP "},
      {"it's", "'it\\'s'", "it's"},
      {"a\tb", "'a\\tb'", "a\\tb"},
      {"back\\slash", "'back\\\\slash'", "back\\\\slash"},
      {"\xE9t\xE9", "'\\xE9t\\xE9'", "\\xE9t\\xE9"},
      {"", "''", ""},
  };
  for (const Case& c : cases) {
    // Qualified because the std::string argument also brings std into the name lookup, and
    // <iomanip> has a quoted of its own there.
    EXPECT_EQ(vmsel::quoted(c.text), c.quoted) << c.text;
    EXPECT_EQ(visible(c.text), c.visible) << c.text;
  }
}

TEST(Quoting, CountsTakeTheirPlural) {
  EXPECT_EQ(count_of(0, "blank"), "0 blanks");
  EXPECT_EQ(count_of(1, "blank"), "1 blank");
  EXPECT_EQ(count_of(2, "line"), "2 lines");
}

// A reason names the rules-file line in force, read as a run reads it.
class Reasons : public ::testing::Test {
 protected:
  // Filled by read() and used by why(), so a test calls read() first; each test starts with a
  // fresh pair.
  Rules rules;
  RuleOrigins origins;

  // The recorder notes origins during the same pass that fills the rules, so line numbers and
  // rules in force cannot drift apart.
  void read(const std::string& text) {
    testing::StringFiles in(text);
    DosReader reader(in, 0);
    OriginRecorder recorder(origins);
    read_rules(reader, rules, &recorder);
  }
  // Classifies the line, then has the reason written for that verdict. "R.CFG" is only the name to
  // print, since the rules came from memory.
  std::string why(const std::string& line, std::uint32_t size, const Tally& before = {}) {
    const Classifier classifier(rules);
    const Verdict v = classifier.explain(line);
    std::string out;
    explain_line(out, rules, origins, "R.CFG", line, v, size, before);
    return out;
  }
};

TEST_F(Reasons, EachNamesItsRuleByFileAndLine) {
  read("T>SYSOP\r\nR>sale\r\n; a comment\r\nF>XX0JUN\r\n");
  struct Case {
    LineFields fields;
    std::uint32_t size;
    const char* why;
  } cases[] = {
      {LineFields{}, 100, "selected: 100 bytes"},
      {with([](LineFields& f) { f.to = "SYSOP"; }), 100, "excluded: TO 'SYSOP ', by R.CFG:1 'T>SYSOP'"},
      {with([](LineFields& f) { f.from = "XX0JUN"; }), 100, "excluded: FROM 'XX0JUN', by R.CFG:4 'F>XX0JUN'"},
      {with([](LineFields& f) { f.rem = "For sale"; }), 100,
       "excluded: remark holds 'sale' at column 52, by R.CFG:2 'R>sale'"},
  };
  // The column is that of the match, not of the field: the remark starts at column 48, and "sale"
  // is four characters into "For sale", hence 52.
  for (const Case& c : cases) EXPECT_EQ(why(make_line(c.fields), c.size), c.why);
}

TEST_F(Reasons, APersonalLineByTheDefault) {
  // With no rules line to point at, the reason must name the default instead of a file and line.
  read("");
  EXPECT_EQ(why(make_line(with([](LineFields& f) { f.flag = 'P'; })), 100),
            "excluded: flag P, by PERSONAL 0, the default");
}

}  // namespace
}  // namespace vmsel
