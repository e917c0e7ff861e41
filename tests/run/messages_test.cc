#include "run/messages.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vmsel {
namespace {

TEST(Messages, ControlBytesInNamesAreEscaped) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"BOARD1.ULS", "BOARD1.ULS"},
      {"a\033[2Jb", "a\\033[2Jb"},
      {"line\nfeed", "line\\nfeed"},
      {"tab\there", "tab\\there"},
      {"back\\slash", "back\\\\slash"},
      {"del\x7f", "del\\177"},
      {"p\xc3\xb6st.uls", "p\xc3\xb6st.uls"},  // UTF-8 passes
      {"c1 \xc2\x9b" "2J", "c1 \\302\\233" "2J"},  // a C1 control in UTF-8 does not
      {"latin1 \x9b" "2J n\xf6pe", "latin1 \\233" "2J n\\366pe"},  // no UTF-8: as ls -b does
      {"P\xC3.ULS", "P\\303.ULS"},                       // cut short
      {"\xC0\xAF \xED\xA0\x80", "\\300\\257 \\355\\240\\200"},  // overlong, surrogate
      {std::string("nul\0", 4), "nul\\000"},
      {"\a\b\f\v\r\x1b", "\\a\\b\\f\\v\\r\\033"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_controls(c.in, true), c.out) << c.in;
}

// In a locale of another character set, such as ISO-8859-1, the bytes
// 0x80 to 0x9F are C1 controls however they stand; a UTF-8 sequence is
// only bytes there.
TEST(Messages, OutsideUtf8EveryC1ByteIsEscaped) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"p\xc3\xb6st.uls", "p\xc3\xb6st.uls"},               // both bytes printable in Latin-1
      {"\xc4\x9b[31m.uls", "\xc4\\233[31m.uls"},            // U+011B ends in CSI there
      {"\xc5\x90.uls", "\xc5\\220.uls"},                    // U+0150 ends in DCS
      {"latin1 \xf6\xe9", "latin1 \xf6\xe9"},
      {"a\033b\n", "a\\033b\\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_controls(c.in, false), c.out) << c.in;
}

// On standard output a printable name keeps its exact bytes: a backslash
// stays single; the controls are escaped as on standard error.
TEST(Messages, OnStandardOutputBackslashesStay) {
  EXPECT_EQ(escape_controls("C:\\VELDMAR\\R\x1b]0;pwn\a.CFG", true, false), "C:\\VELDMAR\\R\\033]0;pwn\\a.CFG");
  EXPECT_EQ(escape_controls("P\xF6ST.CFG", false, false), "P\xF6ST.CFG");
}

Outcome told(Outcome::Kind kind, int err, std::string name, const char* why = nullptr) {
  Outcome o = failure(kind, err, why);
  o.name = std::move(name);
  return o;
}

TEST(Messages, StderrLineNamesTheFileAsTyped) {
  struct Case {
    Outcome outcome;
    bool utf8;
    std::string line;
  } cases[] = {
      {told(Outcome::kRulesUnreadable, ENOENT, "my.cfg"), true,
       "VMSEL41b: my.cfg: cannot read the rules file (No such file or directory)\n"},
      {told(Outcome::kListingUnwritable, EACCES, "../mail/R3.ULS"), true,
       "VMSEL41b: ../mail/R3.ULS: cannot replace the listing (Permission denied); it is unchanged\n"},
      {told(Outcome::kListingUnwritable, 0, "B.ULS", "the listing was changed during the run"), true,
       "VMSEL41b: B.ULS: cannot replace the listing (the listing was changed during the run); nothing was replaced\n"},
      {told(Outcome::kListingMissing, ENOENT, "n\xf6pe.uls"), true,
       "VMSEL41b: n\\366pe.uls: cannot open the listing (No such file or directory)\n"},
      {told(Outcome::kListingMissing, ENOENT, "n\xf6pe.uls"), false,
       "VMSEL41b: n\xf6pe.uls: cannot open the listing (No such file or directory)\n"},
      {told(Outcome::kReviewLeft, 0, "B.ULS"), true, "VMSEL41b: B.ULS: review left; the listing is unchanged\n"},
      {told(Outcome::kRulesNul, 0, "R.CFG"), true,
       "VMSEL41b: R.CFG: holds NUL bytes (is it UTF-16 text? save it as plain text); nothing was changed\n"},
      {told(Outcome::kOutOfMemory, 0, ""), true, std::string(kOutOfMemoryLine)},
  };
  for (const Case& c : cases) EXPECT_EQ(stderr_line(c.outcome, c.utf8), c.line) << c.line;
}

}  // namespace
}  // namespace vmsel
