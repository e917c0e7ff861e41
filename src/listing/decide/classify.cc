#include "listing/decide/classify.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/ascii.h"
#include "listing/decide/field.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

Classifier::Words Classifier::words_of(const Rules& rules, RuleKey key) {
  const KeyRow& row = row_of(key);
  Words w;
  std::vector<std::string> words;
  w.count = rules.*row.count;
  for (int i = 0; i < w.count; ++i) {
    std::string word(stored_value(rules, row, i));
    if (word.empty() && w.empty_word < 0) w.empty_word = i;
    words.push_back(upcase_ascii(std::move(word)));
  }
  w.build(words);
  return w;
}

Classifier::Classifier(const Rules& rules)
    : rules_(rules), remark_(words_of(rules, RuleKey::kRemark)), keep_(words_of(rules, RuleKey::kKeepRemark)) {
  std::size_t t = 0;
  for (const KeyRow& k : kKeys) {
    if (k.read_as != ReadAs::kEntry) continue;
    std::vector<Entry> entries = upper_entries(rules.*k.entries, rules.*k.count);
    const std::array<std::uint64_t, 4> bits = bits_of(entries);
    EntryTable table{k.key, &(rules.*k.column), std::move(entries), bits};
    if (k.role == Role::kKeep) {
      if (!table.entries.empty()) keep_tables_[keep_table_count_++] = std::move(table);
    } else {
      tables_[t++] = std::move(table);
    }
  }
  keeping_ = keep_table_count_ > 0 || keep_.count > 0;
}

// A trie of the words, its missing transitions then filled in breadth
// first from the failure links, so that the search never steps back; the
// states are numbered anew at the end to put those where a word ends last.
void Classifier::Words::build(const std::vector<std::string>& words) {
  static_assert(1 + Rules::kSlots * Rules::kRemarkWidth < 0xFFFF, "states must fit in a State");
  constexpr State kNone = 0xFFFF;
  std::array<std::uint8_t, 256> class_of_upper{};
  int classes = 1;
  for (const std::string& word : words)
    for (char ch : word) {
      std::uint8_t& c = class_of_upper[static_cast<unsigned char>(ch)];
      if (c == 0) c = static_cast<std::uint8_t>(classes++);
    }
  for (int b = 0; b < 256; ++b) class_of[b] = class_of_upper[kUpper[b]];
  while ((1 << shift) < classes) ++shift;
  const std::size_t width = std::size_t{1} << shift;

  std::size_t most = 1;
  for (const std::string& word : words) most += word.size();
  std::vector<State> go(most * width, kNone);
  std::vector<int> own(most, count);  // lowest index of the words ending in each state
  std::size_t states = 1;
  for (std::size_t x = 0; x < words.size(); ++x) {
    if (words[x].empty()) continue;
    std::size_t s = 0;
    for (char ch : words[x]) {
      State& t = go[s * width + class_of_upper[static_cast<unsigned char>(ch)]];
      if (t == kNone) t = static_cast<State>(states++);
      s = t;
    }
    own[s] = std::min(own[s], static_cast<int>(x));
  }

  std::vector<State> fail(states, 0), order;
  std::vector<int> low(states, count);  // lowest index of the words ending here or at a suffix
  order.reserve(states);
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

  std::vector<State> id(states, 0);
  State n = 1;
  for (State u : order)
    if (low[u] == count) id[u] = n++;
  first_found = n;
  for (State u : order)
    if (low[u] < count) id[u] = n++;
  next.assign(states * width, 0);
  found_word.assign(states - first_found, 0);
  for (std::size_t s = 0; s < states; ++s) {
    for (std::size_t c = 0; c < width; ++c) next[id[s] * width + c] = id[go[s * width + c]];
    if (id[s] >= first_found) found_word[id[s] - first_found] = static_cast<std::int16_t>(low[s]);
  }
  for (int b = 0; b < 256; ++b) from_root[b] = next[class_of[b]];
  first_byte_count = 0;
  for (int b = 0; b < 256 && first_byte_count <= kFewFirstBytes; ++b) {
    if (from_root[b] == 0) continue;
    if (first_byte_count < kFewFirstBytes) first_bytes[first_byte_count] = static_cast<unsigned char>(b);
    ++first_byte_count;
  }
  if (first_byte_count > kFewFirstBytes) first_byte_count = 0;
  find_pairs(words);
}

