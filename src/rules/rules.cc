// The rules file read into the tables the classifier works from: each line
// that begins with a key of the key table has its value read as that key's
// row says (an entry, a word, a number, a limit or the columns); any other
// line is a comment and changes nothing.
#include "rules/rules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/ascii.h"
#include "common/utf8.h"

namespace vmsel {

namespace {

// Skips white space and one sign at the start of text: where the number's
// text starts, whether it is negative, and where its digits start; false
// when no digit stands there.
bool number_at(std::string_view text, std::size_t& start, bool& negative, std::size_t& i) {
  i = 0;
  while (i < text.size() && ascii_space(text[i])) ++i;
  start = i;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  return i < text.size() && ascii_digit(text[i]);
}

// Reads one decimal integer as scanf's %d does, taking the value modulo
// 65536 as a signed 16-bit number. Leaves text after it; false when no
// integer stands there. The effect, if given, is told the text and whether
// it had to wrap.
bool read_int16(std::string_view& text, std::int16_t& out, LineEffect* effect = nullptr) {
  std::size_t start, i;
  bool negative;
  if (!number_at(text, start, negative, i)) return false;
  std::uint16_t value = 0;
  std::uint32_t magnitude = 0;  // as written, held at 65536 once past it
  while (i < text.size() && ascii_digit(text[i])) {
    const unsigned digit = static_cast<unsigned>(text[i++] - '0');
    value = static_cast<std::uint16_t>(value * 10u + digit);
    magnitude = std::min<std::uint32_t>(magnitude * 10u + digit, 65536u);
  }
  if (negative) value = static_cast<std::uint16_t>(0u - value);
  out = static_cast<std::int16_t>(value);
  if (effect != nullptr && effect->numbers < static_cast<int>(effect->number_text.size())) {
    effect->number_text[effect->numbers] = text.substr(start, i - start);
    effect->wrapped[effect->numbers] = magnitude > (negative ? 32768u : 32767u);
    ++effect->numbers;
  }
  text.remove_prefix(i);
  return true;
}

// Reads one integer as read_int16 does, into 64 bits: a value past the
// largest (or below the smallest) is held there.
bool read_int64(std::string_view& text, std::int64_t& out, LineEffect& effect) {
  std::size_t start, i;
  bool negative;
  if (!number_at(text, start, negative, i)) return false;
  constexpr std::uint64_t kMost = std::uint64_t{1} << 63;  // the magnitude of the smallest
  std::uint64_t magnitude = 0;
  while (i < text.size() && ascii_digit(text[i])) {
    const unsigned digit = static_cast<unsigned>(text[i++] - '0');
    magnitude = magnitude > (kMost - digit) / 10 ? kMost : magnitude * 10 + digit;
  }
  const bool held = magnitude > (negative ? kMost : kMost - 1);
  if (negative)
    out = magnitude >= kMost ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  else
    out = held ? INT64_MAX : static_cast<std::int64_t>(magnitude);
  effect.number_text[0] = text.substr(start, i - start);
  effect.wrapped[0] = held;
  effect.numbers = 1;
  text.remove_prefix(i);
  return true;
}

// A limit's number and its unit, in bytes, held at the largest (or the
// smallest) where the product does not fit.
void read_limit(std::string_view text, const KeyRow& key, std::int64_t& out, LineEffect& effect) {
  std::int64_t n = 0;
  if (!read_int64(text, n, effect)) return;
  std::int64_t unit = limit_unit(text, effect.unit);
  if (unit == 0) unit = key.limit.unit;
  if (n > INT64_MAX / unit) {
    out = INT64_MAX;
    effect.wrapped[0] = true;
  } else if (n < INT64_MIN / unit) {
    out = INT64_MIN;
    effect.wrapped[0] = true;
  } else {
    out = n * unit;
  }
}

// Both return the slot the value went to, or -1 when the list is full.
int add_entry(EntryList& table, std::int16_t& count, std::string_view value) {
  if (count >= Rules::kSlots) return -1;
  char* slot = table[count];
  std::memset(slot, ' ', Rules::kEntryWidth);
  slot[Rules::kEntryWidth] = '\0';
  std::memcpy(slot, value.data(), std::min<std::size_t>(value.size(), Rules::kEntryWidth));
  return count++;
}

int add_word(WordList& table, std::int16_t& count, std::string_view value) {
  if (count >= Rules::kSlots) return -1;
  std::size_t n = std::min<std::size_t>(value.size(), Rules::kRemarkWidth);
  std::memcpy(table[count], value.data(), n);
  table[count][n] = '\0';
  return count++;
}

void read_columns(std::string_view text, Rules& r, LineEffect& effect) {
  for (const ColumnRow& column : kColumns)
    if (!read_int16(text, r.*column.at, &effect)) return;
}

// The file's first piece, less a byte-order mark that begins it: read in
// two steps so that the piece after a mark is as long as any other.
bool read_first_piece(DosReader& in, std::string& line) {
  if (!in.read_piece(line, kByteOrderMark.size())) return false;
  if (line == kByteOrderMark) return in.read_piece(line, kRulesPiece);
  if (line.size() < kByteOrderMark.size() || line.back() == '\n') return true;
  std::string rest;
  if (in.read_piece(rest, kRulesPiece - line.size())) line += rest;
  return true;
}

}  // namespace

std::int64_t limit_unit(std::string_view text, std::string_view& unit) {
  std::size_t i = 0;
  while (i < text.size() && ascii_blank_or_tab(text[i])) ++i;
  std::size_t end = i;
  while (end < text.size() && ascii_letter(text[end])) ++end;
  unit = {};
  if (end < text.size() && !ascii_blank_or_tab(text[end]) && text[end] != '\n') return 0;
  const std::string word = upcase_ascii(std::string(text.substr(i, end - i)));
  std::int64_t bytes = 0;
  if (word == "B") bytes = 1;
  if (word == "K" || word == "KB") bytes = 1024;
  if (word == "M" || word == "MB") bytes = 1024 * 1024;
  if (bytes != 0) unit = text.substr(i, end - i);
  return bytes;
}

const KeyRow* rule_key_of(std::string_view line) {
  for (const KeyRow& k : kKeys)
    if (starts_with_upper(line, k.spelling)) return &k;
  return nullptr;
}

std::string_view stored_value(const Rules& r, const KeyRow& key, int slot) {
  if (key.read_as == ReadAs::kEntry) return std::string_view((r.*key.entries)[slot], Rules::kEntryWidth);
  const char* word = (r.*key.words)[slot];
  return std::string_view(word, strnlen(word, Rules::kRemarkWidth));
}

LineEffect apply_rules_line(std::string_view line, Rules& r) {
  LineEffect e;
  const KeyRow* key = rule_key_of(line);
  if (key == nullptr) return e;
  e.key = key->key;
  std::string_view rest = line.substr(key->spelling.size());
  switch (key->read_as) {
    case ReadAs::kEntry:
    case ReadAs::kWord:
      if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
      e.value = rest;
      e.slot = key->read_as == ReadAs::kEntry ? add_entry(r.*key->entries, r.*key->count, rest)
                                              : add_word(r.*key->words, r.*key->count, rest);
      break;
    case ReadAs::kNumber: read_int16(rest, r.*key->number, &e); break;
    case ReadAs::kLimit: read_limit(rest, *key, r.*key->limit.bytes, e); break;
    case ReadAs::kColumns: read_columns(rest, r, e); break;
  }
  return e;
}

Outcome read_rules(DosReader& in, Rules& rules, RulesObserver* observer) {
  std::string line;
  int line_no = 1;
  bool more = read_first_piece(in, line);
  if (more && (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF"))) return failure(Outcome::kRulesUtf16, 0);
  while (more) {
    if (line.find('\0') != std::string::npos) return failure(Outcome::kRulesNul, 0);
    const LineEffect effect = apply_rules_line(line, rules);
    if (observer != nullptr) observer->piece(line_no, line, effect);
    if (line.back() == '\n') ++line_no;
    more = in.read_piece(line, kRulesPiece);
  }
  if (in.failed()) return failure(Outcome::kRulesUnreadable, in.error());
  return {};
}

}  // namespace vmsel
