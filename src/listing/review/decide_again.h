#pragma once

#include <cstdint>
#include <functional>

#include "common/outcome.h"
#include "listing/decide/classify.h"
#include "listing/files/listing_file.h"

namespace vmsel {

class Decisions;

// Told how many of the listing's lines are decided of how many there are;
// false stops the work.
using AgainProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

struct AgainCounts {
  bool stopped = false;
  std::uint64_t lines = 0;
  // Lines an earlier run marked that last_alone excludes.
  std::uint64_t marked_found = 0;
};

// Reads the listing again from its start, through the descriptor the pass
// read it from, and decides every line into out as the pass would decide
// it by the classifier's rules (fresh: a '*' of an earlier run taken as a
// blank), the limits and the budget as there. Where last_alone is given,
// counts the lines kept selected only by an earlier run's mark that it
// would exclude. A listing that is no longer as the pass read it, or holds
// another number of lines than `lines`, is kListingUnreadable.
Outcome decide_again(const ListingFile& listing, bool fresh, const Classifier& classifier,
                     const Classifier* last_alone, std::uint64_t lines, const AgainProgress& progress,
                     Decisions& out, AgainCounts& counts);

}  // namespace vmsel