// The pairs that begin the words; none when they are too many to pay.
void Classifier::Words::find_pairs(const std::vector<std::string>& words) {
  pair_count = 0;
#ifdef __SSE2__
  std::vector<std::pair<unsigned char, unsigned char>> pairs;
  auto fold = [](char c) { return static_cast<unsigned char>(static_cast<unsigned char>(c) | 0x20); };
  // A word of one byte rules out no more than its byte does.
  for (const std::string& w : words)
    if (w.size() == 1) return;
    else if (w.size() >= 2) pairs.emplace_back(fold(w[0]), fold(w[1]));
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  if (pairs.size() > kFewPairs) return;
  for (const auto& [first, second] : pairs) {
    pair_first[static_cast<std::size_t>(pair_count)].bytes.fill(first);
    pair_second[static_cast<std::size_t>(pair_count)].bytes.fill(second);
    ++pair_count;
  }

#else
  (void)words;
#endif
}

// The first byte from p on where a word may begin, by the pairs: at the
// sixteen places from at, each byte and the one after it; at the text's
// last byte, which has none after it, by that byte alone.
inline const unsigned char* Classifier::Words::to_pair_start(const unsigned char* begin, const unsigned char* p,
                                                             const unsigned char* end) const {
#ifdef __SSE2__
  if (end - begin >= 17) {
    auto hits = [this](const unsigned char* at) {
      const __m128i fold = _mm_set1_epi8(0x20);
      const __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), fold);
      const __m128i after = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1)), fold);
      auto lane = [](const Lane& l) { return _mm_load_si128(reinterpret_cast<const __m128i*>(l.bytes.data())); };
      __m128i hit = _mm_setzero_si128();
      for (std::size_t x = 0; x < static_cast<std::size_t>(pair_count); ++x)
        hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(v, lane(pair_first[x])),
                                              _mm_cmpeq_epi8(after, lane(pair_second[x]))));
      return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    const unsigned char* const last = end - 1;
    for (; last - p >= 16; p += 16)
      if (const unsigned mask = hits(p); mask != 0) return p + std::countr_zero(mask);
    if (p < last)
      if (const unsigned mask = hits(last - 16) >> (16 - (last - p)); mask != 0) return p + std::countr_zero(mask);
    if (p <= last) return from_root[*last] != 0 ? last : end;
    return end;
  }
#else
  (void)begin;
#endif
  while (p != end && from_root[*p] == 0) ++p;
  return p;
}

// The first byte from p on that begins a word, or end: with few such
// bytes, sixteen at a time where the processor compares them so; the last
// sixteen bytes of the text, which begins at begin, are read whole and
// those before p left out.
inline const unsigned char* Classifier::Words::to_word_start(const unsigned char* begin, const unsigned char* p,
                                                             const unsigned char* end) const {
#ifdef __SSE2__
  if (first_byte_count > 0 && end - begin >= 16) {
    auto hits = [this](const unsigned char* at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(first_bytes[0])));
      for (int i = 1; i < first_byte_count; ++i)
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(first_bytes[static_cast<std::size_t>(i)]))));
      return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    for (; end - p >= 16; p += 16)
      if (const unsigned mask = hits(p); mask != 0) return p + std::countr_zero(mask);
    if (p == end) return end;
    const unsigned mask = hits(end - 16) >> (16 - (end - p));
    return mask != 0 ? p + std::countr_zero(mask) : end;
  }
#else
  (void)begin;
#endif
  while (p != end && from_root[*p] == 0) ++p;
  return p;
}

// The index of the entry the field equals, or -1. A field shorter than six
// bytes (the line ended inside it) never matches, as every entry is six
// bytes long.
inline int Classifier::in_table(std::string_view field, const EntryTable& table) {
  if (field.size() < Rules::kEntryWidth) return -1;
  const Entry up = packed_upper(field.data());
  const unsigned bit = hash_bit(up);
  if ((table.may_hold[bit >> 6] >> (bit & 63) & 1) == 0) return -1;
  for (std::size_t i = 0; i < table.entries.size(); ++i)
    if (table.entries[i] == up) return static_cast<int>(i);
  return -1;
}

// Runs the search on through text, until a word below index `enough` is
// found: count when any word will do, 1 when only the first can be bettered.
void Classifier::Words::feed(std::string_view text, Search& at, int enough) const {
  if (at.best < enough) return;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  State s = at.state;
  while (p != end) {
    if (s == 0) {
      // At the root the next state depends on the byte alone, so the bytes
      // that begin no word go by without waiting on each other.
      const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
      p = pair_count > 0 ? to_pair_start(begin, p, end) : to_word_start(begin, p, end);
      if (p == end) break;
      s = from_root[*p++];
    } else {
      s = next[(std::size_t{s} << shift) | class_of[*p++]];
    }
    if (s >= first_found) {
      at.best = std::min<int>(at.best, found_word[s - first_found]);
      if (at.best < enough) break;
    }
  }
  at.state = s;
}

