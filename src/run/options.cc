/*
 * Sorts the command line: take_options lifts the options out, and lone_option reads what is left
 * when that is too short for a run, so "-s --help" still gives the help.
 */
#include "run/options.h"

#include <cstring>

#include "common/version.h"

namespace vmsel {

LoneOption lone_option(int arglengte, const char* const* argstring) {
  if (arglengte != 2) return LoneOption::kNone;
  if (std::strcmp(argstring[1], "--help") == 0) return LoneOption::kHelp;
  if (std::strcmp(argstring[1], "--version") == 0) return LoneOption::kVersion;
  return LoneOption::kNone;
}

RunArgs take_options(int arglengte, const char* const* argstring) {
  RunArgs out;
  bool options = true;
  for (int i = 0; i < arglengte; ++i) {
    const char* a = argstring[i];
    // Only the first "--" is taken out; what follows it, even "-s" or another "--", is an
    // argument.
    if (i > 0 && options && std::strcmp(a, "--") == 0) {
      options = false;
    } else if (i > 0 && options && (std::strcmp(a, "--summary") == 0 || std::strcmp(a, "-s") == 0)) {
      out.summary = true;
    } else {
      out.args.push_back(a);
    }
  }
  return out;
}

std::string version_line() { return std::string("VMSEL41b ") + VMSEL_VERSION + "\n"; }

}  // namespace vmsel
