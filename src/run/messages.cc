#include "run/messages.h"

#include <cstdio>

#include "common/utf8.h"

namespace vmsel {

std::string escape_controls(std::string_view text, bool utf8) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    // A UTF-8 character passes, but for the C1 controls (below U+00A0).
    if (char32_t cp = 0; utf8 && c >= 0x80) {
      if (std::size_t n = utf8_sequence(text.substr(i), cp); n > 0 && cp >= 0xA0) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
    }
    ++i;
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      char oct[5];
      std::snprintf(oct, sizeof oct, "\\%03o", c);
      out += oct;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string stderr_line(std::string_view message, std::string_view reason, bool utf8) {
  return "VMSEL41b: " + escape_controls(message, utf8) + " (" + std::string(reason) + ")\n";
}

}  // namespace vmsel
