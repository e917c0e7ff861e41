/*
 * Draws a box with the amount got and a bar of its share of the total, or a notice where nothing
 * was got. The box and its shadow go down first and the contents are written over them. The beep
 * and the optional wait come last.
 */
#include "screen/panel.h"

#include <string>

#include "console/colours.h"

namespace vmsel {

namespace {

std::string box_row(char l, char fill, char mid, char r) {
  // 71 cells in all: placed at column 5 the row ends in column 75, which leaves column 76 to the
  // shadow.
  return std::string(1, l) + std::string(16, fill) + mid + std::string(52, fill) + r;
}

}  // namespace

void draw_panel(Console& con, const Tally& tally, std::uint8_t status, bool pause) {
  color(con, kRed, kBlack);
  printat(con, 5, 9, box_row('\xC9', '\xCD', '\xCB', '\xBB'));
  printat(con, 5, 10, box_row('\xBA', ' ', '\xBA', '\xBA'));
  printat(con, 5, 11, box_row('\xC8', '\xCD', '\xCA', '\xBC'));

  color(con, kDarkGray, kLightGray);
  printat(con, 76, 10, "\xDB");
  printat(con, 76, 11, "\xDB");
  printat(con, 7, 12, std::string(70, '\xDF'));

  color(con, kLightGreen, kBlack);
  if (status == 0) {
    printat(con, 7, 11, "File not found");
    color(con, kBlink + kBlue, kCyan);
    printat(con, 24, 10, kImported);
  } else {
    const GetFigure amount = get_figure(tally.getBYTES);
    printat(con, 7, 10, std::string("Get:        ") + amount.unit);
    color(con, kBlink + kYellow, kMagenta);
    gotoxy(con, 12, 10);
    cprintf(con, " %4ld ", static_cast<long>(amount.value));
    if (tally.getBYTES == 0) {
      color(con, kBlink + kBlue, kCyan);
      printat(con, 24, 10, kImported);
    } else {
      const std::string balk(kBarCells, '\xB2');
      color(con, kLightGreen, kBlack);
      printat(con, 24, 10, balk);
      color(con, kLightRed, kBlack);
      // Drawn over the full green bar from its left end; the cells are all alike, so taking the
      // tail of balk only sets the length.
      printat(con, 24, 10, std::string_view(balk).substr(kBarCells - bar_cells(tally.getBYTES, tally.totBYTES)));
    }
  }
  // Nobody could read the summary without a screen, so nothing waits for it.
  if (!con.dev.shows_screen()) return;
  beep(con);
  if (pause) delay(con, 3000);
}

}  // namespace vmsel
