#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "listing/decide/category.h"

namespace vmsel {

// The sums of the pass. They are 64-bit so that no listing makes them
// wrap. Whether the listing was there at all is the pass's outcome.
struct Tally {
  std::uint32_t aanBYTES = 0;   // the size read from the current line
  std::uint64_t getBYTES = 0;   // sizes of selected lines
  std::uint64_t totBYTES = 0;   // sizes of selected lines and R-lines
};

// What the loop over the listing counted besides the sums.
struct LineCounts {
  std::uint64_t lines = 0;
  std::array<std::uint64_t, 4> by_category = {};  // indexed by Category
  std::uint64_t marked = 0;                       // selected lines marked before
  std::uint64_t rules_line = 0;                   // the first line that reads as a rules key; 0 when none
  std::uint64_t rules_lines = 0;                  // how many lines read as one
  std::string rules_text;  // the first of them as the rules reader takes it: a piece, less its line feed
  std::uint64_t message_lines = 0;  // the other lines, that look like messages
  bool nul_bytes = false;           // a NUL byte in what was read
};

// Adds one line's size to the sums its category counts in.
inline void count_line(Tally& t, Category skip, std::uint32_t size) {
  t.aanBYTES = size;
  if (skip == kSelected) t.getBYTES += size;
  if (skip == kSelected || skip == kRLine) t.totBYTES += size;
}

}  // namespace vmsel
