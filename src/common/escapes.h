#pragma once

#include <cstdio>
#include <string>

namespace vmsel {

// A byte that moves or sets up a terminal rather than showing: the C0
// controls and DEL. The C1 controls (0x80-0x9F) are such bytes only where
// the locale's character set makes them characters.
inline bool c0_control(unsigned c) { return c < 0x20 || c == 0x7F; }
inline bool c1_control(unsigned c) { return c >= 0x80 && c < 0xA0; }

// Appends the escape `ls -b` writes for the byte c: "\a", "\n", "\t", ...
// where C has a letter for it, else three octal digits ("\033").
inline void append_escape(std::string& out, unsigned char c) {
  static constexpr char kLetters[] = "abtnvfr";  // 7 to 13
  if (c >= 7 && c <= 13) {
    out += '\\';
    out += kLetters[c - 7];
    return;
  }
  char oct[5];
  std::snprintf(oct, sizeof oct, "\\%03o", c);
  out += oct;
}

}  // namespace vmsel
