#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vmsel {

// What the command line asks for besides a run: the first of --help (or
// -h) and --version given.
enum class Asked { kRun, kHelp, kVersion };

// A run's arguments with its options taken out, wherever they stand before
// a "--" (which is taken out too): --summary (or -s); --review (or -r), the
// review after the panel; --fresh, the marks of earlier runs not honoured.
// The rest in order, after the program's name. A word before the "--"
// that begins with '-' and is none of these is no name but a mistyped
// option: the first such is `unknown`, and the run is refused.
struct RunArgs {
  bool summary = false;
  bool review = false;
  bool fresh = false;
  Asked asked = Asked::kRun;
  const char* unknown = nullptr;
  std::vector<const char*> args;
};
RunArgs take_options(int arglengte, const char* const* argstring);

// The option an unknown one was likely meant as ("--summary" for
// "--sumary" or "-summary", "-s" for "-S"), or empty when none is near.
std::string_view meant_option(std::string_view word);

// "VMSEL41b 1.41b" and a line feed.
std::string version_line();

}  // namespace vmsel
