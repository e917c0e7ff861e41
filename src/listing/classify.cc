#include "listing/classify.h"

#include <cstring>

#include "common/ascii.h"

namespace vmsel {

namespace {

constexpr std::array<unsigned char, 256> kUpper = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(ascii_upper(static_cast<char>(c)));
  return t;
}();

// Six bytes from p in one number, a-z turned to A-Z all at once: a byte is
// a lower-case letter when its low seven bits lie in 'a'..'z' and its top
// bit is clear.
std::uint64_t packed_upper(const char* p) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, Rules::kEntryWidth);
  constexpr std::uint64_t k7f = 0x7F7F7F7F7F7F7F7Full, k80 = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  const std::uint64_t low = v & k7f;
  const std::uint64_t from_a = low + kOnes * (0x80 - 'a');
  const std::uint64_t past_z = low + kOnes * (0x80 - 'z' - 1);
  const std::uint64_t lower = from_a & ~past_z & ~v & k80;
  return v ^ (lower >> 2);
}

// word (upper case) stands at p, ignoring the case of ASCII letters at p.
bool matches_at(const char* p, const std::string& word) {
  for (std::size_t k = 1; k < word.size(); ++k)
    if (kUpper[static_cast<unsigned char>(p[k])] != static_cast<unsigned char>(word[k])) return false;
  return true;
}

template <std::size_t N>
std::vector<std::uint64_t> upper_entries(const char (*table)[N], int count) {
  std::vector<std::uint64_t> out;
  for (int i = 0; i < count; ++i) out.push_back(packed_upper(table[i]));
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
    rem_.push_back(upcase_ascii(std::move(word)));
  }
  for (const std::string& word : rem_) {
    if (word.empty())
      empty_word_ = true;
    else
      by_first_[static_cast<unsigned char>(word[0])].push_back(&word);
  }
}

// A field shorter than six bytes (the line ended inside it) never matches,
// as every entry is six bytes long.
bool Classifier::in_table(std::string_view field, const std::vector<Entry>& table) {
  if (field.size() < Rules::kEntryWidth || table.empty()) return false;
  const Entry up = packed_upper(field.data());
  for (Entry e : table)
    if (e == up) return true;
  return false;
}

bool Classifier::remark_excluded(std::string_view remark) {
  if (rem_.empty()) return false;
  if (empty_word_) return true;
  const std::size_t n = remark.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (const std::string* word : by_first_[kUpper[static_cast<unsigned char>(remark[i])]])
      if (word->size() <= n - i && matches_at(remark.data() + i, *word)) return true;
  }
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
