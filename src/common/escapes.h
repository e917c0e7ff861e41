#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "common/utf8.h"

namespace vmsel {

// A byte that moves or sets up a terminal rather than showing: the C0
// controls and DEL. The C1 controls (0x80-0x9F) are such bytes only where
// the locale's character set makes them characters.
inline bool c0_control(unsigned c) { return c < 0x20 || c == 0x7F; }
inline bool c1_control(unsigned c) { return c >= 0x80 && c < 0xA0; }

// Appends the escape `ls -b` writes for the byte c: "\a", "\n", "\t", ...
// where C has a letter for it, else three octal digits ("\033").
inline void append_escape(std::string& out, unsigned char c) {
  static constexpr char kLetters[] = "abtnvfr";  // 7 to 13
  if (c >= 7 && c <= 13) {
    out += '\\';
    out += kLetters[c - 7];
    return;
  }
  char oct[5];
  std::snprintf(oct, sizeof oct, "\\%03o", c);
  out += oct;
}

// Bytes that could drive a terminal written as escapes, as `ls -b` does:
// "\n", "\a", "\033". In a UTF-8 locale (utf8) UTF-8 characters other than
// the C1 controls pass unchanged and every other byte from 0x80 on is
// escaped ("\366"); in any other every byte from 0x80 to 0x9F is escaped,
// as those are C1 controls there. For standard error a backslash is
// doubled, so the line reads back unambiguously; on standard output
// (double_backslash false) a printable name keeps its exact bytes.
inline std::string escape_controls(std::string_view text, bool utf8, bool double_backslash = true) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    // A UTF-8 character passes, but for the C1 controls (below U+00A0).
    if (char32_t cp = 0; utf8 && c >= 0x80) {
      std::size_t n = utf8_sequence(text.substr(i), cp);
      if (n > 0 && cp >= 0xA0) {
        out.append(text.substr(i, n));
        i += n;
      } else {
        append_escape(out, c);
        ++i;
      }
      continue;
    }
    ++i;
    if (c == '\\' && double_backslash) {
      out += "\\\\";
    } else if (c0_control(c) || c1_control(c)) {
      append_escape(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace vmsel
