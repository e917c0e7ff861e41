#include "screen/text_cells.h"

#include "common/escapes.h"
#include "common/locale_charset.h"
#include "console/cp437.h"

namespace vmsel {

namespace {

// The console acts on these bytes instead of showing them, so a character
// that only they show counts as missing.
bool console_control(int b) { return b == 7 || b == 8 || b == 10 || b == 13; }

}  // namespace

std::string text_cells(const std::u32string& chars) {
  std::string cells;
  for (char32_t c : chars) {
    if (c0_control(c) || c1_control(c)) {
      append_escape(cells, static_cast<unsigned char>(c));
      continue;
    }
    const int b = c == kNotText ? -1 : unicode_to_cp437(c);
    cells += b < 0 || console_control(b) ? '?' : static_cast<char>(b);
  }
  return cells;
}

}  // namespace vmsel
