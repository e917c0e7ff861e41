#pragma once

#include <cstdint>
#include <cstring>

namespace vmsel {

// Whether one of the eight bytes from p is below n (n at most 128), with
// one test for the eight: subtracting n from every byte sets a byte's high
// bit where it was below n, unless the byte had that bit set already.
inline bool eight_bytes_hold_one_below(const char* p, unsigned n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return ((w - kOnes * n) & ~w & kHighs) != 0;
}

}  // namespace vmsel
