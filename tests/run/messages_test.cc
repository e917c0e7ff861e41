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
  for (const Case& c : cases) EXPECT_EQ(escape_controls(c.in), c.out) << c.in;
}

TEST(Messages, StderrLine) {
  EXPECT_EQ(stderr_line("*** Error: Can't write ULS-file 'BOARD1.ULS'.", "No space left on device"),
            "VMSEL41b: *** Error: Can't write ULS-file 'BOARD1.ULS'. (No space left on device)\n");
}

}  // namespace
}  // namespace vmsel
