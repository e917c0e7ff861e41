#include "check/no_key.h"

#include <algorithm>
#include <vector>

#include "check/blanks.h"
#include "common/ascii.h"
#include "common/edit_distance.h"
#include "common/utf8.h"
#include "rules/rules.h"

namespace vmsel::check {

namespace {

constexpr std::size_t kLongestWord = 8;  // of a word before '>' that still looks like a key

// The word of a key that is '>' and a word; empty for the others.
std::string_view word_of(const KeyRow& key) {
  if (key.spelling.size() < 2 || key.spelling[0] != '>') return {};
  return key.spelling.substr(1);
}

// A key that is a letter and '>': the letter, or 0.
char letter_of(const KeyRow& key) {
  return key.spelling.size() == 2 && key.spelling[1] == '>' && ascii_letter(key.spelling[0]) ? key.spelling[0] : 0;
}

// The '>'-key a misspelt word (upper case) was meant to be: one a few
// letters off, or one it begins.
std::optional<std::string_view> meant_key(const std::string& word) {
  for (const KeyRow& k : kKeys) {
    const std::string_view key = word_of(k);
    if (key.empty()) continue;
    if (edit_distance(word, key) <= 3) return key;
    if (word.size() >= 3 && key.substr(0, word.size()) == word) return key;
  }
  return std::nullopt;
}

// Keys as a message lists them: "a, b and c".
std::string listed(const std::vector<std::string_view>& keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i)
    out += std::string(i == 0 ? "" : i + 1 == keys.size() ? " and " : ", ") + std::string(keys[i]);
  return out;
}

// The keys that begin with '>' (only_gt), or all, listed.
std::string key_list(bool only_gt) {
  std::vector<std::string_view> keys;
  for (const KeyRow& k : kKeys)
    if (!only_gt || !word_of(k).empty()) keys.push_back(k.spelling);
  return listed(keys);
}

bool list_letter(char c) {
  return std::any_of(std::begin(kKeys), std::end(kKeys), [c](const KeyRow& k) { return c != 0 && letter_of(k) == c; });
}

std::string ignored(std::string_view what) { return quoted(what) + " is no key, so the line is ignored"; }

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// What stands before the first byte a reader sees: blanks and tabs, a
// byte-order mark, no-break spaces. Its length, with its name in named.
std::size_t invisible_lead(std::string_view text, std::string& named) {
  std::size_t i = 0, marks = 0, no_breaks = 0;
  std::string blanks;
  for (;;) {
    const std::string_view rest = text.substr(i);
    if (!rest.empty() && ascii_blank_or_tab(rest[0])) {
      blanks += rest[0];
      ++i;
    } else if (rest.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      ++marks;
      i += kByteOrderMark.size();
    } else if (rest.substr(0, kNoBreakSpace.size()) == kNoBreakSpace) {
      ++no_breaks;
      i += kNoBreakSpace.size();
    } else {
      break;
    }
  }
  std::string parts;
  auto add = [&](const std::string& part) { parts += (parts.empty() ? "" : " and ") + part; };
  if (marks > 0) add(marks == 1 ? std::string("a byte-order mark") : count_of(marks, "byte-order mark"));
  if (no_breaks > 0) add(count_of(no_breaks, "no-break space"));
  if (!blanks.empty()) add(blanks_named(blanks));
  named = parts;
  return i;
}

// A key after blanks or tabs, or after bytes that show as nothing (a
// byte-order mark, a no-break space).
std::optional<std::string> key_after_blanks(std::string_view text) {
  std::string named;
  const std::size_t lead = invisible_lead(text, named);
  const std::string_view rest = text.substr(lead);
  if (const KeyRow* key = rule_key_of(rest))
    return "key " + quoted(rest.substr(0, key->spelling.size())) + " after " + named +
           " is not recognised: the line is ignored (a key starts in column 1" +
           (named.find("byte-order mark") != std::string::npos
                ? "; only a byte-order mark at the very start of the file is skipped)"
                : ")");
  return std::nullopt;
}

// Blanks or another '>' between the '>' and a word that is the word of a
// key, or nearly.
std::optional<std::string> spaced_gt_key(std::string_view text) {
  std::size_t i = 1;
  while (i < text.size() && (ascii_blank_or_tab(text[i]) || text[i] == '>')) ++i;
  std::size_t end = i;
  while (end < text.size() && ascii_letter(text[end])) ++end;
  if (end == i) return std::nullopt;
  if (auto key = meant_key(upcase_ascii(std::string(text.substr(i, end - i)))))
    return ignored(text.substr(0, end)) + " (did you mean '>" + std::string(*key) + "'?)";
  return std::nullopt;
}

// ">PERSONL 1": a word after '>' that is not one of the two keys.
std::string unknown_gt_key(std::string_view text, std::size_t end) {
  std::string msg = ignored(text.substr(0, end));
  if (auto key = meant_key(upcase_ascii(std::string(text.substr(1, end - 1)))))
    return msg + " (did you mean '>" + std::string(*key) + "'?)";
  return msg + " (the keys that begin with '>' are " + key_list(true) + ")";
}

// "+ T>SMITH", "+TO>SMITH", "+F=XX0SAT": a keep key misspelt. Its letter
// begins the text after the '+' and its blanks.
std::optional<std::string> plus_key(std::string_view text) {
  std::size_t i = 1 + leading_blanks(text.substr(1));
  std::size_t end = i;
  while (end < text.size() && ascii_letter(text[end])) ++end;
  if (end == i || end - i > kLongestWord) return std::nullopt;
  std::size_t sign = end + leading_blanks(text.substr(end));
  if (sign >= text.size() || (text[sign] != '>' && text[sign] != '=' && text[sign] != ':')) return std::nullopt;
  const std::string meant = std::string("+") + ascii_upper(text[i]) + ">";
  if (rule_key_of(meant) != nullptr) return ignored(text.substr(0, sign + 1)) + " (did you mean '" + meant + "'?)";
  if (text[sign] != '>') return std::nullopt;
  std::vector<std::string_view> keys;
  for (const KeyRow& k : kKeys)
    if (k.spelling[0] == '+') keys.push_back(k.spelling);
  return ignored(text.substr(0, sign + 1)) + " (the keys that begin with '+' are " + listed(keys) + ")";
}

}  // namespace

