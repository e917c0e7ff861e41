#pragma once

#include <string>
#include <vector>

namespace vmsel {

// What a command line too short for a run asks for. A run needs two
// arguments, so a lone --help or --version can only be the option.
enum class LoneOption { kNone, kHelp, kVersion };

LoneOption lone_option(int arglengte, const char* const* argstring);

// A run's arguments with its options taken out: --summary (or -s), wherever
// it stands before a "--" (which is taken out too); the rest in order,
// after the program's name.
struct RunArgs {
  bool summary = false;
  std::vector<const char*> args;
};
RunArgs take_options(int arglengte, const char* const* argstring);

// "VMSEL41b 1.41b" and a line feed.
std::string version_line();

}  // namespace vmsel
