#pragma once

namespace vmsel {

// The glyph a PC shows for a code-page-437 byte. The control bytes are
// shown as the graphic characters the PC's character ROM has for them,
// and 0x00 as a blank, because the screen holds glyphs, not controls.
char32_t cp437_to_unicode(unsigned char b);

}  // namespace vmsel
