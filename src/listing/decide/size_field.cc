#include "listing/decide/size_field.h"

#include "common/ascii.h"
#include "listing/decide/field.h"

namespace vmsel {

namespace {

struct Parsed {
  bool digits = false;
  bool negative = false;
  std::uint32_t value = 0;
};

Parsed parse_size(std::string_view line, int col) {
  std::string_view f = field_at(line, col, kSizeWidth);
  std::size_t i = 0;
  while (i < f.size() && ascii_space(f[i])) ++i;
  Parsed p;
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) p.negative = f[i++] == '-';
  p.digits = i < f.size() && ascii_digit(f[i]);
  while (i < f.size() && ascii_digit(f[i])) p.value = p.value * 10u + static_cast<std::uint32_t>(f[i++] - '0');
  return p;
}

}  // namespace

std::uint32_t read_size(std::string_view line, int col) {
  // The usual field, blanks and then digits to its end, is read without a
  // decision per byte.
  if (col >= 1 && static_cast<std::size_t>(col) - 1 + kSizeWidth <= line.size()) {
    const char* f = line.data() + col - 1;
    unsigned blanks = 0, digits = 0;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < kSizeWidth; ++i) {
      const unsigned d = static_cast<unsigned char>(f[i]) - static_cast<unsigned>('0');
      blanks |= static_cast<unsigned>(f[i] == ' ') << i;
      digits |= static_cast<unsigned>(d < 10) << i;
      value = value * 10 + (d < 10 ? d : 0);
    }
    if ((blanks | digits) == (1u << kSizeWidth) - 1 && (blanks & (blanks + 1)) == 0) return value;
  }
  const Parsed p = parse_size(line, col);
  return p.negative ? 0u : p.value;
}

bool size_written(std::string_view line, int col) { return parse_size(line, col).digits; }

}  // namespace vmsel
