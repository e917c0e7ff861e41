/*
 * Applies each console call to the text screen model first, then tells the device that the model
 * changed, so a display can follow. Colour changes send no such notice. Sound, waiting, key
 * reading and standard output go to the device instead, and formatted text is built in full before
 * it is passed on.
 */
#include "console/console.h"

#include <cstdarg>
#include <cstdio>

namespace vmsel {

namespace {

std::string vformat(const char* format, va_list ap) {
  char small[256];
  va_list again;
  // The first vsnprintf uses up ap, so the second pass for a long text needs a copy, ended on
  // every way out.
  va_copy(again, ap);
  int n = std::vsnprintf(small, sizeof small, format, ap);
  if (n < 0) {
    va_end(again);
    return {};
  }
  // n leaves out the terminating zero: 255 characters still fit in small, while 256 take the
  // second pass with 257 bytes.
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(again);
    return std::string(small, static_cast<std::size_t>(n));
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, again);
  va_end(again);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

void touched(Console& con) { con.dev.changed(con.screen); }

}  // namespace

void textcolor(Console& con, int c) { textcolor(con.screen, c); }
void textbackground(Console& con, int c) { textbackground(con.screen, c); }

void window(Console& con, int left, int top, int right, int bottom) {
  window(con.screen, left, top, right, bottom);
  touched(con);
}

void clrscr(Console& con) {
  clrscr(con.screen);
  touched(con);
}

void gotoxy(Console& con, int x, int y) {
  gotoxy(con.screen, x, y);
  touched(con);
}

void _setcursortype(Console& con, int shape) {
  _setcursortype(con.screen, shape);
  touched(con);
}

void sound(Console& con, unsigned hz) {
  // A lower pitch is dropped without a call, so a tone already sounding goes on.
  if (hz >= 19) con.dev.sound(hz);
}

void nosound(Console& con) { con.dev.nosound(); }
void delay(Console& con, unsigned ms) { con.dev.delay(ms, con.screen); }
int getch(Console& con) { return con.dev.getch(con.screen); }

void cputs(Console& con, std::string_view bytes) {
  int bells = put_bytes(con.screen, bytes);
  // The model only counts the bells in the text; the device rings them, before it hears of the
  // change.
  for (int i = 0; i < bells; ++i) con.dev.bell();
  touched(con);
}

void cprintf(Console& con, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = vformat(format, ap);
  va_end(ap);
  cputs(con, text);
}

void con_printf(Console& con, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = vformat(format, ap);
  va_end(ap);
  con.dev.write_stdout(text);
}

void beep(Console& con) {
  sound(con, 7000);
  delay(con, 75);
  nosound(con);
}

void color(Console& con, std::int16_t kleur1, std::int16_t kleur2) {
  textcolor(con, kleur1);
  textbackground(con, kleur2);
}

void printat(Console& con, std::int16_t xpos, std::int16_t ypos, std::string_view tekst) {
  gotoxy(con, xpos, ypos);
  cputs(con, tekst);
}

}  // namespace vmsel
