#pragma once

#include <string>
#include <string_view>

#include "common/escapes.h"
#include "common/outcome.h"

namespace vmsel {

// The parts of what the shell is told of an outcome: "VMSEL41b: NAME: what
// failed (reason); what became of the files". name is the file's name as
// typed (empty when the line names none); what starts with its separator
// (": cannot read the rules file").
struct Report {
  std::string name;
  std::string what;
  std::string reason;  // empty where what says it all
  std::string after;  // "; it is unchanged", or empty
  std::string before = {};  // before the name: "unknown option '"
};

// The one place the wording is made.
Report describe(const Outcome& o);

// The line standard error gets for an outcome, with its line feed.
std::string stderr_line(const Outcome& o, bool utf8);

// The same line without the program's name: what the error screen shows.
std::string report_text(const Report& report, bool utf8);

// The stderr line for memory that ran out, ready before it can be needed:
// writing it must not allocate.
inline constexpr std::string_view kOutOfMemoryLine = "VMSEL41b: out of memory (Cannot allocate memory)\n";

}  // namespace vmsel
