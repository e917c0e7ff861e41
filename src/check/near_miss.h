#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/rules_check.h"
#include "check/text_out.h"
#include "listing/decide/classify.h"
#include "rules/rules.h"

namespace vmsel::check {

// Values shown for one rule, and the distinct field values kept for each
// entry while the listings are read: the memory stays the same however
// many lines come.
inline constexpr std::size_t kShownNear = 3;
inline constexpr std::size_t kKeptNear = 16;

// A value the listings held near a rule, and in how many lines.
struct Seen {
  std::string text;
  std::uint64_t lines = 0;
};

// A rule that nearly matched: a remark word that matched only inside
// longer words (the words, in the order met), or an entry that decided
// nothing while fields of its column differ from it only by blanks or
// begin with it (the fields, the most frequent first).
struct NearMiss {
  const KeyRow* key;
  const Origin* origin;     // the rules line
  std::string_view stored;  // the entry or word as the list holds it
  std::uint64_t lines;      // a word: the lines it matched
  std::vector<Seen> seen;   // at most kShownNear
};

// Watches the lines of a dry run for the rules that nearly matched them.
// Each line costs a test of the first two bytes of each field whose list
// has an entry that has decided nothing yet; an entry leaves the watch
// once it decides a line, and a word once it is found on its own.
class NearMisses {
 public:
  explicit NearMisses(const RulesReport& report);

  // A line as the dry run decided it.
  void see(std::string_view line, const Verdict& v);
  // What was found over all the lines seen, in the rules file's order.
  std::vector<NearMiss> found() const;

 private:
  struct Value {
    std::array<char, Rules::kEntryWidth> bytes;
    std::uint64_t lines;
  };
  // An entry that has decided nothing yet, and the fields near it.
  struct Watched {
    int slot;
    std::string core;  // the entry less its blanks, upper-cased
    std::vector<Value> values;
  };
  struct ListWatch {
    const KeyRow* key;
    RuleKey decides;       // key->key, at hand
    std::size_t at;        // where its field begins in a line (npos where it lies before the line)
    std::vector<Watched> entries;
    // The first bytes of their cores and the second ones (every byte for a
    // core of one), in either case: a field that begins with neither pair
    // is near none of them.
    std::array<std::uint64_t, 4> first{}, second{};
  };
  struct WordWatch {
    std::uint64_t lines = 0;
    std::vector<Seen> words;
  };

  void decided(const Verdict& v, std::string_view line);
  void word_found(const KeyRow& key, int slot, std::string_view line);
  void entry_decided(int list, int slot);
  void near_field(ListWatch& w, std::string_view field);
  void blanks_first(ListWatch& w, std::string_view field);
  static void watch_bits(ListWatch& w);
  static bool bit(const std::array<std::uint64_t, 4>& bits, char c) {
    const auto b = static_cast<unsigned char>(c);
    return (bits[b >> 6] >> (b & 63) & 1) != 0;
  }

  const RulesReport& report_;
  // By list, then slot: whether the lines it decides tell nothing more
  // (an entry that decided one, a word found on its own).
  std::array<std::array<bool, Rules::kSlots>, kLists> settled_{};
  std::vector<ListWatch> watch_;                      // the lists with entries watched
  std::array<std::vector<WordWatch>, kLists> words_;  // the word lists', by slot
};

inline void NearMisses::see(std::string_view line, const Verdict& v) {
  if (v.reason != Reason::kRules && v.reason != Reason::kKept) return;
  if (v.entry >= 0 && !settled_[static_cast<std::size_t>(row_of(v.rule).list)][static_cast<std::size_t>(v.entry)])
    decided(v, line);
  for (ListWatch& w : watch_) {
    // A field its own list decided is one of its entries; a field the line
    // ends in is none the classifier compares.
    if (v.rule == w.decides || line.size() < Rules::kEntryWidth || w.at > line.size() - Rules::kEntryWidth) continue;
    const char* f = line.data() + w.at;
    if (f[0] == ' ')
      blanks_first(w, {f, Rules::kEntryWidth});
    else if (bit(w.first, f[0]) && bit(w.second, f[1]))
      near_field(w, {f, Rules::kEntryWidth});
  }
}

// How a field differs from the entry it is near: "blanks" where only by
// blanks, "begins" where it begins with it.
std::string_view near_kind(std::string_view stored, std::string_view field);

// The warnings on standard error, "RULES:LINE: 'TEXT' ...", a line each.
void write_near_misses(TextOut& err, std::string_view rules, const std::vector<NearMiss>& found);

}  // namespace vmsel::check
