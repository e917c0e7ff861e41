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

// The code-page-437 bytes of one screen row.
inline std::string row_bytes(const TextScreen& s, int row) {
  std::string out;
  for (int col = 1; col <= s.width; ++col) out += static_cast<char>(s.at(col, row).ch);
  return out;
}

// The same row with the stand-ins above.
inline std::string row_text(const TextScreen& s, int row) {
  std::string out;
  for (char ch : row_bytes(s, row)) out += visible(static_cast<unsigned char>(ch));
  return out;
}

// A row of text colours, one hex digit a cell.
inline std::string row_fg(const TextScreen& s, int row) {
  std::string out;
  for (int col = 1; col <= s.width; ++col) out += "0123456789abcdef"[s.at(col, row).attr & 0x0F];
  return out;
}

// A row of background colours: 0-7, or A-H where the cell blinks.
inline std::string row_bg(const TextScreen& s, int row) {
  std::string out;
  for (int col = 1; col <= s.width; ++col) {
    unsigned attr = s.at(col, row).attr;
    out += static_cast<char>(((attr & 0x80) ? 'A' : '0') + ((attr >> 4) & 7));
  }
  return out;
}

}  // namespace vmsel::testing

namespace vmsel::testing {

// One letter for each attribute the program draws with, so a whole screen
// reads as its rows of text and as many rows of letters.
inline char attr_letter(unsigned char attr) {
  switch (attr) {
    case 0x07: return '.';  // light gray on black
    case 0x1E: return 'T';  // yellow on blue: title and footer
    case 0xB1: return 'N';  // blinking blue on cyan: name, imported message
    case 0x04: return '=';  // red on black: double lines, box
    case 0x70: return 'w';  // black on light gray: list window, R-lines
    case 0x71: return 'b';  // blue on light gray: selected lines
    case 0x74: return 'r';  // red on light gray: excluded lines
    case 0x7F: return 'W';  // white on light gray: short lines
    case 0x78: return 's';  // dark gray on light gray: shadow
    case 0x0A: return 'g';  // light green on black
    case 0x0C: return 'R';  // light red on black
    case 0xDE: return 'K';  // blinking yellow on magenta: kilobytes
    case 0x5E: return 'k';  // yellow on magenta: the review's kilobytes
    case 0x1F: return 'B';  // the review's current line, selected
    case 0x0F: return 'L';  // an R-line
    case 0x4E: return 'X';  // excluded
    case 0x6F: return 'S';  // short
    default: return '?';
  }
}

// The whole screen: its rows of text, then as many rows of attribute
// letters.
inline std::string picture(const TextScreen& s) {
  std::string out;
  for (int r = 1; r <= s.height; ++r) out += row_text(s, r) + "\n";
  for (int r = 1; r <= s.height; ++r) {
    for (int c = 1; c <= s.width; ++c) out += attr_letter(s.at(c, r).attr);
    out += "\n";
  }
  return out;
}

}  // namespace vmsel::testing
