#pragma once

#include <string>
#include <vector>

#include "common/file_ops.h"

namespace vmsel {

// The name a run opens for one typed on the command line. Where the typed
// name leads to nothing, its directory (the part before the last '/', as
// typed) is searched for entries whose names differ from it only in ASCII
// case, as DOS would not have told them apart: exactly one is used in its
// place; several are named in the hint.
struct NameFound {
  std::string name;  // to open: the typed one, or the one match
  std::string hint;  // "; did you mean A or B?" for several matches, else empty
};
NameFound name_in_any_case(FileOps& files, const std::string& typed);

// "; did you mean A or B?", "; did you mean A, B or 3 others?": at most
// kHintNames of the near names (sorted), then how many more there are.
inline constexpr std::size_t kHintNames = 5;
std::string near_names_hint(std::vector<std::string> names, std::size_t count);

}  // namespace vmsel
