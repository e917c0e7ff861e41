#include "screen/panel.h"

#include <algorithm>
#include <string>

namespace vmsel {

namespace {

std::string box_row(char l, char fill, char mid, char r) {
  return std::string(1, l) + std::string(16, fill) + mid + std::string(52, fill) + r;
}

}  // namespace

unsigned bar_cells(std::uint64_t getBYTES, std::uint64_t totBYTES) {
  std::uint64_t n;
  if (totBYTES >= 100)
    n = (getBYTES / (totBYTES / 100)) / 2;
  else if (getBYTES == 0)
    n = 0;
  else if (totBYTES == 0)
    n = kBarCells;
  else
    n = (getBYTES * 100 / totBYTES) / 2;
  return static_cast<unsigned>(std::min<std::uint64_t>(n, kBarCells));
}

void draw_panel(Console& con, const Tally& tally) {
  color(con, 4, 0);
  printat(con, 5, 9, box_row('\xC9', '\xCD', '\xCB', '\xBB'));
  printat(con, 5, 10, box_row('\xBA', ' ', '\xBA', '\xBA'));
  printat(con, 5, 11, box_row('\xC8', '\xCD', '\xCA', '\xBC'));

  color(con, 8, 7);
  printat(con, 76, 10, "\xDB");
  printat(con, 76, 11, "\xDB");
  printat(con, 7, 12, std::string(70, '\xDF'));

  color(con, 10, 0);
  if (tally.status == 0) {
    printat(con, 7, 11, "File not found");
    color(con, 129, 3);
    printat(con, 24, 10, kImported);
  } else {
    printat(con, 7, 10, "Get:        Kb");
    color(con, 142, 5);
    gotoxy(con, 12, 10);
    cprintf(con, " %4lu ", static_cast<unsigned long>(tally.getBYTES >> 10));
    if (tally.getBYTES == 0) {
      color(con, 129, 3);
      printat(con, 24, 10, kImported);
    } else {
      const std::string balk(kBarCells, '\xB2');
      color(con, 10, 0);
      printat(con, 24, 10, balk);
      color(con, 12, 0);
      printat(con, 24, 10, std::string_view(balk).substr(kBarCells - bar_cells(tally.getBYTES, tally.totBYTES)));
    }
  }
  beep(con);
  delay(con, 3000);
}

}  // namespace vmsel
