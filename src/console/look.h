#pragma once

#include <cstdint>

#include "console/colours.h"

namespace vmsel {

// How a terminal shows a cell's attribute (text colour in bits 0-3,
// background in bits 4-6, blink in bit 7), decided here so the drawing
// code only carries it out.

constexpr int attribute(Colour text, Colour back) { return text | back << 4; }

// What a cell looks like beside its colours; flags to be or-ed.
enum LookFlag : unsigned { kPlain = 0, kBold = 1, kDim = 2, kUnderline = 4, kReverse = 8 };

// The parts of the screen by the attribute they are drawn in, with their
// look where the terminal has no colours (the README's table), so the four
// kinds of line, the title and the bar's two parts still differ.
struct ScreenPart {
  const char* name;
  int attr;       // without the blink bit
  unsigned mono;  // LookFlag bits
};

inline constexpr ScreenPart kScreenParts[] = {
    {"plain text, the error screen", attribute(kLightGray, kBlack), kPlain},
    {"title bar, footer", attribute(kYellow, kBlue), kReverse},
    {"the name, the imported message", attribute(kBlue, kCyan), kBold},
    {"double lines, the panel's box", attribute(kRed, kBlack), kPlain},
    {"list window, R-lines", attribute(kBlack, kLightGray), kPlain},
    {"selected lines", attribute(kBlue, kLightGray), kBold},
    {"excluded lines", attribute(kRed, kLightGray), kUnderline},
    {"short lines", attribute(kWhite, kLightGray), kBold | kUnderline},
    {"the panel's shadow", attribute(kDarkGray, kLightGray), kDim},
    {"the bar's rest", attribute(kLightGreen, kBlack), kPlain},
    {"the bar's selected share", attribute(kLightRed, kBlack), kReverse},
    {"the Get: figure", attribute(kYellow, kMagenta), kReverse | kBold},
    {"the notice of a terminal too small", attribute(kWhite, kRed), kReverse | kBold},
    {"the review's current line, selected", attribute(kWhite, kBlue), kBold | kReverse},
    {"the review's current line, an R-line", attribute(kWhite, kBlack), kReverse},
    {"the review's current line, excluded", attribute(kYellow, kRed), kUnderline | kReverse},
    {"the review's current line, short", attribute(kWhite, kBrown), kBold | kUnderline | kReverse},
};

// The part drawn in attr (blink aside), or nullptr.
const ScreenPart* screen_part(int attr);

// The look without colours: the part's, and for any other attribute a
// coloured background reverses, bright text is bold, dark gray is dim.
unsigned mono_look(int attr);

// A monochrome cell as shown: a reversed shade is solid (so the bar's two
// parts differ whatever the glyphs), and blanks are not underlined (a
// listing line's blanks carry the attribute of the line before).
struct MonoCell {
  unsigned char ch;
  unsigned look;
};
MonoCell mono_cell(unsigned char ch, unsigned look);

// PC colour numbers have red in bit 2 and blue in bit 0; ANSI the other way.
short ansi_colour(int pc);

// The colours a terminal offers: none, 8 (bright text as bold), or 16
// (bright text as colours 8-15, which needs 128 pairs).
enum class ColourDepth { kNone, kEight, kSixteen };
ColourDepth colour_depth(bool colour_started, int colours, int pairs);

// The pair number for ANSI text (0-15 with 16 colours, else 0-7) on an
// ANSI background. With 8 colours light gray on black takes pair 0, the
// terminal's own, so the 64 combinations fit a terminal with 64 pairs.
short colour_pair(int text, int back, ColourDepth depth);

// The pair and the boldness for attr on a terminal with `pairs` pairs; a
// pair the terminal lacks falls back to pair 0.
struct ColourLook {
  short pair;
  bool bold;
};
ColourLook colour_look(int attr, ColourDepth depth, int pairs);

// How a code-page-437 byte is written: a line-drawing key (see
// cp437_line_drawing) or else a character. In a narrow charset: lines,
// shades and blocks by line drawing, then the glyph itself where the
// charset has it (representable), then an ASCII stand-in.
struct GlyphChoice {
  char acs;
  char32_t text;
};
GlyphChoice glyph_for(unsigned char byte, bool narrow, bool (*representable)(char32_t));

}  // namespace vmsel
