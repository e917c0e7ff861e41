#include "screen/frame.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "console/colours.h"
#include "console/cp437.h"

#include "common/utf8.h"
#include "common/version.h"

namespace vmsel {

namespace {

constexpr char kDoubleLine = '\xCD';
constexpr const char* kTitle = " VELDMAR Mail Selector V" VMSEL_VERSION;

// The characters of a name that is UTF-8 through and through.
std::optional<std::u32string> decode_utf8(std::string_view bytes) {
  std::u32string out;
  while (!bytes.empty()) {
    char32_t c = 0;
    const std::size_t len = utf8_sequence(bytes, c);
    if (len == 0) return std::nullopt;
    out.push_back(c);
    bytes.remove_prefix(len);
  }
  return out;
}

// The console acts on these bytes instead of showing them, so a character
// that only they show counts as missing.
bool console_control(int b) { return b == 7 || b == 8 || b == 10 || b == 13; }

std::string cells_of(const std::u32string& chars) {
  std::string cells;
  for (char32_t c : chars) {
    int b = unicode_to_cp437(c);
    cells += b < 0 || console_control(b) ? '?' : static_cast<char>(b);
  }
  return cells;
}

// The footer row: the maker's notice in exactly 80 columns.
std::string footer_text() {
  std::string text = std::string(" ") + kMakerNotice + " - " + kMakerAddress;
  text.resize(TextScreen::kWidth, ' ');
  return text;
}

}  // namespace

std::string title_name(const std::string& shown_name, bool utf8_locale) {
  std::string cells = shown_name;
  if (utf8_locale)
    if (auto chars = decode_utf8(shown_name)) cells = cells_of(*chars);
  if (cells.size() > kTitleNameCells) cells = "..." + cells.substr(cells.size() - (kTitleNameCells - 3));
  return cells;
}

void draw_frame(Console& con, const std::string& shown_name, bool utf8_locale) {
  _setcursortype(con, 0);
  color(con, kLightGray, kBlack);
  clrscr(con);

  color(con, kYellow, kBlue);
  std::string title = kTitle;
  title.resize(TextScreen::kWidth, ' ');
  printat(con, 1, 1, title);

  const std::string name = title_name(shown_name, utf8_locale);
  const auto n = static_cast<std::int16_t>(name.size());  // at most kTitleNameCells
  printat(con, static_cast<std::int16_t>(68 - n), 1, "ULS-file:");
  color(con, kBlink + kBlue, kCyan);
  gotoxy(con, 78 - n, 1);
  cputs(con, " " + name + " ");

  color(con, kRed, kBlack);
  const std::string line(TextScreen::kWidth, kDoubleLine);
  printat(con, 1, 2, line);
  printat(con, 1, 23, line);

  color(con, kYellow, kBlue);
  cputs(con, footer_text());

  color(con, kBlack, kLightGray);
  window(con, 1, 3, 80, 22);
  clrscr(con);
}

void restore_screen(Console& con) {
  window(con, 1, 1, 80, 25);
  _setcursortype(con, 2);
  color(con, kLightGray, kBlack);
  clrscr(con);
}

}  // namespace vmsel
