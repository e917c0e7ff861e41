#include "rules/rules.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/ascii.h"

namespace vmsel {

namespace {


// Reads one decimal integer as scanf's %d does, taking the value modulo
// 65536 as a signed 16-bit number. Leaves text after it; false when no
// integer stands there. The effect, if given, is told the text and whether
// it had to wrap.
bool read_int16(std::string_view& text, std::int16_t& out, LineEffect* effect = nullptr) {
  std::size_t i = 0;
  while (i < text.size() && ascii_space(text[i])) ++i;
  const std::size_t start = i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !ascii_digit(text[i])) return false;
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

// Both return the slot the value went to, or -1 when the list is full.
int add_entry(char (*table)[Rules::kEntryWidth + 1], std::int16_t& count, std::string_view value) {
  if (count >= Rules::kSlots) return -1;
  char* slot = table[count];
  std::memset(slot, ' ', Rules::kEntryWidth);
  slot[Rules::kEntryWidth] = '\0';
  std::memcpy(slot, value.data(), std::min<std::size_t>(value.size(), Rules::kEntryWidth));
  return count++;
}

int add_remark(Rules& r, std::string_view value) {
  if (r.aantREM >= Rules::kSlots) return -1;
  std::size_t n = std::min<std::size_t>(value.size(), Rules::kRemarkWidth);
  std::memcpy(r.bufREM[r.aantREM], value.data(), n);
  r.bufREM[r.aantREM][n] = '\0';
  return r.aantREM++;
}

void read_columns(std::string_view text, Rules& r, LineEffect& effect) {
  std::int16_t* columns[] = {&r.P_MES, &r.P_FLAG, &r.P_SIZE, &r.P_TO,
                             &r.P_AD,  &r.P_FROM, &r.P_DATE, &r.P_REM};
  for (std::int16_t* column : columns)
    if (!read_int16(text, *column, &effect)) return;
}

}  // namespace

RuleKey key_of(std::string_view line) {
  if (starts_with_upper(line, "T>")) return RuleKey::kTo;
  if (starts_with_upper(line, "A>")) return RuleKey::kAd;
  if (starts_with_upper(line, "F>")) return RuleKey::kFrom;
  if (starts_with_upper(line, "R>")) return RuleKey::kRemark;
  if (starts_with_upper(line, ">PERSONAL")) return RuleKey::kPersonal;
  if (starts_with_upper(line, ">POSTST")) return RuleKey::kPostst;
  return RuleKey::kNone;
}

LineEffect apply_rules_line(std::string_view line, Rules& r) {
  std::string_view value = line.substr(std::min<std::size_t>(2, line.size()));
  if (!value.empty() && value.back() == '\n') value.remove_suffix(1);

  LineEffect e;
  switch (key_of(line)) {
    case RuleKey::kTo: e = {RuleKey::kTo, value, add_entry(r.bufTO, r.aantTO, value)}; break;
    case RuleKey::kAd: e = {RuleKey::kAd, value, add_entry(r.bufAD, r.aantAD, value)}; break;
    case RuleKey::kFrom: e = {RuleKey::kFrom, value, add_entry(r.bufFROM, r.aantFROM, value)}; break;
    case RuleKey::kRemark: e = {RuleKey::kRemark, value, add_remark(r, value)}; break;
    case RuleKey::kPersonal: {
      e.key = RuleKey::kPersonal;
      std::string_view rest = line.substr(9);
      read_int16(rest, r.PERSONAL, &e);
      break;
    }
    case RuleKey::kPostst:
      e.key = RuleKey::kPostst;
      read_columns(line.substr(7), r, e);
      break;
    case RuleKey::kNone: break;
  }
  return e;
}

bool holds_rules_key(std::string_view line) {
  return line.size() >= 2 && (line[0] == '>' || line[1] == '>') && key_of(line) != RuleKey::kNone;
}

void read_rules(DosReader& in, Rules& rules, RulesObserver* observer) {
  std::string line;
  int line_no = 1;
  while (in.read_piece(line, kRulesPiece)) {
    const LineEffect effect = apply_rules_line(line, rules);
    if (observer != nullptr) observer->piece(line_no, line, effect);
    if (line.back() == '\n') ++line_no;
  }
}

}  // namespace vmsel
