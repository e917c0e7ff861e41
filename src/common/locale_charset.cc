#include "common/locale_charset.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vmsel {

namespace {

bool is_plain(const char* name) {
  return name == nullptr || *name == '\0' || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

// "UTF-8", "utf8", "Utf-8": the spellings glibc accepts.
bool utf8_spelling(std::string set) {
  std::string plain;
  for (char c : set)
    if (c != '-' && c != '_') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return plain == "utf8";
}

// The name that decides LC_CTYPE, as setlocale(LC_CTYPE, "") reads them.
const char* ctype_name() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') return v;
  }
  return nullptr;
}

}  // namespace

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
