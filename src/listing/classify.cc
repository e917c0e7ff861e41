#include "listing/classify.h"

#include <algorithm>
#include <cstring>

#include "common/ascii.h"
#include "listing/field.h"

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

// word (upper case) stands at p, ignoring the case of ASCII letters at p;
// the first byte is known to match already.
bool matches_at(const char* p, const std::string& word) {
  for (std::size_t k = 1; k < word.size(); ++k)
    if (kUpper[static_cast<unsigned char>(p[k])] != static_cast<unsigned char>(word[k])) return false;
  return true;
}

bool occurs_in(std::string_view text, const std::string& word) {
  if (word.empty()) return true;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
    if (kUpper[static_cast<unsigned char>(text[i])] == static_cast<unsigned char>(word[0]) &&
        matches_at(text.data() + i, word))
      return true;
  return false;
}

template <std::size_t N>
std::vector<std::uint64_t> upper_entries(const char (*table)[N], int count) {
  std::vector<std::uint64_t> out;
  for (int i = 0; i < count; ++i) out.push_back(packed_upper(table[i]));
  return out;
}

}  // namespace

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
    longest_word_ = std::max(longest_word_, word.size());
    if (word.empty())
      empty_word_ = true;
    else
      by_first_[static_cast<unsigned char>(word[0])].push_back(&word);
  }
}

// The index of the entry the field equals, or -1. A field shorter than six
// bytes (the line ended inside it) never matches, as every entry is six
// bytes long.
int Classifier::in_table(std::string_view field, const std::vector<Entry>& table) {
  if (field.size() < Rules::kEntryWidth || table.empty()) return -1;
  const Entry up = packed_upper(field.data());
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] == up) return static_cast<int>(i);
  return -1;
}

bool Classifier::remark_excluded(std::string_view remark) const {
  if (rem_.empty()) return false;
  if (empty_word_) return true;
  const std::size_t n = remark.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (const std::string* word : by_first_[kUpper[static_cast<unsigned char>(remark[i])]])
      if (word->size() <= n - i && matches_at(remark.data() + i, *word)) return true;
  }
  return false;
}

int Classifier::first_word_in(std::string_view remark) const {
  for (std::size_t x = 0; x < rem_.size(); ++x)
    if (occurs_in(remark, rem_[x])) return static_cast<int>(x);
  return -1;
}

Category Classifier::classify(std::string_view string) const {
  if (!string.empty() && string[0] == '*') return kSelected;
  if (string.size() < kShortLimit) return kShortLine;
  if (string[0] == 'R') return kRLine;
  if (rules_.PERSONAL == 0 && field_at(string, rules_.P_FLAG, 1) == "P") return kExcluded;
  if (in_table(field_at(string, rules_.P_TO, Rules::kEntryWidth), to_) >= 0) return kExcluded;
  if (in_table(field_at(string, rules_.P_AD, Rules::kEntryWidth), ad_) >= 0) return kExcluded;
  if (in_table(field_at(string, rules_.P_FROM, Rules::kEntryWidth), from_) >= 0) return kExcluded;
  if (remark_excluded(field_at(string, rules_.P_REM, std::string_view::npos))) return kExcluded;
  return kSelected;
}

// Every test before the remark's.
Verdict Classifier::fields(std::string_view string) const {
  if (!string.empty() && string[0] == '*') return {kSelected, Reason::kMarked};
  if (string.size() < kShortLimit) return {kShortLine, Reason::kShort};
  if (string[0] == 'R') return {kRLine, Reason::kRLine};
  if (rules_.PERSONAL == 0 && field_at(string, rules_.P_FLAG, 1) == "P") return {kExcluded, Reason::kPersonal};
  if (int x = in_table(field_at(string, rules_.P_TO, Rules::kEntryWidth), to_); x >= 0)
    return {kExcluded, Reason::kTo, x};
  if (int x = in_table(field_at(string, rules_.P_AD, Rules::kEntryWidth), ad_); x >= 0)
    return {kExcluded, Reason::kAd, x};
  if (int x = in_table(field_at(string, rules_.P_FROM, Rules::kEntryWidth), from_); x >= 0)
    return {kExcluded, Reason::kFrom, x};
  return {};
}

Verdict Classifier::explain(std::string_view string) const {
  Verdict v = fields(string);
  if (v.reason != Reason::kNoRule) return v;
  if (int x = first_word_in(field_at(string, rules_.P_REM, std::string_view::npos)); x >= 0)
    return {kExcluded, Reason::kRemark, x};
  return v;
}

// The remark is searched piece by piece; the last bytes of each piece, one
// fewer than the longest word, are kept before the next so that a word
// across a piece boundary is found. A word found before is not sought again.
Verdict Classifier::explain_long(std::string_view head, LineRest& rest) const {
  Verdict v = fields(head);
  if (v.reason != Reason::kNoRule || rem_.empty()) return v;
  int best = -1;
  std::string window(field_at(head, rules_.P_REM, std::string_view::npos));
  const std::size_t keep = longest_word_ > 0 ? longest_word_ - 1 : 0;
  for (;;) {
    for (std::size_t x = 0; x < rem_.size() && (best < 0 || static_cast<int>(x) < best); ++x)
      if (occurs_in(window, rem_[x])) best = static_cast<int>(x);
    std::string_view piece;
    if (best == 0 || rules_.P_REM < 1 || !rest.next(piece)) break;
    if (window.size() > keep) window.erase(0, window.size() - keep);
    window.append(piece);
  }
  // Pieces left unread are the caller's: it reads the line again anyway.
  if (best >= 0) return {kExcluded, Reason::kRemark, best};
  return v;
}

}  // namespace vmsel
