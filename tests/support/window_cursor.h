#pragma once

#include "console/text_screen.h"

namespace vmsel::testing {

// The cursor in the current window's coordinates, from 1, as the screen's
// own drawing counts them.
inline int cursor_x(const TextScreen& s) { return s.cx - s.left + 1; }
inline int cursor_y(const TextScreen& s) { return s.cy - s.top + 1; }

}  // namespace vmsel::testing
