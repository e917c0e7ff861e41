#pragma once

#include <cstdint>

namespace vmsel {

// The PC text-mode palette; a text colour of kBlink or more also blinks.
enum Colour : std::int16_t {
  kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6, kLightGray = 7,
  kDarkGray = 8, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11, kLightRed = 12, kLightMagenta = 13,
  kYellow = 14, kWhite = 15,
  kBlink = 128,
};

}  // namespace vmsel
