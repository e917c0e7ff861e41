#pragma once

#include <string>

namespace vmsel {

// What a command line too short for a run asks for. A run needs two
// arguments, so a lone --help or --version can only be the option.
enum class LoneOption { kNone, kHelp, kVersion };

LoneOption lone_option(int arglengte, const char* const* argstring);

// "VMSEL41b 1.41b" and a line feed.
std::string version_line();

}  // namespace vmsel
