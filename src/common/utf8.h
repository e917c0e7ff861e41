#pragma once

#include <cstddef>
#include <string_view>

namespace vmsel {

// The UTF-8 byte-order mark some editors begin a file with.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The strict UTF-8 sequence at the start of s (no overlong forms,
// surrogates or values past U+10FFFF): its length, with its character in
// cp; 0 when s starts with none.
inline std::size_t utf8_sequence(std::string_view s, char32_t& cp) {
  if (s.empty()) return 0;
  const auto b = static_cast<unsigned char>(s[0]);
  const std::size_t len = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
  if (len == 0 || len > s.size()) return 0;
  char32_t c = len == 1 ? b : b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto cont = static_cast<unsigned char>(s[k]);
    if ((cont & 0xC0) != 0x80) return 0;
    c = c << 6 | (cont & 0x3F);
  }
  constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[len] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  cp = c;
  return len;
}

}  // namespace vmsel
