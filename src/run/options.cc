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

std::string version_line() { return std::string("VMSEL41b ") + VMSEL_VERSION + "\n"; }

}  // namespace vmsel
