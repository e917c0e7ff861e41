/*
 * Words an Outcome's reason, the most specific source first.
 */
#include "common/outcome.h"

#include <cstring>

namespace vmsel {

std::string reason_of(const Outcome& o) {
  if (!o.why_text.empty()) return o.why_text;
  if (o.why != nullptr) return o.why;
  // An err of 0 would read as success, hence EIO.
  return std::strerror(o.err != 0 ? o.err : EIO);
}

}  // namespace vmsel
