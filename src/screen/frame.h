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

// The listing's name in the title bar, from the cells that show it (see
// text_cells): shortened to kTitleNameCells.
std::string title_name(std::string name_cells);

// Draws the title bar with the listing's name (see title_name), the
// double lines and the footer, and leaves the cleared list window, rows
// 3-22, as the current window.
void draw_frame(Console& con, const std::string& name_cells);

// The title bar and the double line under it, rows 1 and 2, across the
// whole width of screen s, the name at the bar's right as draw_frame puts
// it in 80 columns.
void draw_title(TextScreen& s, const std::string& name_cells);

// Gives the screen back: whole-screen window, normal cursor, light gray on
// black, cleared.
void restore_screen(Console& con);

}  // namespace vmsel
