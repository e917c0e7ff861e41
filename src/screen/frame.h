#pragma once

#include <string>

#include "console/console.h"

namespace vmsel {

// The maker's notice, shared by the usage text and the footer.
inline constexpr const char* kMakerNotice = "(C) 1996 Veldmar Soft";
inline constexpr const char* kMakerAddress = "Postbus 4141, 0000 XX Nergenshuizen, tel. 0999-414141";

// The footer row; exactly 80 columns.
std::string footer_text();

// Draws the title bar with the listing's name (upper-cased), the double
// lines and the footer, and leaves the cleared list window, rows 3-22, as
// the current window.
void draw_frame(Console& con, const std::string& shown_name);

// Gives the screen back: whole-screen window, normal cursor, light gray on
// black, cleared.
void restore_screen(Console& con);

// A coordinate as the 16-bit helpers take it; far-off values stay off screen.
std::int16_t to_coord(long v);

}  // namespace vmsel
