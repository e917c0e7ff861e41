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

RunOptions take_run_options(int arglengte, const char* const* argstring, std::vector<const char*>& args) {
  RunOptions o;
  args.clear();
  for (int i = 0; i < arglengte; ++i) {
    const char* a = argstring[i];
    if (i > 0 && (std::strcmp(a, "--review") == 0 || std::strcmp(a, "-r") == 0)) {
      o.review = true;
    } else if (i > 0 && std::strcmp(a, "--fresh") == 0) {
      o.fresh = true;
    } else {
      args.push_back(a);
    }
  }
  return o;
}

std::string version_line() { return std::string("VMSEL41b ") + VMSEL_VERSION + "\n"; }

}  // namespace vmsel
