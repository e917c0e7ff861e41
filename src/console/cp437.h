#pragma once

namespace vmsel {

// The glyph a PC shows for a code-page-437 byte. The control bytes are
// shown as the graphic characters the PC's character ROM has for them,
// and 0x00 as a blank, because the screen holds glyphs, not controls.
char32_t cp437_to_unicode(unsigned char b);

// The code-page-437 byte whose glyph is c, or -1 where the code page has
// none. A blank is 0x20 (never 0x00).
int unicode_to_cp437(char32_t c);

// For a terminal whose character set lacks the glyph: the line-drawing
// character that stands for a line, block or shade, as the VT100 names it
// (the key of ncurses' acs_map: 'q' a horizontal line, 'a' a checker
// board, '0' a block, ...); 0 for every other glyph. Double lines become
// single ones, which is all such a set has.
char cp437_line_drawing(unsigned char b);

// The printable ASCII character closest to the glyph: the letter without
// its accent, '+' for a corner, '#' for a block, '?' where nothing is
// close.
char cp437_ascii(unsigned char b);

}  // namespace vmsel
