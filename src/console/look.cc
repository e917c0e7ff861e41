/*
 * Turns attribute and character bytes into what a terminal can show, keeping no state between
 * calls. Without colours, mono_look gives an attribute's flags and mono_cell then adjusts them to
 * the glyph. With colours, the depth from colour_depth fixes how colour_look splits an attribute
 * into pair and boldness.
 */
#include "console/look.h"

#include "console/cp437.h"

namespace vmsel {

namespace {

bool blank_glyph(unsigned char ch) { return ch == 0x00 || ch == ' ' || ch == 0xFF; }
bool shade_glyph(unsigned char ch) { return ch >= 0xB0 && ch <= 0xB2; }

}  // namespace

const ScreenPart* screen_part(int attr) {
  for (const ScreenPart& p : kScreenParts)
    if (p.attr == (attr & 0x7F)) return &p;
  return nullptr;
}

unsigned mono_look(int attr) {
  if (const ScreenPart* p = screen_part(attr)) return p->mono;
  const int fg = attr & 0x0F, bg = (attr >> 4) & 7;
  unsigned look = bg != kBlack && bg != kLightGray ? kReverse : kPlain;
  if (fg == kDarkGray) look |= kDim;
  else if (fg > kDarkGray) look |= kBold;
  return look;
}

MonoCell mono_cell(unsigned char ch, unsigned look) {
  if ((look & kReverse) != 0 && shade_glyph(ch)) ch = ' ';
  // Tested after the shade became a space, so that space loses its underline too.
  if (blank_glyph(ch)) look &= ~static_cast<unsigned>(kUnderline);
  return {ch, look};
}

// Bit 1 stays and bits 0 and 2 swap: 1 gives 4, 6 gives 3.
short ansi_colour(int pc) { return static_cast<short>((pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2)); }

ColourDepth colour_depth(bool colour_started, int colours, int pairs) {
  if (!colour_started) return ColourDepth::kNone;
  return colours >= 16 && pairs > 128 ? ColourDepth::kSixteen : ColourDepth::kEight;
}

short colour_pair(int text, int back, ColourDepth depth) {
  switch (depth) {
    // Pairs run from 1 to 1 + 7 * 16 + 15 = 128, hence more than 128 in colour_depth.
    case ColourDepth::kSixteen: return static_cast<short>(1 + back * 16 + text);
    case ColourDepth::kEight: {
      const int idx = back * 8 + text;
      // Black on black moves to the 7 that light gray leaves, so no two combinations share a pair.
      return static_cast<short>(idx == 7 ? 0 : idx == 0 ? 7 : idx);
    }
    case ColourDepth::kNone: break;
  }
  return 0;
}

ColourLook colour_look(int attr, ColourDepth depth, int pairs) {
  const int text = ansi_colour(attr & 7), back = ansi_colour((attr >> 4) & 7);
  const bool bright = (attr & 8) != 0;
  if (depth == ColourDepth::kSixteen) return {colour_pair(text + (bright ? 8 : 0), back, depth), false};
  const short pair = colour_pair(text, back, depth);
  return {pair < pairs ? pair : short{0}, bright};
}

GlyphChoice glyph_for(unsigned char byte, bool narrow, bool (*representable)(char32_t)) {
  const char32_t u = cp437_to_unicode(byte);
  if (!narrow) return {0, u};
  if (char key = cp437_line_drawing(byte)) return {key, U' '};
  // Through unsigned char, so a negative char cannot become a huge code point.
  return {0, representable(u) ? u : static_cast<char32_t>(static_cast<unsigned char>(cp437_ascii(byte)))};
}

}  // namespace vmsel
