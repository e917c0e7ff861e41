#pragma once

#include <string>
#include <vector>

namespace vmsel {

// What a command line too short for a run asks for. A run needs two
// arguments, so a lone --help or --version can only be the option.
enum class LoneOption { kNone, kHelp, kVersion };

LoneOption lone_option(int arglengte, const char* const* argstring);

// The options a run takes anywhere among its arguments: --review (-r),
// the review after the panel, and --fresh, the marks of earlier runs not
// honoured.
struct RunOptions {
  bool review = false;
  bool fresh = false;
};

// Takes the options out of the arguments: the rest, the program's name
// first, go to args in their order. Only these exact words are options,
// so a run without them sees its arguments as before.
RunOptions take_run_options(int arglengte, const char* const* argstring, std::vector<const char*>& args);

// "VMSEL41b 1.41b" and a line feed.
std::string version_line();

}  // namespace vmsel
