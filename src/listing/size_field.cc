#include "listing/size_field.h"

#include "common/ascii.h"
#include "listing/field.h"

namespace vmsel {

std::uint32_t read_size(std::string_view line, int col) {
  std::string_view f = field_at(line, col, kSizeWidth);
  std::size_t i = 0;
  while (i < f.size() && ascii_space(f[i])) ++i;
  bool negative = false;
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) negative = f[i++] == '-';
  std::uint32_t value = 0;
  while (i < f.size() && ascii_digit(f[i])) value = value * 10u + static_cast<std::uint32_t>(f[i++] - '0');
  return negative ? 0u : value;
}

}  // namespace vmsel