// The index of a word the remark holds, the first found; -1 for none.
int Classifier::Words::any_in(std::string_view remark) const {
  if (count == 0) return -1;
  Search at = start();
  feed(remark, at, count);
  return at.best < count ? at.best : -1;
}

// The index of the first word in the list's order that the remark holds.
int Classifier::Words::first_in(std::string_view remark) const {
  if (count == 0) return -1;
  Search at = start();
  feed(remark, at, 1);
  return at.best < count ? at.best : -1;
}

// The one statement of the order of the tests. find_word(remark) and
// find_keep(remark) give the index of an exclusion or keep word found in
// the remark, or -1.
template <typename FindWord, typename FindKeep>
inline Verdict Classifier::decide(std::string_view string, FindWord find_word, FindKeep find_keep) const {
  if (!string.empty() && string[0] == '*') return {kSelected, Reason::kMarked};
  if (string.size() < kShortLimit) return {kShortLine, Reason::kShort};
  if (string[0] == 'R') return {kRLine, Reason::kRLine};
  if (keeping_) {
    for (std::size_t k = 0; k < keep_table_count_; ++k) {
      const EntryTable& t = keep_tables_[k];
      if (int x = in_table(field_at(string, *t.column, Rules::kEntryWidth), t); x >= 0)
        return {kSelected, Reason::kKept, t.key, x};
    }
    if (int x = find_keep(field_at(string, rules_.P_REM, std::string_view::npos)); x >= 0)
      return {kSelected, Reason::kKept, RuleKey::kKeepRemark, x};
  }
  if (rules_.PERSONAL == 0 && field_at(string, rules_.P_FLAG, 1) == "P")
    return {kExcluded, Reason::kRules, RuleKey::kPersonal};
  for (const EntryTable& t : tables_)
    if (int x = in_table(field_at(string, *t.column, Rules::kEntryWidth), t); x >= 0)
      return {kExcluded, Reason::kRules, t.key, x};
  if (int x = find_word(field_at(string, rules_.P_REM, std::string_view::npos)); x >= 0)
    return {kExcluded, Reason::kRules, RuleKey::kRemark, x};
  return {};
}

Verdict Classifier::verdict(std::string_view string) const {
  return decide(
      string, [this](std::string_view remark) { return remark_.any_in(remark); },
      [this](std::string_view remark) { return keep_.any_in(remark); });
}

Verdict Classifier::explain(std::string_view string) const {
  return decide(
      string, [this](std::string_view remark) { return remark_.first_in(remark); },
      [this](std::string_view remark) { return keep_.first_in(remark); });
}

// The remark is searched piece by piece, the search's state carried from
// one to the next so that a word across a piece boundary is found. The rest
// is read once: where keep words are tried first, the exclusion words are
// searched in the same reading, for when no keep word is found.
Verdict Classifier::explain_long(std::string_view head, LineRest& rest) const {
  int excluding = -2;  // the exclusion word found while looking for keep words; -2 before
  auto search = [this, &rest](std::string_view piece, const Words& first, const Words* also, int& also_found) {
    Words::Search at = first.start(), at_also = also != nullptr ? also->start() : Words::Search{0, 0};
    for (;;) {
      first.feed(piece, at, 1);
      if (also != nullptr) also->feed(piece, at_also, 1);
      const bool done = at.best == 0 && (also == nullptr || at_also.best == 0);
      if (done || rules_.P_REM < 1 || !rest.next(piece)) break;
    }
    if (also != nullptr) also_found = at_also.best < also->count ? at_also.best : -1;
    // Pieces left unread are the caller's: it reads the line again anyway.
    return at.best < first.count ? at.best : -1;
  };
  return decide(
      head,
      [&](std::string_view piece) {
        if (excluding != -2) return excluding;
        if (remark_.count == 0) return -1;
        int unused = -1;
        return search(piece, remark_, nullptr, unused);
      },
      [&](std::string_view piece) {
        if (keep_.count == 0) return -1;
        return search(piece, keep_, remark_.count > 0 ? &remark_ : nullptr, excluding);
      });
}

}  // namespace vmsel
