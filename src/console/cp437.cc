#include "console/cp437.h"

#include <cstring>

namespace vmsel {

namespace {

// 0x00-0x1F: the character ROM's pictures for the control codes.
constexpr char32_t kLow[32] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•',  // 00
    U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',  // 08
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨',  // 10
    U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',  // 18
};

// 0x80-0xFF: accented letters, box drawing, shades, Greek and maths.
constexpr char32_t kHigh[128] = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç',  // 80
    U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',  // 88
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù',  // 90
    U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',  // 98
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º',  // A0
    U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',  // A8
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖',  // B0
    U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',  // B8
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟',  // C0
    U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',  // C8
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫',  // D0
    U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',  // D8
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ',  // E0
    U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',  // E8
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈',  // F0
    U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',  // F8
};

// 0xB0-0xDF: shades, lines and blocks, by the VT100's line-drawing keys
// (j ┘, k ┐, l ┌, m └, n ┼, q ─, t ├, u ┤, v ┴, w ┬, x │, a and h shades,
// 0 block, o and s the top and bottom scan lines).
constexpr char kLines[49] =
    "haaxuuukkuxkjjjk"  // B0
    "mvwtqnttmlvwtqnv"  // C0
    "vwwmmllnnjl0s00o"; // D0

// ASCII stand-ins for 0x00-0x1F and 0x80-0xFF.
constexpr char kAsciiLow[33] = " @@v****#o#??dd*><|!PS_|^v><L-^v";
constexpr char kAsciiHigh[129] =
    "CueaaaaceeeiiiAA"  // 80
    "EaAooouuyOUcLYPf"  // 90
    "aiounNao?--?\?!<>"  // A0
    "###|++++++|+++++"  // B0
    "++++-++++++++=++"  // C0
    "+++++++++++#_||~"  // D0
    "aBGpSsutFOOd8fen"  // E0
    "=+><()/~o..vn2# "; // F0

}  // namespace

char32_t cp437_to_unicode(unsigned char b) {
  if (b < 0x20) return kLow[b];
  if (b == 0x7F) return U'⌂';
  if (b < 0x80) return b;
  return kHigh[b - 0x80];
}

int unicode_to_cp437(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  for (int b = 1; b < 256; ++b)
    if (b != 0x20 && cp437_to_unicode(static_cast<unsigned char>(b)) == c) return b;
  return -1;
}

char cp437_line_drawing(unsigned char b) {
  if (b >= 0xB0 && b <= 0xDF) return kLines[b - 0xB0];
  if (b == 0xFE) return '0';
  return 0;
}

char cp437_ascii(unsigned char b) {
  if (b < 0x20) return kAsciiLow[b];
  if (b == 0x7F) return '^';
  if (b < 0x80) return static_cast<char>(b);
  return kAsciiHigh[b - 0x80];
}

}  // namespace vmsel
