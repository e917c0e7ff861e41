/*
 * Measures the blanks and tabs at either end of a text and puts such runs into words.
 */
#include "check/blanks.h"

#include "common/ascii.h"

namespace vmsel::check {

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

std::string blanks_named(std::string_view run) {
  const bool blanks = run.find(' ') != std::string_view::npos;
  const bool tabs = run.find('\t') != std::string_view::npos;
  // A mixed run has at least two characters, so the plural holds.
  if (blanks && tabs) return std::to_string(run.size()) + " blanks and tabs";
  // Needs a run that is not empty: one without a blank is taken as tabs.
  return count_of(run.size(), blanks ? "blank" : "tab");
}

std::string trailing_note(std::string_view text) {
  const std::size_t n = trailing_blanks(text);
  if (n == 0) return "";
  std::string named = blanks_named(text.substr(text.size() - n));
  // Inserted after the number's space: "2 blanks" becomes "2 trailing blanks".
  return " (" + named.insert(named.find(' ') + 1, "trailing ") + ")";
}

}  // namespace vmsel::check
