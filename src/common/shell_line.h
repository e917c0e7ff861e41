#pragma once

#include <string>
#include <string_view>

namespace vmsel {

// A line for standard error as the shell's tools write them: the program's
// name, then text, then a line feed.
inline std::string shell_line(std::string_view text) { return "VMSEL41b: " + std::string(text) + "\n"; }

}  // namespace vmsel
