#pragma once

#include <cstdint>

#include "console/console.h"
#include "listing/decide/figures.h"
#include "listing/decide/tally.h"

namespace vmsel {

inline constexpr const char* kImported = "        *** All Mail has been Imported ***        ";

// Draws the boxed summary over the list window; where the screen is shown,
// beeps and (with pause) pauses 3 s.
void draw_panel(Console& con, const Tally& tally, std::uint8_t status, bool pause = true);

}  // namespace vmsel
