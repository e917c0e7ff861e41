#include "screen/frame.h"

#include <algorithm>
#include <climits>

#include "common/version.h"

namespace vmsel {

namespace {
constexpr char kDoubleLine = '\xCD';
constexpr const char* kTitle = " VELDMAR Mail Selector V" VMSEL_VERSION;
}  // namespace

std::int16_t to_coord(long v) { return static_cast<std::int16_t>(std::clamp<long>(v, SHRT_MIN, SHRT_MAX)); }

std::string footer_text() {
  std::string text = std::string(" ") + kMakerNotice + " - " + kMakerAddress;
  text.resize(TextScreen::kWidth, ' ');
  return text;
}

void draw_frame(Console& con, const std::string& shown_name) {
  _setcursortype(con, 0);
  color(con, 7, 0);
  clrscr(con);

  color(con, 14, 1);
  std::string title = kTitle;
  title.resize(TextScreen::kWidth, ' ');
  printat(con, 1, 1, title);

  long n = static_cast<long>(shown_name.size());
  printat(con, to_coord(68 - n), 1, "ULS-file:");
  color(con, 129, 3);
  gotoxy(con, to_coord(78 - n), 1);
  cputs(con, " " + shown_name + " ");

  color(con, 4, 0);
  const std::string line(TextScreen::kWidth, kDoubleLine);
  printat(con, 1, 2, line);
  printat(con, 1, 23, line);

  color(con, 14, 1);
  cputs(con, footer_text());

  color(con, 0, 7);
  window(con, 1, 3, 80, 22);
  clrscr(con);
}

void restore_screen(Console& con) {
  window(con, 1, 1, 80, 25);
  _setcursortype(con, 2);
  color(con, 7, 0);
  clrscr(con);
}

}  // namespace vmsel
