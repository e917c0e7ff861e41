#include "rules/rules.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/ascii.h"

namespace vmsel {

namespace {

bool starts_with_key(std::string_view line, std::string_view key) {
  if (line.size() < key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (ascii_upper(line[i]) != key[i]) return false;
  return true;
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads one decimal integer as scanf's %d does, taking the value modulo
// 65536 as a signed 16-bit number. Leaves text after it; false when no
// integer stands there.
bool read_int16(std::string_view& text, std::int16_t& out) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !is_digit(text[i])) return false;
  std::uint16_t value = 0;
  while (i < text.size() && is_digit(text[i]))
    value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(text[i++] - '0'));
  if (negative) value = static_cast<std::uint16_t>(0u - value);
  out = static_cast<std::int16_t>(value);
  text.remove_prefix(i);
  return true;
}

void add_entry(char (*table)[Rules::kEntryWidth + 1], std::int16_t& count, std::string_view value) {
  if (count >= Rules::kSlots) return;
  char* slot = table[count];
  std::memset(slot, ' ', Rules::kEntryWidth);
  slot[Rules::kEntryWidth] = '\0';
  std::memcpy(slot, value.data(), std::min<std::size_t>(value.size(), Rules::kEntryWidth));
  ++count;
}

void add_remark(Rules& r, std::string_view value) {
  if (r.aantREM >= Rules::kSlots) return;
  std::size_t n = std::min<std::size_t>(value.size(), Rules::kRemarkWidth);
  std::memcpy(r.bufREM[r.aantREM], value.data(), n);
  r.bufREM[r.aantREM][n] = '\0';
  ++r.aantREM;
}

void read_columns(std::string_view text, Rules& r) {
  std::int16_t* columns[] = {&r.P_MES, &r.P_FLAG, &r.P_SIZE, &r.P_TO,
                             &r.P_AD,  &r.P_FROM, &r.P_DATE, &r.P_REM};
  for (std::int16_t* column : columns)
    if (!read_int16(text, *column)) return;
}

}  // namespace

void apply_rules_line(std::string_view line, Rules& r) {
  std::string_view value = line.substr(std::min<std::size_t>(2, line.size()));
  if (!value.empty() && value.back() == '\n') value.remove_suffix(1);

  if (starts_with_key(line, "T>")) {
    add_entry(r.bufTO, r.aantTO, value);
  } else if (starts_with_key(line, "A>")) {
    add_entry(r.bufAD, r.aantAD, value);
  } else if (starts_with_key(line, "F>")) {
    add_entry(r.bufFROM, r.aantFROM, value);
  } else if (starts_with_key(line, "R>")) {
    add_remark(r, value);
  } else if (starts_with_key(line, ">PERSONAL")) {
    std::string_view rest = line.substr(9);
    read_int16(rest, r.PERSONAL);
  } else if (starts_with_key(line, ">POSTST")) {
    read_columns(line.substr(7), r);
  }
}

void read_rules(DosReader& in, Rules& rules) {
  std::string line;
  while (in.read_piece(line, kRulesPiece)) apply_rules_line(line, rules);
}

}  // namespace vmsel
