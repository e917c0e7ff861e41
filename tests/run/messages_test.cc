#include "run/messages.h"

#include <gtest/gtest.h>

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
      {"c1 \xc2\x9b" "2J", "c1 \xc2\\233" "2J"},  // a C1 control in UTF-8 does not
      {"latin1 \x9b" "2J \xf6", "latin1 \\233" "2J \xf6"},
      {std::string("nul\0", 4), "nul\\000"},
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

TEST(Messages, StderrLine) {
  EXPECT_EQ(stderr_line("*** Error: Can't write ULS-file 'BOARD1.ULS'.", "No space left on device", true),
            "VMSEL41b: *** Error: Can't write ULS-file 'BOARD1.ULS'. (No space left on device)\n");
}

}  // namespace
}  // namespace vmsel
