/*
 * Makes file bytes printable for messages and words the counts in them. quoted and visible share
 * one escaping loop and differ only over the single quote; trailing_note builds on trailing_blanks
 * and blanks_named.
 */
#include "check/visible.h"

#include "common/ascii.h"

namespace vmsel::check {

namespace {

std::string shown(std::string_view text, bool in_quotes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // Where char is signed, a byte such as 0xE9 would be negative: it would pass for a control
    // byte and index kHex out of range. Unsigned, it gives \xE9.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\\' || (c == '\'' && in_quotes)) {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::string quoted(std::string_view text) { return "'" + shown(text, true) + "'"; }

std::string visible(std::string_view text) { return shown(text, false); }

std::size_t leading_blanks(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && ascii_blank_or_tab(text[n])) ++n;
  return n;
}

std::size_t trailing_blanks(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && ascii_blank_or_tab(text[text.size() - 1 - n])) ++n;
  return n;
}

std::string count_of(std::size_t n, std::string_view noun) {
  std::string out = std::to_string(n) + " ";
  out += noun;
  if (n != 1) out += 's';
  return out;
}

std::string blanks_named(std::string_view run) {
  const bool blanks = run.find(' ') != std::string_view::npos;
  const bool tabs = run.find('\t') != std::string_view::npos;
  if (blanks && tabs) return std::to_string(run.size()) + " blanks and tabs";
  // Expects a run that is not empty, as an empty one would read "0 tabs"; trailing_note returns
  // before that.
  return count_of(run.size(), blanks ? "blank" : "tab");
}

std::string trailing_note(std::string_view text) {
  const std::size_t n = trailing_blanks(text);
  if (n == 0) return "";
  std::string named = blanks_named(text.substr(text.size() - n));
  // Inserts after the number's blank: "2 blanks" becomes "2 trailing blanks".
  return " (" + named.insert(named.find(' ') + 1, "trailing ") + ")";
}

}  // namespace vmsel::check
