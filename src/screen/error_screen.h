#pragma once

#include <string_view>

#include "console/console.h"

namespace vmsel {

inline constexpr const char* kKeyHint = "Press any key to end the run.";

// A file error on a cleared screen: the message on the bottom row, with the
// cursor shown after it; above it the reason, as the shell is told it
// (ending on row 22, broken at blanks over as many rows as it takes, at
// most four, cut in the middle past that), and on row 23 that one key ends
// the run. Both texts are code-page-437 cells. On a terminal too small for
// the screen these rows are what stays in view.
void draw_error_screen(Console& con, std::string_view message, std::string_view reason);

}  // namespace vmsel
