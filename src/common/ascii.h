#pragma once

#include <string>
#include <string_view>

namespace vmsel {

// Upper case for ASCII letters only: names and rules are bytes, not text of
// any locale.
constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// What the rules file takes as white space within a line.
constexpr bool ascii_blank_or_tab(char c) { return c == ' ' || c == '\t'; }
// White space as isspace sees it in the C locale.
constexpr bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool ascii_letter(char c) { return ascii_upper(c) >= 'A' && ascii_upper(c) <= 'Z'; }

// Whether text begins with key (written in upper case), whatever the case
// of text's letters.
constexpr bool starts_with_upper(std::string_view text, std::string_view key) {
  if (text.size() < key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (ascii_upper(text[i]) != key[i]) return false;
  return true;
}

inline std::string upcase_ascii(std::string s) {
  for (char& c : s) c = ascii_upper(c);
  return s;
}

}  // namespace vmsel
