#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "rules/rules.h"

namespace vmsel::testing {

// A listing line in the default columns: mark 1, number 5, flag 11,
// size 14, TO 20, AD 27, FROM 34, date 41, remark 48, with a line feed.
struct LineFields {
  char mark = ' ';
  char flag = ' ';
  std::string size = "  100";
  std::string to = "ALL";
  std::string ad = "EU";
  std::string from = "PA3XYZ";
  std::string rem = "Nice weather";
};

// Text as a DOS file holds it: every line feed after a carriage return.
inline std::string dos(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

inline std::string make_line(const LineFields& f) {
  std::string s(47, ' ');
  auto put = [&s](int col, const std::string& v) { s.replace(static_cast<std::size_t>(col - 1), v.size(), v); };
  s[0] = f.mark;
  put(5, "1234");
  s[10] = f.flag;
  put(14, f.size);
  put(20, f.to);
  put(27, f.ad);
  put(34, f.from);
  put(41, "961204");
  return s + f.rem + "\n";
}

// The default fields with one edit, for a table of cases.
inline LineFields with(void (*edit)(LineFields&)) {
  LineFields f;
  edit(f);
  return f;
}

// Rules made from rules-file lines (each given a line feed).
inline Rules rules_from(std::initializer_list<const char*> lines) {
  Rules r;
  for (const char* l : lines) apply_rules_line(std::string(l) + "\n", r);
  return r;
}

}  // namespace vmsel::testing
