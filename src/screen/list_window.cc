#include "screen/list_window.h"

#include "console/colours.h"

namespace vmsel {

namespace {

struct Colours {
  std::int16_t text, back;
};
constexpr Colours kCategoryColours[] = {
    {kBlue, kLightGray}, {kBlack, kLightGray}, {kRed, kLightGray}, {kWhite, kLightGray}};

}  // namespace

void ListWindow::begin() { gotoxy(con_, 1, 20); }

bool ListWindow::on_line(const LineView& line, const Verdict& verdict, std::uint32_t) {
  color(con_, kCategoryColours[verdict.category].text, kCategoryColours[verdict.category].back);
  cputs(con_, line.text);
  if (line.rest != nullptr)
    for (std::string_view piece; line.rest->next(piece);) cputs(con_, piece);
  cputs(con_, "\r");
  return true;
}

}  // namespace vmsel
