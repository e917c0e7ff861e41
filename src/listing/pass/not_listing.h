#pragma once

#include <cstdint>
#include <string>

#include "common/outcome.h"
#include "listing/decide/tally.h"
#include "rules/rules.h"

namespace vmsel {

// Why a file read as the listing is taken for something else, from what
// the loop over it counted; kListing when it is not.
enum class NotListing : std::uint8_t {
  kListing,
  kNulBytes,   // no host writes a NUL byte; a binary or a UTF-16 file does
  kRules,      // more lines read as rules keys than look like messages
  kNoMessage,  // lines would be newly marked, and none looks like a message
};
NotListing not_listing(const LineCounts& counts);

// What is said of kNulBytes and kNoMessage, in the columns looked at.
std::string not_listing_reason(NotListing why, const Rules& rules);

// The refusal of such a file (kDone for a listing).
Outcome refusal_of(const LineCounts& counts, const Rules& rules);

}  // namespace vmsel
