#pragma once

#include <cstdint>

#include "console/console.h"
#include "listing/tally.h"

namespace vmsel {

inline constexpr int kBarCells = 50;
inline constexpr const char* kImported = "        *** All Mail has been Imported ***        ";

// How many of the bar's 50 cells show the selected share (two percent a
// cell); never divides by zero and never passes 50.
unsigned bar_cells(std::uint64_t getBYTES, std::uint64_t totBYTES);

// Draws the boxed summary over the list window; where the screen is shown,
// beeps and pauses 3 s.
void draw_panel(Console& con, const Tally& tally);

}  // namespace vmsel
