#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/text_screen.h"

namespace vmsel {

// The text screen together with the device that shows it.
struct Console {
  TextScreen screen;
  Device& dev;

  explicit Console(Device& d) : dev(d) {}
};

void textcolor(Console& con, int c);
void textbackground(Console& con, int c);
void window(Console& con, int left, int top, int right, int bottom);
void clrscr(Console& con);
void gotoxy(Console& con, int x, int y);
void _setcursortype(Console& con, int shape);
void sound(Console& con, unsigned hz);
void nosound(Console& con);
void delay(Console& con, unsigned ms);
int getch(Console& con);

// Writes bytes as they are (the same as cprintf with "%s").
void cputs(Console& con, std::string_view bytes);
void cprintf(Console& con, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Standard output, not through the console window.
void con_printf(Console& con, const char* format, ...) __attribute__((format(printf, 2, 3)));

void beep(Console& con);
void color(Console& con, std::int16_t kleur1, std::int16_t kleur2);
void printat(Console& con, std::int16_t xpos, std::int16_t ypos, std::string_view tekst);

}  // namespace vmsel
