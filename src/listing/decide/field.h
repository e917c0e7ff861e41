#pragma once

#include <cstddef>
#include <string_view>

namespace vmsel {

// The field of `width` bytes at 1-based column `col`, cut at the line's end;
// empty when the column lies below 1 or past the end.
inline std::string_view field_at(std::string_view line, int col, std::size_t width) {
  if (col < 1 || static_cast<std::size_t>(col) > line.size()) return {};
  return line.substr(static_cast<std::size_t>(col) - 1, width);
}

}  // namespace vmsel
