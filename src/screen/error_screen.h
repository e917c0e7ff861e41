#pragma once

#include <string_view>

#include "console/console.h"

namespace vmsel {

// A file error on a cleared screen: the message on the bottom row, the
// cursor shown.
void draw_error_screen(Console& con, std::string_view message);

}  // namespace vmsel