std::optional<std::string> no_key_warning(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text[0] == '+') return plus_key(text);
  if (ascii_blank_or_tab(text[0]) || text.substr(0, 2) == kByteOrderMark.substr(0, 2) ||
      text.substr(0, 2) == kNoBreakSpace)
    return key_after_blanks(text);

  const std::size_t start = text[0] == '>' ? 1 : 0;
  std::size_t letters = start;
  while (letters < text.size() && ascii_letter(text[letters])) ++letters;
  if (start == 1) return letters > 1 ? std::optional(unknown_gt_key(text, letters)) : spaced_gt_key(text);
  if (letters == 0 || letters > kLongestWord) return std::nullopt;

  // Letters and '>', as a key would be (a single letter may have blanks
  // before its '>').
  const std::string word = upcase_ascii(std::string(text.substr(0, letters)));
  std::size_t gt = letters;
  if (letters == 1)
    while (gt < text.size() && ascii_blank_or_tab(text[gt])) ++gt;
  const bool a_list_letter = list_letter(word[0]);
  if (gt < text.size() && text[gt] == '>') {
    if (a_list_letter) return ignored(text.substr(0, gt + 1)) + " (did you mean '" + word[0] + ">'?)";
    return ignored(text.substr(0, gt + 1)) + " (the keys are " + key_list(false) + ")";
  }
  // "T=SMITH", "F: XX9SPM": a list's letter alone with another sign.
  if (letters == 1 && a_list_letter && gt < text.size() && (text[gt] == '=' || text[gt] == ':'))
    return ignored(text.substr(0, gt + 1)) + " (did you mean '" + word[0] + ">'?)";

  // A key's word and a number, the '>' left out.
  if (std::any_of(std::begin(kKeys), std::end(kKeys), [&word](const KeyRow& k) {
        return !word_of(k).empty() && word_of(k) == word;
      })) {
    std::string_view rest = text.substr(letters);
    const bool blank = !rest.empty() && ascii_blank_or_tab(rest[0]);
    rest.remove_prefix(leading_blanks(rest));
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.remove_prefix(1);
    if (blank && !rest.empty() && ascii_digit(rest[0]))
      return ignored(text.substr(0, letters)) + " (did you mean '>" + word + "'?)";
  }
  return std::nullopt;
}

}  // namespace vmsel::check
