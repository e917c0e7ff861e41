#pragma once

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

}  // namespace vmsel
