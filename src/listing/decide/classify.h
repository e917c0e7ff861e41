#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listing/decide/category.h"
#include "rules/rules.h"

namespace vmsel {

// Lines shorter than this, line feed included, are short lines.
constexpr std::size_t kShortLimit = 15;

// Why a line got its category: the line itself (already marked, short,
// an R-line), a keep entry or word, or else the rules, with the key whose
// entry, setting or limit excluded it (RuleKey::kNone where none did) and
// the index of the entry in its list.
enum class Reason : std::uint8_t { kRules, kMarked, kShort, kRLine, kKept };
struct Verdict {
  Category category = kSelected;
  Reason reason = Reason::kRules;
  RuleKey rule = RuleKey::kNone;
  int entry = -1;  // index in the list of the rule's key; -1 otherwise
  bool operator==(const Verdict&) const = default;
};

// How many lists of six-byte entries have the role.
constexpr std::size_t entry_lists(Role role) {
  std::size_t n = 0;
  for (const KeyRow& k : kKeys) n += k.read_as == ReadAs::kEntry && k.role == role ? 1 : 0;
  return n;
}

// The rest of a line that is too long to be held whole, piece by piece.
class LineRest {
 public:
  virtual ~LineRest() = default;
  // The next piece; false after the line's last one.
  virtual bool next(std::string_view& piece) = 0;
};

// Decides the category of one listing line under a set of rules. Built
// once per run: it keeps upper-cased copies of the entries, and the remark
// words of each role as one automaton, so each line costs only the
// comparisons and a pass over its remark for each role that has words.
class Classifier {
 public:
  explicit Classifier(const Rules& rules);
  Classifier(const Classifier&) = delete;  // built once per run, used by reference
  Classifier& operator=(const Classifier&) = delete;

  const Rules& rules() const { return rules_; }
  // The line's category with its reason, for the limits: where a rule
  // decided, the rule is one that applies, not necessarily the first.
  Verdict verdict(std::string_view string) const;
  // The same decision, with the rule that made it; where several rules
  // would exclude the line, the first one tried, and within a list the
  // first entry in the rules file's order.
  Verdict explain(std::string_view string) const;
  // For a line of which only the start is held: head holds its first
  // bytes (every field but the remark lies within them) and rest gives the
  // remainder; the remark is searched as it streams by.
  Verdict explain_long(std::string_view head, LineRest& rest) const;

 private:
  // Six upper-cased bytes packed in one number, so an entry is compared
  // in one step.
  using Entry = std::uint64_t;
  using State = std::uint16_t;

  // A list of words as an Aho-Corasick automaton over classes of bytes: a
  // byte no word holds is class 0, a letter and its lower case share one.
  // Row s of next (1 << shift wide) gives the state after each class; the
  // states from first_found on are those in which a word ends, and
  // found_word holds for each the lowest index of the words ending there.
  struct Words {
    // Where a search through a remark stands: the automaton's state and
    // the lowest index of a word found so far (count while none).
    struct Search {
      State state = 0;
      int best;
    };
    void build(const std::vector<std::string>& words);
    Search start() const { return {0, empty_word >= 0 ? empty_word : count}; }
    void feed(std::string_view text, Search& at, int enough) const;
    int any_in(std::string_view remark) const;
    int first_in(std::string_view remark) const;

    int count = 0;
    int empty_word = -1;  // index of the first empty word, which matches everywhere
    std::array<std::uint8_t, 256> class_of{};
    unsigned shift = 0;
    std::vector<State> next;
    std::array<State, 256> from_root{};  // row 0 of next by byte, for the bytes that begin no word
    // When few bytes begin a word (a keep word or two, in either case),
    // those bytes, so that sixteen bytes are looked at at once.
    static constexpr int kFewFirstBytes = 4;
    std::array<unsigned char, kFewFirstBytes> first_bytes{};
    int first_byte_count = 0;  // 0: more than kFewFirstBytes
    // When few pairs of bytes begin the words and no word is one byte
    // long, those pairs, each byte's 0x20 bit set so that a letter's cases
    // are one: a byte that begins a word is tried only when the byte after
    // it may go on with it, sixteen places at a time.
    static constexpr std::size_t kFewPairs = 8;
    struct alignas(16) Lane {
      std::array<unsigned char, 16> bytes;  // one byte repeated
    };
    std::array<Lane, kFewPairs> pair_first{}, pair_second{};
    int pair_count = 0;
    void find_pairs(const std::vector<std::string>& words);
    const unsigned char* to_pair_start(const unsigned char* begin, const unsigned char* p,
                                       const unsigned char* end) const;
    const unsigned char* to_word_start(const unsigned char* begin, const unsigned char* p,
                                       const unsigned char* end) const;
    State first_found = 1;
    std::vector<std::int16_t> found_word;
  };

  // A list of six-byte entries, with the column of the field compared.
  // A field is looked for among the entries only where its bit in
  // may_hold, one of 256 picked by a hash of the value, is set: most
  // fields match no entry, and go by in one test.
  struct EntryTable {
    RuleKey key;
    const std::int16_t* column;  // in rules_
    std::vector<Entry> entries;
    std::array<std::uint64_t, 4> may_hold;
  };
  static constexpr std::size_t kTables = entry_lists(Role::kExclude);
  static constexpr std::size_t kKeepTables = entry_lists(Role::kKeep);

  static int in_table(std::string_view field, const EntryTable& table);
  static Words words_of(const Rules& rules, RuleKey key);
  template <typename FindWord, typename FindKeep>
  Verdict decide(std::string_view string, FindWord find_word, FindKeep find_keep) const;

  const Rules& rules_;
  std::array<EntryTable, kTables> tables_;            // the exclusion lists, in the order they are tried
  // The keep lists that hold entries, likewise: most rules files keep by
  // one field or none, and every line is tried against them first.
  std::array<EntryTable, kKeepTables> keep_tables_;
  std::size_t keep_table_count_ = 0;
  bool keeping_ = false;                              // some keep list holds an entry or word
  Words remark_;  // the exclusion words
  Words keep_;    // the keep words
};

}  // namespace vmsel
