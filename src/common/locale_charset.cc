/*
 * Works out which character set a locale uses and turns bytes into code points accordingly. Both
 * locale_chars and user_charset switch LC_CTYPE to the wanted locale, ask nl_langinfo for its set
 * and switch back. If setlocale refuses the locale, the set is taken from the text after the dot
 * in its name. That switch affects the whole process, so other threads must not depend on the
 * locale meanwhile.
 */
#include "common/locale_charset.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>

#include "common/utf8.h"

namespace vmsel {

namespace {

bool is_plain(const char* name) {
  return name == nullptr || *name == '\0' || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

// "UTF-8", "utf8", "Utf-8": the spellings glibc accepts.
std::string plain_spelling(std::string_view set);
bool utf8_spelling(std::string set) { return plain_spelling(set) == "utf8"; }

// The name that decides LC_CTYPE, as setlocale(LC_CTYPE, "") reads them.
const char* ctype_name() {
  // The first variable that is set and not empty wins: with LC_ALL empty and LANG "de_DE.UTF-8",
  // LANG decides.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') return v;
  }
  return nullptr;
}

// Drops dashes and underscores and lowers the rest, so "ISO-8859-1" becomes "iso88591".
std::string plain_spelling(std::string_view set) {
  std::string plain;
  for (char c : set)
    if (c != '-' && c != '_') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return plain;
}

bool latin1_spelling(std::string_view set) {
  const std::string plain = plain_spelling(set);
  return plain == "iso88591" || plain == "latin1";
}

std::u32string utf8_chars(std::string_view text) {
  std::u32string out;
  while (!text.empty()) {
    char32_t c = 0;
    std::size_t n = utf8_sequence(text, c);
    out += n > 0 ? c : kNotText;
    // An invalid byte is stepped over alone, so decoding resumes at the very next byte and the
    // loop cannot stall.
    text.remove_prefix(n > 0 ? n : 1);
  }
  return out;
}

std::u32string byte_chars(std::string_view text, bool latin1) {
  std::u32string out;
  for (char b : text) {
    auto c = static_cast<unsigned char>(b);
    // Latin-1 byte values equal their code points: 0xE9 is U+00E9. In other sets only ASCII is
    // taken over.
    out += c < 0x80 || latin1 ? c : kNotText;
  }
  return out;
}

// Through the multibyte functions of the locale LC_CTYPE is set to now.
std::u32string multibyte_chars(std::string_view text) {
  std::u32string out;
  std::mbstate_t st{};
  while (!text.empty()) {
    wchar_t wc = 0;
    std::size_t n = std::mbrtowc(&wc, text.data(), text.size(), &st);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      out += kNotText;
      // An error (-1) or a character cut off by the end of the text (-2) leaves the shift state
      // unusable, so decoding restarts afresh one byte on.
      st = {};
      n = 1;
    } else {
      out += static_cast<char32_t>(wc);
      if (n == 0) n = 1;  // a NUL byte
    }
    text.remove_prefix(n);
  }
  return out;
}

std::u32string chars_by_set(std::string_view text, std::string_view set) {
  if (utf8_spelling(std::string(set))) return utf8_chars(text);
  return byte_chars(text, latin1_spelling(set));
}

}  // namespace

// The locale is set for LC_CTYPE for the moment it takes, as user_charset
// does (newlocale would keep a copy of LOCPATH it never gives back).
std::u32string locale_chars(std::string_view text, const char* locale) {
  const char* cur = std::setlocale(LC_CTYPE, nullptr);
  // Copied because later setlocale calls may overwrite the string returned.
  const std::string saved = cur != nullptr ? cur : "C";
  std::optional<std::u32string> out;
  if (std::setlocale(LC_CTYPE, locale) != nullptr) {
    const std::string set = nl_langinfo(CODESET);
    out = set == "ANSI_X3.4-1968" || utf8_spelling(set) || latin1_spelling(set) ? chars_by_set(text, set)
                                                                                 : multibyte_chars(text);
  }
  // Runs whether or not the switch worked, and before either return below.
  std::setlocale(LC_CTYPE, saved.c_str());
  if (out) return *out;
  const char* name = *locale != '\0' ? locale : ctype_name();
  if (charset_named(name) == Charset::kPlain) return byte_chars(text, false);
  // Any result but kPlain means the name is not null and has a dot, so strchr finds one here.
  // "de_DE.ISO-8859-1@euro" leaves "ISO-8859-1".
  std::string_view set = std::strchr(name, '.') + 1;
  return chars_by_set(text, set.substr(0, set.find('@')));
}

Charset charset_named(const char* name) {
  if (is_plain(name)) return Charset::kPlain;
  const char* dot = std::strchr(name, '.');
  if (dot == nullptr) return Charset::kPlain;
  std::string set(dot + 1);
  set = set.substr(0, set.find('@'));
  return utf8_spelling(set) ? Charset::kUtf8 : Charset::kOther;
}

bool ctype_is_utf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

Charset user_charset() {
  const char* cur = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = cur != nullptr ? cur : "C";
  Charset found;
  if (const char* user = std::setlocale(LC_CTYPE, "")) {
    // The set is asked before the name, so a locale such as "C.UTF-8" counts as UTF-8. An
    // installed "de_DE" that uses ISO-8859-1 gives kOther here, though charset_named would call
    // that bare name plain.
    if (ctype_is_utf8()) {
      found = Charset::kUtf8;
    } else {
      found = is_plain(user) ? Charset::kPlain : Charset::kOther;
    }
  } else {
    found = charset_named(ctype_name());
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return found;
}

}  // namespace vmsel
