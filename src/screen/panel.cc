#include "screen/panel.h"

#include <algorithm>
#include <string>

#include "console/colours.h"

namespace vmsel {

namespace {

std::string box_row(char l, char fill, char mid, char r) {
  return std::string(1, l) + std::string(16, fill) + mid + std::string(52, fill) + r;
}

// The figure after "Get:" and its unit: kilobytes, or megabytes once the
// kilobytes take six digits (which would cover "Kb"), or gigabytes once
// the megabytes do.
struct ShownAmount {
  std::uint64_t value;
  const char* unit;
};
constexpr std::uint64_t kSixDigits = 100000;

ShownAmount shown_amount(std::uint64_t getBYTES) {
  std::uint64_t kb = getBYTES >> 10;
  if (kb < kSixDigits) return {kb, "Kb"};
  std::uint64_t mb = getBYTES >> 20;
  if (mb < kSixDigits) return {mb, "Mb"};
  return {getBYTES >> 30, "Gb"};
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
  color(con, kRed, kBlack);
  printat(con, 5, 9, box_row('\xC9', '\xCD', '\xCB', '\xBB'));
  printat(con, 5, 10, box_row('\xBA', ' ', '\xBA', '\xBA'));
  printat(con, 5, 11, box_row('\xC8', '\xCD', '\xCA', '\xBC'));

  color(con, kDarkGray, kLightGray);
  printat(con, 76, 10, "\xDB");
  printat(con, 76, 11, "\xDB");
  printat(con, 7, 12, std::string(70, '\xDF'));

  color(con, kLightGreen, kBlack);
  if (tally.status == 0) {
    printat(con, 7, 11, "File not found");
    color(con, kBlink + kBlue, kCyan);
    printat(con, 24, 10, kImported);
  } else {
    const ShownAmount amount = shown_amount(tally.getBYTES);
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
      printat(con, 24, 10, std::string_view(balk).substr(kBarCells - bar_cells(tally.getBYTES, tally.totBYTES)));
    }
  }
  // Nobody could read the summary without a screen, so nothing waits for it.
  if (!con.dev.shows_screen()) return;
  beep(con);
  delay(con, 3000);
}

}  // namespace vmsel
