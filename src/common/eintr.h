#pragma once

#include <cerrno>

namespace vmsel {

// Calls f until it no longer fails with EINTR (a signal that the program
// handles and returns from, or a stop and continue); f's last result.
template <typename F>
auto retry_on_eintr(F f) {
  decltype(f()) r;
  do {
    r = f();
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace vmsel
