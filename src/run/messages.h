#pragma once

#include <string>
#include <string_view>

namespace vmsel {

// Bytes that could drive a terminal written as escapes, as `ls -b` does:
// "\n", "\033", a backslash doubled. UTF-8 characters other than the C1
// controls pass unchanged.
std::string escape_controls(std::string_view text);

// The line standard error gets for a failure:
// "VMSEL41b: <message> (<reason>)" and a line feed.
std::string stderr_line(std::string_view message, std::string_view reason);

}  // namespace vmsel
