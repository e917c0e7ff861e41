#include "screen/error_screen.h"

#include <string>

#include "console/colours.h"

namespace vmsel {

namespace {

constexpr std::size_t kReasonRows = 4;
constexpr int kReasonLastRow = 22;

// At most kReasonRows rows of text; a longer one keeps its start and its
// end, which holds what became of the files.
std::string fitted(std::string_view text) {
  constexpr std::size_t kRoom = kReasonRows * TextScreen::kWidth;
  if (text.size() <= kRoom) return std::string(text);
  constexpr std::string_view kCut = "...";
  const std::size_t tail = TextScreen::kWidth;
  return std::string(text.substr(0, kRoom - tail - kCut.size())) + std::string(kCut) +
         std::string(text.substr(text.size() - tail));
}

}  // namespace

void draw_error_screen(Console& con, std::string_view message, std::string_view reason) {
  color(con, kLightGray, kBlack);
  window(con, 1, 1, 80, 25);
  clrscr(con);
  const std::string text = fitted(reason);
  const std::size_t width = TextScreen::kWidth;
  const std::size_t rows = (text.size() + width - 1) / width;
  for (std::size_t r = 0; r < rows; ++r)
    printat(con, 1, static_cast<std::int16_t>(kReasonLastRow + 1 - rows + r), std::string_view(text).substr(r * width, width));
  printat(con, 1, 23, kKeyHint);
  printat(con, 1, 25, message);
  _setcursortype(con, 2);
}

}  // namespace vmsel
