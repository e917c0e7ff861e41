#pragma once

#include <string>

namespace vmsel {

// Upper case for ASCII letters only: names and rules are bytes, not text of
// any locale.
constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string upcase_ascii(std::string s) {
  for (char& c : s) c = ascii_upper(c);
  return s;
}

}  // namespace vmsel
