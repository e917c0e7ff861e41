#pragma once

#include <string>
#include <string_view>

namespace vmsel {

// What the user's locale says of the bytes a terminal shows.
enum class Charset {
  kUtf8,   // UTF-8
  kPlain,  // C or POSIX, or no locale named: taken as ASCII
  kOther,  // another character set, such as ISO-8859-1
};

// From a locale's name alone (LANG's value, say), for a locale this
// machine does not have: "de_DE.UTF-8@euro" is UTF-8, "de_DE.ISO-8859-1"
// another set; a name without a character set is taken as plain.
Charset charset_named(const char* name);

// Whether the program's own LC_CTYPE, as it is set now, is UTF-8.
bool ctype_is_utf8();

// The user's locale, as LC_ALL, LC_CTYPE and LANG choose it. The program's
// own locale is left as it was.
Charset user_charset();

// Stands for a byte that is no character in the locale.
inline constexpr char32_t kNotText = 0xFFFD;

// The characters text stands for in a locale, one kNotText for each byte
// that is not valid there. locale is a name as setlocale takes it; "" is
// the user's, as LC_ALL, LC_CTYPE and LANG choose it. C and POSIX are
// ASCII. A locale this machine lacks is judged by its name: UTF-8 and
// ISO-8859-1 are known, any other set only by its ASCII. The program's own
// locale is left as it was.
std::u32string locale_chars(std::string_view text, const char* locale = "");

}  // namespace vmsel
