/*
 * Reads the size field of a listing line in one parse, past white space and one sign, which gives
 * both the number and whether a digit stood there.
 */
#include "listing/size_field.h"

#include "common/ascii.h"
#include "listing/field.h"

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
  const Parsed p = parse_size(line, col);
  // A field of "-12" parses as value 12 with negative set, and so reads as 0.
  return p.negative ? 0u : p.value;
}

bool size_written(std::string_view line, int col) { return parse_size(line, col).digits; }

}  // namespace vmsel
