#pragma once

#include <string>
#include <vector>

#include "console/text_screen.h"

namespace vmsel::testing {

// A screen row as text: the glyph bytes of code page 437 shown as ASCII
// stand-ins where they matter to the eye.
inline char visible(unsigned char ch) {
  switch (ch) {
    case 0xC9: case 0xBB: case 0xC8: case 0xBC: case 0xCB: case 0xCA: return '+';
    case 0xCD: return '=';
    case 0xBA: return '|';
    case 0xB2: return '#';
    case 0xDB: return '@';
    case 0xDF: return '^';
    default: return (ch >= 32 && ch < 127) ? static_cast<char>(ch) : '?';
  }
}

inline std::string row_text(const TextScreen& s, int row) {
  std::string out;
  for (int col = 1; col <= TextScreen::kWidth; ++col) out += visible(s.at(col, row).ch);
  return out;
}

// A row of text colours, one hex digit a cell.
inline std::string row_fg(const TextScreen& s, int row) {
  std::string out;
  for (int col = 1; col <= TextScreen::kWidth; ++col) out += "0123456789abcdef"[s.at(col, row).attr & 0x0F];
  return out;
}

// A row of background colours: 0-7, or A-H where the cell blinks.
inline std::string row_bg(const TextScreen& s, int row) {
  std::string out;
  for (int col = 1; col <= TextScreen::kWidth; ++col) {
    unsigned attr = s.at(col, row).attr;
    out += static_cast<char>(((attr & 0x80) ? 'A' : '0') + ((attr >> 4) & 7));
  }
  return out;
}

}  // namespace vmsel::testing
