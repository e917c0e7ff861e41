#include "run/messages.h"

#include "common/escapes.h"
#include "common/shell_line.h"
#include "common/utf8.h"

namespace vmsel {

std::string escape_controls(std::string_view text, bool utf8, bool double_backslash) {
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

std::string report_text(const Report& report, bool utf8) {
  const std::string reason = report.reason.empty() ? "" : " (" + report.reason + ")";
  return escape_controls(report.name, utf8) + report.what + reason + report.after;
}

std::string stderr_line(const Report& report, bool utf8) { return shell_line(report_text(report, utf8)); }

}  // namespace vmsel
