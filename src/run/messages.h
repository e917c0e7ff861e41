#pragma once

#include <string>
#include <string_view>

namespace vmsel {

// Bytes that could drive a terminal written as escapes, as `ls -b` does:
// "\n", "\033", a backslash doubled. In a UTF-8 locale (utf8) UTF-8
// characters other than the C1 controls pass unchanged; in any other every
// byte from 0x80 to 0x9F is escaped, as those are C1 controls there.
std::string escape_controls(std::string_view text, bool utf8);

// The line standard error gets for a failure:
// "VMSEL41b: <message> (<reason>)" and a line feed.
std::string stderr_line(std::string_view message, std::string_view reason, bool utf8);

}  // namespace vmsel
