#include "listing/decide/size_field.h"

#include <cstring>
#include <optional>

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

// The usual field, blanks and then digits to its end, read as one number:
// the value when every byte is a blank or a digit and no blank follows a
// digit, else no value. Bytes are in reading order from the lowest.
std::optional<std::uint32_t> blanks_then_digits(const char* f) {
  static_assert(kSizeWidth == 5);
  std::uint32_t first;
  std::memcpy(&first, f, 4);
  const std::uint64_t v = first | std::uint64_t{static_cast<unsigned char>(f[4])} << 32;
  constexpr std::uint64_t kOnes = 0x0000000101010101ull, k7f = kOnes * 0x7F, k80 = kOnes * 0x80;
  // 0x80 in each byte that is not zero.
  auto nonzero = [](std::uint64_t x) { return (((x & k7f) + k7f) | x) & k80; };
  const std::uint64_t not_digit = nonzero((v & kOnes * 0xF0) ^ kOnes * 0x30) | (((v & kOnes * 0x0F) + kOnes * 0x06) & kOnes * 0x10) << 3;
  const std::uint64_t blank = ~nonzero(v ^ kOnes * 0x20) & k80;
  if ((not_digit & ~blank & k80) != 0) return std::nullopt;
  // One bit a byte, the first byte's lowest.
  const unsigned blanks = static_cast<unsigned>(((blank >> 7) * 0x0102040810204080ull) >> 56) & 0x1F;
  if ((blanks & (blanks + 1)) != 0) return std::nullopt;
  // A blank's low four bits are 0, as a leading zero's. Three zeros first
  // make eight digits, summed in pairs, fours, then eights.
  std::uint64_t x = (v & kOnes * 0x0F) << 24;
  x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FFull;
  x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFFull;
  x = (x * 10000 + (x >> 32)) & 0xFFFFFFFFull;
  return static_cast<std::uint32_t>(x);
}

}  // namespace

std::uint32_t read_size(std::string_view line, int col) {
  if (col >= 1 && static_cast<std::size_t>(col) - 1 + kSizeWidth <= line.size())
    if (const std::optional<std::uint32_t> value = blanks_then_digits(line.data() + col - 1)) return *value;
  const Parsed p = parse_size(line, col);
  return p.negative ? 0u : p.value;
}

bool size_written(std::string_view line, int col) { return parse_size(line, col).digits; }

}  // namespace vmsel
