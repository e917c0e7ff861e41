#include "listing/pass/not_listing.h"

namespace vmsel {

NotListing not_listing(const LineCounts& c) {
  if (c.nul_bytes) return NotListing::kNulBytes;
  // A stray line that reads as a key (a captured "A>" prompt, a header
  // such as ">Poststelle") among messages is an ordinary line.
  if (c.rules_lines > c.message_lines) return NotListing::kRules;
  // A file in which nothing would change is left as it is, whatever it is.
  const bool newly_marked = c.by_category[kSelected] > c.marked;
  if (newly_marked && c.message_lines == 0) return NotListing::kNoMessage;
  return NotListing::kListing;
}

std::string not_listing_reason(NotListing why, const Rules& r) {
  if (why == NotListing::kNulBytes) return "it holds NUL bytes";
  if (why != NotListing::kNoMessage) return "";
  return "no line has a message number at column " + std::to_string(r.P_MES) + " or a size at column " +
         std::to_string(r.P_SIZE) + ": is it a listing, and are the >POSTST columns right?";
}

Outcome refusal_of(const LineCounts& counts, const Rules& rules) {
  const NotListing why = not_listing(counts);
  switch (why) {
    case NotListing::kListing: break;
    case NotListing::kRules: return {Outcome::kListingHoldsRules};
    case NotListing::kNulBytes:
    case NotListing::kNoMessage: {
      Outcome o{Outcome::kNotAListing};
      o.why_text = not_listing_reason(why, rules);
      return o;
    }
  }
  return {};
}

}  // namespace vmsel
