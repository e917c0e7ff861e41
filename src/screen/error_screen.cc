#include "screen/error_screen.h"

#include "console/colours.h"

namespace vmsel {

void draw_error_screen(Console& con, std::string_view message) {
  color(con, kLightGray, kBlack);
  window(con, 1, 1, 80, 25);
  clrscr(con);
  printat(con, 1, 25, message);
  _setcursortype(con, 2);
}

}  // namespace vmsel
