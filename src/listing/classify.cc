#include "listing/classify.h"

#include <cstring>

namespace vmsel {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

template <std::size_t N>
std::vector<std::array<char, Rules::kEntryWidth>> upper_entries(const char (*table)[N], int count) {
  std::vector<std::array<char, Rules::kEntryWidth>> out(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < Rules::kEntryWidth; ++k) out[i][k] = upper(table[i][k]);
  return out;
}

}  // namespace

std::string_view field_at(std::string_view line, int col, std::size_t width) {
  if (col < 1 || static_cast<std::size_t>(col) > line.size()) return {};
  return line.substr(static_cast<std::size_t>(col) - 1, width);
}

Classifier::Classifier(const Rules& rules)
    : rules_(rules),
      to_(upper_entries(rules.bufTO, rules.aantTO)),
      ad_(upper_entries(rules.bufAD, rules.aantAD)),
      from_(upper_entries(rules.bufFROM, rules.aantFROM)) {
  for (int i = 0; i < rules.aantREM; ++i) {
    std::string word(rules.bufREM[i], strnlen(rules.bufREM[i], Rules::kRemarkWidth));
    for (char& c : word) c = upper(c);
    rem_.push_back(std::move(word));
  }
}

// A field shorter than six bytes (the line ended inside it) never matches,
// as every entry is six bytes long.
bool Classifier::in_table(std::string_view field, const std::vector<Entry>& table) {
  if (field.size() < Rules::kEntryWidth || table.empty()) return false;
  Entry up;
  for (int k = 0; k < Rules::kEntryWidth; ++k) up[k] = upper(field[k]);
  for (const Entry& e : table)
    if (e == up) return true;
  return false;
}

bool Classifier::remark_excluded(std::string_view remark) {
  if (rem_.empty()) return false;
  temp.assign(remark);
  for (char& c : temp) c = upper(c);
  for (const std::string& word : rem_)
    if (temp.find(word) != std::string::npos) return true;
  return false;
}

int Classifier::classify(std::string_view string) {
  if (!string.empty() && string[0] == '*') return kSelected;
  if (string.size() < kShortLimit) return kShortLine;
  if (string[0] == 'R') return kRLine;
  if (rules_.PERSONAL == 0) {
    std::string_view flag = field_at(string, rules_.P_FLAG, 1);
    if (flag == "P") return kExcluded;
  }
  if (in_table(field_at(string, rules_.P_TO, Rules::kEntryWidth), to_)) return kExcluded;
  if (in_table(field_at(string, rules_.P_AD, Rules::kEntryWidth), ad_)) return kExcluded;
  if (in_table(field_at(string, rules_.P_FROM, Rules::kEntryWidth), from_)) return kExcluded;
  std::string_view remark = field_at(string, rules_.P_REM, std::string_view::npos);
  if (remark_excluded(remark)) return kExcluded;
  return kSelected;
}

}  // namespace vmsel
