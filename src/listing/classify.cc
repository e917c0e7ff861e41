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
  static_assert(Rules::kEntryWidth == 6);
  // Read as four bytes and two, each straight into a register: six bytes
  // copied into a wider number would wait for the copy to land in memory.
  std::uint32_t first;
  std::uint16_t last;
  std::memcpy(&first, p, 4);
  std::memcpy(&last, p + 4, 2);
  const std::uint64_t v = first | std::uint64_t{last} << 32;
  constexpr std::uint64_t k7f = 0x7F7F7F7F7F7F7F7Full, k80 = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  const std::uint64_t low = v & k7f;
  const std::uint64_t from_a = low + kOnes * (0x80 - 'a');
  const std::uint64_t past_z = low + kOnes * (0x80 - 'z' - 1);
  const std::uint64_t lower = from_a & ~past_z & ~v & k80;
  return v ^ (lower >> 2);
}

unsigned hash_bit(std::uint64_t value) { return static_cast<unsigned>((value * 0x9E3779B97F4A7C15ull) >> 56); }

std::array<std::uint64_t, 4> bits_of(const std::vector<std::uint64_t>& entries) {
  std::array<std::uint64_t, 4> bits{};
  for (std::uint64_t e : entries) bits[hash_bit(e) >> 6] |= std::uint64_t{1} << (hash_bit(e) & 63);
  return bits;
}

std::vector<std::uint64_t> upper_entries(const EntryList& table, int count) {
  std::vector<std::uint64_t> out;
  for (int i = 0; i < count; ++i) out.push_back(packed_upper(table[i]));
  return out;
}

}  // namespace

Classifier::Classifier(const Rules& rules) : rules_(rules) {
  std::size_t t = 0;
  for (const KeyRow& k : kKeys)
    if (k.read_as == ReadAs::kEntry) {
      std::vector<Entry> entries = upper_entries(rules.*k.entries, rules.*k.count);
      const std::array<std::uint64_t, 4> bits = bits_of(entries);
      tables_[t++] = {k.key, &(rules.*k.column), std::move(entries), bits};
    }
  const KeyRow& remark = row_of(RuleKey::kRemark);
  std::vector<std::string> words;
  words_ = rules.*remark.count;
  for (int i = 0; i < words_; ++i) {
    std::string word(stored_value(rules, remark, i));
    if (word.empty() && empty_word_ < 0) empty_word_ = i;
    words.push_back(upcase_ascii(std::move(word)));
  }
  build_automaton(words);
}

// A trie of the words, its missing transitions then filled in breadth
// first from the failure links, so that the search never steps back; the
// states are numbered anew at the end to put those where a word ends last.
void Classifier::build_automaton(const std::vector<std::string>& words) {
  static_assert(1 + Rules::kSlots * Rules::kRemarkWidth < 0xFFFF, "states must fit in a State");
  constexpr State kNone = 0xFFFF;
  std::array<std::uint8_t, 256> class_of_upper{};
  int classes = 1;
  for (const std::string& word : words)
    for (char ch : word) {
      std::uint8_t& c = class_of_upper[static_cast<unsigned char>(ch)];
      if (c == 0) c = static_cast<std::uint8_t>(classes++);
    }
  for (int b = 0; b < 256; ++b) class_of_[b] = class_of_upper[kUpper[b]];
  while ((1 << shift_) < classes) ++shift_;
  const std::size_t width = std::size_t{1} << shift_;

  std::size_t most = 1;
  for (const std::string& word : words) most += word.size();
  std::vector<State> go(most * width, kNone);
  std::vector<int> own(most, words_);  // lowest index of the words ending in each state
  std::size_t count = 1;
  for (std::size_t x = 0; x < words.size(); ++x) {
    if (words[x].empty()) continue;
    std::size_t s = 0;
    for (char ch : words[x]) {
      State& t = go[s * width + class_of_upper[static_cast<unsigned char>(ch)]];
      if (t == kNone) t = static_cast<State>(count++);
      s = t;
    }
    own[s] = std::min(own[s], static_cast<int>(x));
  }

  std::vector<State> fail(count, 0), order;
  std::vector<int> low(count, words_);  // lowest index of the words ending here or at a suffix
  order.reserve(count);
  for (std::size_t c = 0; c < width; ++c) {
    State& t = go[c];
    if (t == kNone)
      t = 0;
    else
      order.push_back(t);
  }
  for (std::size_t q = 0; q < order.size(); ++q) {
    const State u = order[q];
    low[u] = std::min(own[u], low[fail[u]]);
    for (std::size_t c = 0; c < width; ++c) {
      State& t = go[u * width + c];
      const State via_fail = go[fail[u] * width + c];
      if (t == kNone) {
        t = via_fail;
      } else {
        fail[t] = via_fail;
        order.push_back(t);
      }
    }
  }

  std::vector<State> id(count, 0);
  State n = 1;
  for (State u : order)
    if (low[u] == words_) id[u] = n++;
  first_found_ = n;
  for (State u : order)
    if (low[u] < words_) id[u] = n++;
  next_.assign(count * width, 0);
  found_word_.assign(count - first_found_, 0);
  for (std::size_t s = 0; s < count; ++s) {
    for (std::size_t c = 0; c < width; ++c) next_[id[s] * width + c] = id[go[s * width + c]];
    if (id[s] >= first_found_) found_word_[id[s] - first_found_] = static_cast<std::int16_t>(low[s]);
  }
  for (int b = 0; b < 256; ++b) from_root_[b] = next_[class_of_[b]];
}

