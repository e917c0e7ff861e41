#pragma once

#include <string>

#include "console/console.h"

namespace vmsel {

// The maker's notice, shared by the usage text and the footer.
inline constexpr const char* kMakerNotice = "(C) 1996 Veldmar Soft";
inline constexpr const char* kMakerAddress = "Postbus 4141, 0000 XX Nergenshuizen, tel. 0999-414141";

// The most cells the name takes in the title bar, so that "ULS-file:"
// starts in column 31, after the title text; a longer name shows "..."
// and its last 34 cells.
inline constexpr std::size_t kTitleNameCells = 37;

// The cells that show the listing's (upper-cased) name in the title bar:
// its bytes as code page 437, or, when the user's locale is UTF-8
// (utf8_locale) and the bytes are UTF-8, one cell per character, '?' for
// a character the code page lacks; shortened to kTitleNameCells.
std::string title_name(const std::string& shown_name, bool utf8_locale);

// Draws the title bar with the listing's name (see title_name), the
// double lines and the footer, and leaves the cleared list window, rows
// 3-22, as the current window.
void draw_frame(Console& con, const std::string& shown_name, bool utf8_locale = false);

// Gives the screen back: whole-screen window, normal cursor, light gray on
// black, cleared.
void restore_screen(Console& con);

}  // namespace vmsel
