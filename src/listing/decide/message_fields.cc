/*
 * Cuts the message number out of a listing line and judges from the number and size fields whether
 * the line is a message. Column positions come from the rules in force, so a changed column
 * changes both answers. The looser test accepts a digit in either field, while listing_shaped
 * checks the first two columns and the whole size field.
 */
#include "listing/decide/message_fields.h"

#include <algorithm>

#include "common/ascii.h"
#include "listing/decide/field.h"
#include "listing/decide/size_field.h"

namespace vmsel {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::size_t message_width(const Rules& r) {
  const std::int16_t columns[] = {r.P_FLAG, r.P_SIZE, r.P_TO, r.P_AD, r.P_FROM, r.P_DATE, r.P_REM};
  std::size_t width = std::string_view::npos;
  // Columns at or left of P_MES do not bound the field; with none to its right the width stays
  // npos and the field runs to the line's end.
  for (std::int16_t c : columns)
    if (c > r.P_MES) width = std::min<std::size_t>(width, static_cast<std::size_t>(c - r.P_MES));
  return width;
}

std::string_view message_number(std::string_view line, const Rules& r) {
  return message_number(line, r, message_width(r));
}

std::string_view message_number(std::string_view line, const Rules& r, std::size_t width) {
  std::string_view f = field_at(line, r.P_MES, width);
  while (!f.empty() && blank(f.front())) f.remove_prefix(1);
  while (!f.empty() && blank(f.back())) f.remove_suffix(1);
  // A header's text there is no number.
  if (std::none_of(f.begin(), f.end(), ascii_digit)) return {};
  return f;
}

bool size_or_number_digits(std::string_view line, const Rules& r) {
  return size_written(line, r.P_SIZE) || !message_number(line, r).empty();
}

bool looks_like_message(std::string_view line, const Rules& r) { return looks_like_message(line, r, 0); }

bool listing_shaped(std::string_view text, const Rules& r) {
  if (text.size() < kShortLimit) return false;
  if (text[0] != ' ' && text[0] != '*' && text[0] != 'R') return false;
  if (text[1] != ' ') return false;
  std::string_view size = field_at(text, r.P_SIZE, kSizeWidth);
  while (!size.empty() && ascii_blank_or_tab(size.front())) size.remove_prefix(1);
  // The empty test is needed because all_of holds for an empty range, which a blank field or a
  // column past the end leaves.
  return !size.empty() && std::all_of(size.begin(), size.end(), ascii_digit);
}

}  // namespace vmsel