// The index of the entry the field equals, or -1. A field shorter than six
// bytes (the line ended inside it) never matches, as every entry is six
// bytes long.
int Classifier::in_table(std::string_view field, const EntryTable& table) {
  if (field.size() < Rules::kEntryWidth) return -1;
  const Entry up = packed_upper(field.data());
  const unsigned bit = hash_bit(up);
  if ((table.may_hold[bit >> 6] >> (bit & 63) & 1) == 0) return -1;
  for (std::size_t i = 0; i < table.entries.size(); ++i)
    if (table.entries[i] == up) return static_cast<int>(i);
  return -1;
}

Classifier::Search Classifier::start_search() const {
  return {0, empty_word_ >= 0 ? empty_word_ : words_};
}

// Runs the search on through text, until a word below index `enough` is
// found: words_ when any word will do, 1 when only the first can be bettered.
void Classifier::feed(std::string_view text, Search& at, int enough) const {
  if (at.best < enough) return;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  State s = at.state;
  while (p != end) {
    if (s == 0) {
      // At the root the next state depends on the byte alone, so the bytes
      // that begin no word go by without waiting on each other.
      while (p != end && (s = from_root_[*p]) == 0) ++p;
      if (p == end) break;
      ++p;
    } else {
      s = next_[(std::size_t{s} << shift_) | class_of_[*p++]];
    }
    if (s >= first_found_) {
      at.best = std::min<int>(at.best, found_word_[s - first_found_]);
      if (at.best < enough) break;
    }
  }
  at.state = s;
}

// The index of a word the remark holds, the first found; -1 for none.
int Classifier::any_word_in(std::string_view remark) const {
  if (words_ == 0) return -1;
  Search at = start_search();
  feed(remark, at, words_);
  return at.best < words_ ? at.best : -1;
}

int Classifier::first_word_in(std::string_view remark) const {
  if (words_ == 0) return -1;
  Search at = start_search();
  feed(remark, at, 1);
  return at.best < words_ ? at.best : -1;
}

// The one statement of the order of the tests. find_word(remark) gives the
// index of a word found in the remark, or -1.
template <typename FindWord>
inline Verdict Classifier::decide(std::string_view string, FindWord find_word) const {
  if (!string.empty() && string[0] == '*') return {kSelected, Reason::kMarked};
  if (string.size() < kShortLimit) return {kShortLine, Reason::kShort};
  if (string[0] == 'R') return {kRLine, Reason::kRLine};
  if (rules_.PERSONAL == 0 && field_at(string, rules_.P_FLAG, 1) == "P")
    return {kExcluded, Reason::kRules, RuleKey::kPersonal};
  for (const EntryTable& t : tables_)
    if (int x = in_table(field_at(string, *t.column, Rules::kEntryWidth), t); x >= 0)
      return {kExcluded, Reason::kRules, t.key, x};
  if (int x = find_word(field_at(string, rules_.P_REM, std::string_view::npos)); x >= 0)
    return {kExcluded, Reason::kRules, RuleKey::kRemark, x};
  return {};
}

Category Classifier::classify(std::string_view string) const {
  return decide(string, [this](std::string_view remark) { return any_word_in(remark); }).category;
}

Verdict Classifier::explain(std::string_view string) const {
  return decide(string, [this](std::string_view remark) { return first_word_in(remark); });
}

// The remark is searched piece by piece, the search's state carried from
// one to the next so that a word across a piece boundary is found.
Verdict Classifier::explain_long(std::string_view head, LineRest& rest) const {
  return decide(head, [this, &rest](std::string_view piece) {
    if (words_ == 0) return -1;
    Search at = start_search();
    for (;;) {
      feed(piece, at, 1);
      if (at.best == 0 || rules_.P_REM < 1 || !rest.next(piece)) break;
    }
    // Pieces left unread are the caller's: it reads the line again anyway.
    return at.best < words_ ? at.best : -1;
  });
}

}  // namespace vmsel
