#include "screen/text_cells.h"

#include <gtest/gtest.h>

#include "common/locale_charset.h"

namespace vmsel {
namespace {

// A name as the screen shows it, read through a locale: one cell a
// character, the code page 437 byte that shows it, or '?' where the code
// page lacks it or the byte is no character there; a control as its
// escape, so it cannot act on the console. The Latin-1 locale is judged by
// its name where this machine lacks it, with the same result.
TEST(TextCells, ANameThroughTheLocale) {
  struct Case {
    const char* locale;
    std::string name, cells;
  } cases[] = {
      {"C.UTF-8", "P\xC3\xB6ST.ULS", "P\x94ST.ULS"},                  // ö
      {"C.UTF-8", "\xC3\x87" "A\xC3\x9F.ULS", "\x80" "A\xE1.ULS"},     // Ç, ß
      {"C.UTF-8", "\xE2\x82\xAC.ULS", "?.ULS"},                        // € is not in the code page
      {"C.UTF-8", "\xE6\x97\xA5\xF0\x9F\x98\x80.ULS", "??.ULS"},       // CJK, emoji
      {"C.UTF-8", "\xE2\x99\xAA.ULS", "?.ULS"},                        // ♪ is 0x0D, a carriage return
      {"C.UTF-8", "\xE2\x95\x90\xE2\x96\x93.ULS", "\xCD\xB2.ULS"},     // ═ ▓
      {"C.UTF-8", "P\xF6ST.ULS", "P?ST.ULS"},                          // Latin-1 bytes: not UTF-8
      {"C.UTF-8", "P\xC3.ULS", "P?.ULS"},                              // cut short
      {"C.UTF-8", "\xC0\xAF.ULS", "??.ULS"},                           // overlong
      {"C.UTF-8", "P\xC2\x9B" "2J", "P\\233" "2J"},                    // a C1 control
      {"xx_XX.UTF-8", "P\xC3\xB6ST.ULS", "P\x94ST.ULS"},              // a UTF-8 locale the machine lacks
      {"de_DE.ISO-8859-1", "P\xF6ST.ULS", "P\x94ST.ULS"},             // ö in Latin-1
      {"de_DE.ISO-8859-1", "\xC6\xD8.ULS", "\x92?.ULS"},              // Æ is in the code page, Ø not
      {"de_DE.ISO-8859-1", "caf\x82.ULS", "caf\\202.ULS"},             // a C1 control there
      {"de_DE.ISO-8859-1", "P\xC3\xB6ST.ULS", "P?\x14ST.ULS"},         // UTF-8 bytes are two Latin-1 characters: Ã ¶
      {"C", "P\xC3\xB6ST.ULS", "P??ST.ULS"},                           // ASCII only
      {"POSIX", "P\xF6ST.ULS", "P?ST.ULS"},
      {"xx_XX.KOI8-R", "P\xF6ST.ULS", "P?ST.ULS"},                    // a set known only by its ASCII
      {"C", "R\x1B]0;pwn\a.CFG", "R\\033]0;pwn\\a.CFG"},
      {"C", "tab\there\nnul" + std::string(1, '\0') + "\x7F", "tab\\there\\nnul\\000\\177"},
      {"C", "C:\\BOARD.ULS", "C:\\BOARD.ULS"},                         // printable: as it is
  };
  for (const Case& c : cases) {
    std::string got = text_cells(locale_chars(c.name, c.locale));
    EXPECT_EQ(got, c.cells) << c.locale << " " << c.name;
  }
}

}  // namespace
}  // namespace vmsel
