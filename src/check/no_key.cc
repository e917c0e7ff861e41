#include "check/no_key.h"

#include <algorithm>
#include <vector>

#include "check/visible.h"
#include "common/ascii.h"

namespace vmsel::check {

namespace {

constexpr std::string_view kKeys[] = {"T>", "A>", "F>", "R>", ">PERSONAL", ">POSTST"};
constexpr std::size_t kLongestWord = 8;  // of a word before '>' that still looks like a key

bool blank_or_tab(char c) { return c == ' ' || c == '\t'; }
bool is_letter(char c) { return ascii_upper(c) >= 'A' && ascii_upper(c) <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with_ci(std::string_view text, std::string_view key) {
  if (text.size() < key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (ascii_upper(text[i]) != key[i]) return false;
  return true;
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// The >-key a misspelt word (upper case) was meant to be: one a few
// letters off, or one it begins.
std::optional<std::string_view> meant_key(const std::string& word) {
  for (std::string_view key : {std::string_view("PERSONAL"), std::string_view("POSTST")}) {
    if (edit_distance(word, key) <= 3) return key;
    if (word.size() >= 3 && key.substr(0, word.size()) == word) return key;
  }
  return std::nullopt;
}

std::string ignored(std::string_view what) { return quoted(what) + " is no key, so the line is ignored"; }

// " T>ALL": a key after blanks or tabs.
std::optional<std::string> key_after_blanks(std::string_view text) {
  const std::size_t lead = leading_blanks(text);
  const std::string_view rest = text.substr(lead);
  for (std::string_view key : kKeys)
    if (starts_with_ci(rest, key))
      return "key " + quoted(rest.substr(0, key.size())) + " after " + blanks_named(text.substr(0, lead)) +
             " is not recognised: the line is ignored (a key starts in column 1)";
  return std::nullopt;
}

// ">PERSONL 1": a word after '>' that is not one of the two keys.
std::string unknown_gt_key(std::string_view text, std::size_t end) {
  std::string msg = ignored(text.substr(0, end));
  if (auto key = meant_key(upcase_ascii(std::string(text.substr(1, end - 1)))))
    return msg + " (did you mean '>" + std::string(*key) + "'?)";
  return msg + " (the keys that begin with '>' are >PERSONAL and >POSTST)";
}

}  // namespace

std::optional<std::string> no_key_warning(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (blank_or_tab(text[0])) return key_after_blanks(text);

  const std::size_t start = text[0] == '>' ? 1 : 0;
  std::size_t letters = start;
  while (letters < text.size() && is_letter(text[letters])) ++letters;
  if (start == 1) return letters > 1 ? std::optional(unknown_gt_key(text, letters)) : std::nullopt;
  if (letters == 0 || letters > kLongestWord) return std::nullopt;

  // "X>VALUE", "TO>SMITH", "T >SMITH": letters and '>', as a key would be.
  const std::string word = upcase_ascii(std::string(text.substr(0, letters)));
  std::size_t gt = letters;
  if (letters == 1)
    while (gt < text.size() && blank_or_tab(text[gt])) ++gt;
  if (gt < text.size() && text[gt] == '>') {
    if (std::string_view("TAFR").find(word[0]) != std::string_view::npos)
      return ignored(text.substr(0, gt + 1)) + " (did you mean '" + word[0] + ">'?)";
    return ignored(text.substr(0, gt + 1)) + " (the keys are T>, A>, F>, R>, >PERSONAL and >POSTST)";
  }

  // "PERSONAL 1": the word and a number, the '>' left out.
  if (word == "PERSONAL" || word == "POSTST") {
    std::string_view rest = text.substr(letters);
    const bool blank = !rest.empty() && blank_or_tab(rest[0]);
    rest.remove_prefix(leading_blanks(rest));
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.remove_prefix(1);
    if (blank && !rest.empty() && is_digit(rest[0]))
      return ignored(text.substr(0, letters)) + " (did you mean '>" + word + "'?)";
  }
  return std::nullopt;
}

}  // namespace vmsel::check
