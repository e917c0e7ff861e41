#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "common/dos_text.h"
#include "common/outcome.h"

namespace vmsel {

// The user's selection rules: four exclusion lists, the personal-messages
// setting and the columns (1-based) at which the listing's fields stand;
// and the budget: four keep lists, which win over every exclusion, and two
// limits on what is got.
struct Rules {
  static constexpr int kSlots = 100;
  static constexpr int kEntryWidth = 6;
  static constexpr int kRemarkWidth = 20;

  char bufTO[kSlots][kEntryWidth + 1] = {};    // TO values, padded with blanks to six
  char bufAD[kSlots][kEntryWidth + 1] = {};    // AD values, likewise
  char bufFROM[kSlots][kEntryWidth + 1] = {};  // FROM values, likewise
  char bufREM[kSlots][kRemarkWidth + 1] = {};  // remark words as written
  // How many entries each list holds (at most kSlots).
  std::int16_t aantTO = 0, aantAD = 0, aantFROM = 0, aantREM = 0;

  // While 0, lines flagged "P" are excluded.
  std::int16_t PERSONAL = 0;

  // Keep lists, stored as the exclusion lists are.
  char keepTO[kSlots][kEntryWidth + 1] = {};
  char keepAD[kSlots][kEntryWidth + 1] = {};
  char keepFROM[kSlots][kEntryWidth + 1] = {};
  char keepREM[kSlots][kRemarkWidth + 1] = {};
  std::int16_t aantKeepTO = 0, aantKeepAD = 0, aantKeepFROM = 0, aantKeepREM = 0;

  // Bytes a message may have, and bytes a run may get (written in Kb
  // unless a unit says otherwise); 0 or less: no limit.
  std::int64_t MAXSIZE = 0;
  std::int64_t MAXGET = 0;

  // The columns at which the fields of a listing line begin.
  std::int16_t P_MES = 5;    // message number
  std::int16_t P_FLAG = 11;  // flag: "P" personal
  std::int16_t P_SIZE = 14;  // size, five characters
  std::int16_t P_TO = 20;
  std::int16_t P_AD = 27;
  std::int16_t P_FROM = 34;
  std::int16_t P_DATE = 41;
  std::int16_t P_REM = 48;   // remark, to the line's end
};

// Longest piece of a rules line taken as one line (254 and the line feed
// fill the 255-byte line buffer).
constexpr std::size_t kRulesPiece = 254;

// The keys of the rules file, one for each row of kKeys.
enum class RuleKey : std::uint8_t {
  kNone,
  kTo,
  kAd,
  kFrom,
  kRemark,
  kPersonal,
  kPostst,
  kKeepTo,
  kKeepAd,
  kKeepFrom,
  kKeepRemark,
  kMaxSize,
  kMaxGet,
};

// What a key's rule does to a listing line.
enum class Role : std::uint8_t {
  kExclude,  // its entries, words or setting exclude a line
  kKeep,     // its entries or words select a line whatever excludes it
  kLimit,    // its number excludes a selected line over a limit
  kLayout,   // it only says where the fields stand
};

// How the text after a key is read.
enum class ReadAs : std::uint8_t {
  kEntry,    // the rest of the line, padded with blanks or cut to six bytes, as the next of 100 entries
  kWord,     // the rest of the line, up to 20 bytes as written, as the next of 100 words
  kNumber,   // one integer, into a setting
  kLimit,    // one integer read as kNumber, into 64 bits, a larger one held at the largest, then a unit
  kColumns,  // integers, into the columns in the order of kColumns
};

using EntryList = char[Rules::kSlots][Rules::kEntryWidth + 1];
using WordList = char[Rules::kSlots][Rules::kRemarkWidth + 1];

// What a limit key's number is a limit on.
enum class Limited : std::uint8_t {
  kSize,  // each message's size
  kGet,   // the bytes got in the run: getBYTES with the message's size added
};

// A limit key's part of its row.
struct LimitRow {
  std::int64_t Rules::*bytes = nullptr;  // the limit in force, in bytes
  Limited on = Limited::kSize;
  std::int64_t unit = 1;        // the bytes its number counts when no unit follows it
  std::string_view unit_name;   // a whole number of units shown in them ("Kb"); empty: always in bytes
  std::string_view title;       // as the messages name it: "the size limit"
  std::string_view effect;      // what it does while on, as the summary says it
};

// One key: how it is spelt, what it fills and how, and how the messages
// name it.
struct KeyRow {
  RuleKey key;
  std::string_view spelling;  // as it stands in column 1, letters in upper case
  ReadAs read_as;
  Role role;
  // What it fills as the messages name it: the field an entry is compared
  // with ("TO"), the setting ("PERSONAL").
  std::string_view name;
  std::string_view kind;   // the dry run's word for a line it decides; empty for none
  int list = -1;           // kEntry, kWord: the index of its list among the lists (kLists of them)
  EntryList Rules::*entries = nullptr;   // kEntry
  WordList Rules::*words = nullptr;      // kWord
  std::int16_t Rules::*count = nullptr;  // kEntry, kWord: how many the list holds
  std::int16_t Rules::*column = nullptr; // kEntry, kWord: where the field compared stands
  std::int16_t Rules::*number = nullptr; // kNumber
  LimitRow limit = {};                   // kLimit
};

// The row of a limit key, which fills no list.
constexpr KeyRow limit_key(RuleKey key, std::string_view spelling, std::string_view name, std::string_view kind,
                           const LimitRow& limit) {
  KeyRow row{key, spelling, ReadAs::kLimit, Role::kLimit, name, kind};
  row.limit = limit;
  return row;
}

// In the order of RuleKey, which is the order a line is tried against
// them and also the order in which, within a role, they decide a listing
// line (the columns decide none).
inline constexpr KeyRow kKeys[] = {
    {RuleKey::kTo, "T>", ReadAs::kEntry, Role::kExclude, "TO", "to", 0, &Rules::bufTO, nullptr, &Rules::aantTO,
     &Rules::P_TO},
    {RuleKey::kAd, "A>", ReadAs::kEntry, Role::kExclude, "AD", "ad", 1, &Rules::bufAD, nullptr, &Rules::aantAD,
     &Rules::P_AD},
    {RuleKey::kFrom, "F>", ReadAs::kEntry, Role::kExclude, "FROM", "from", 2, &Rules::bufFROM, nullptr,
     &Rules::aantFROM, &Rules::P_FROM},
    {RuleKey::kRemark, "R>", ReadAs::kWord, Role::kExclude, "remark", "remark", 3, nullptr, &Rules::bufREM,
     &Rules::aantREM, &Rules::P_REM},
    {RuleKey::kPersonal, ">PERSONAL", ReadAs::kNumber, Role::kExclude, "PERSONAL", "personal", -1, nullptr, nullptr,
     nullptr, nullptr, &Rules::PERSONAL},
    {RuleKey::kPostst, ">POSTST", ReadAs::kColumns, Role::kLayout, "columns", ""},
    // A reader that knows only the keys above takes these for comments:
    // none begins with one of them.
    {RuleKey::kKeepTo, "+T>", ReadAs::kEntry, Role::kKeep, "TO", "+to", 4, &Rules::keepTO, nullptr,
     &Rules::aantKeepTO, &Rules::P_TO},
    {RuleKey::kKeepAd, "+A>", ReadAs::kEntry, Role::kKeep, "AD", "+ad", 5, &Rules::keepAD, nullptr,
     &Rules::aantKeepAD, &Rules::P_AD},
    {RuleKey::kKeepFrom, "+F>", ReadAs::kEntry, Role::kKeep, "FROM", "+from", 6, &Rules::keepFROM, nullptr,
     &Rules::aantKeepFROM, &Rules::P_FROM},
    {RuleKey::kKeepRemark, "+R>", ReadAs::kWord, Role::kKeep, "remark", "+remark", 7, nullptr, &Rules::keepREM,
     &Rules::aantKeepREM, &Rules::P_REM},
    limit_key(RuleKey::kMaxSize, ">MAXSIZE", "MAXSIZE", "maxsize",
              {&Rules::MAXSIZE, Limited::kSize, 1, "", "the size limit", "a message of more than that is excluded"}),
    limit_key(RuleKey::kMaxGet, ">MAXGET", "MAXGET", "maxget",
              {&Rules::MAXGET, Limited::kGet, 1024, "Kb", "the limit on Get",
               "the messages got add up to at most that, as far as keep entries allow"}),
};

// How many keys there are, with kNone: the size of a table by key.
inline constexpr std::size_t kKeyCount = std::size(kKeys) + 1;
static_assert([] {
  for (std::size_t i = 0; i < std::size(kKeys); ++i)
    if (static_cast<std::size_t>(kKeys[i].key) != i + 1) return false;
  return true;
}(), "kKeys is in the order of RuleKey, from the one after kNone");

// A table by key: the number of a key (kNone is 0).
constexpr std::size_t key_index(RuleKey key) { return static_cast<std::size_t>(key); }

// How many lists the keys fill.
inline constexpr int kLists = [] {
  int n = 0;
  for (const KeyRow& k : kKeys) n += k.list >= 0 ? 1 : 0;
  return n;
}();

// The columns a column key sets, in its order, with their names and, for
// a field no list key compares, what a column below 1 does: the field
// reads as empty.
struct ColumnRow {
  std::string_view name;
  std::int16_t Rules::*at;
  std::string_view below_one = {};
};
inline constexpr ColumnRow kColumns[] = {
    {"P_MES", &Rules::P_MES, "the message number takes no part in selection, so this changes nothing"},
    {"P_FLAG", &Rules::P_FLAG, "no line counts as flagged P"},
    {"P_SIZE", &Rules::P_SIZE, "every size reads as 0"},
    {"P_TO", &Rules::P_TO},
    {"P_AD", &Rules::P_AD},
    {"P_FROM", &Rules::P_FROM},
    {"P_DATE", &Rules::P_DATE, "the date takes no part in selection, so this changes nothing"},
    {"P_REM", &Rules::P_REM}};
inline constexpr std::size_t kColumnCount = std::size(kColumns);

// The row of a key (not kNone).
constexpr const KeyRow& row_of(RuleKey key) { return kKeys[key_index(key) - 1]; }

// The limit keys' rows, in the order of kKeys: the listing's loop tries
// them on every line the rules select.
inline constexpr std::size_t kLimitCount = [] {
  std::size_t n = 0;
  for (const KeyRow& k : kKeys) n += k.read_as == ReadAs::kLimit ? 1 : 0;
  return n;
}();
inline constexpr auto kLimitKeys = [] {
  std::array<const KeyRow*, kLimitCount> rows{};
  std::size_t i = 0;
  for (const KeyRow& k : kKeys)
    if (k.read_as == ReadAs::kLimit) rows[i++] = &k;
  return rows;
}();

// The row of the key a rules line begins with, matched as the reader
// matches it; nullptr for a line that is no rule.
const KeyRow* rule_key_of(std::string_view line);

// A stored entry or word of a list key, as the lists hold it: an entry's
// six bytes, a word up to its end.
std::string_view stored_value(const Rules& rules, const KeyRow& key, int slot);

// What applying one rules line did, for a reader that wants to tell the
// user. Views point into the line.
struct LineEffect {
  RuleKey key = RuleKey::kNone;
  // A list key: the value as written, less its line feed.
  std::string_view value;
  // A list key: the slot the value went to; -1 when the list was full.
  int slot = -1;
  // A number, limit or column key: the integers read, as written, and
  // whether each was taken modulo 65536 to fit (a limit: held at the
  // largest).
  int numbers = 0;
  std::array<std::string_view, 8> number_text = {};
  std::array<bool, 8> wrapped = {};
  // A limit key: the unit after its number, as written; empty for none.
  std::string_view unit;
};

// The unit that begins text after a limit's number, past blanks and tabs:
// B, K, KB, M or MB in any case, ended by a blank, a tab, a line feed or
// the text's end. Its bytes (0 where none stands there) and, in unit, its
// text.
std::int64_t limit_unit(std::string_view text, std::string_view& unit);

// Told of every piece read_rules takes as a line: its line number in the
// file (counted by line feeds, from 1; the pieces of a long line share
// one), the piece as read, and what it did.
class RulesObserver {
 public:
  virtual ~RulesObserver() = default;
  virtual void piece(int line_no, std::string_view piece, const LineEffect& effect) = 0;
};

// Whether the reader would take line as a key. A listing line never is
// one: its column 1 holds the mark and its column 2 a blank, while every
// key has '>' within its first kGtReach bytes, which is looked for first so
// that a listing line costs a few comparisons.
inline constexpr std::size_t kGtReach = [] {
  std::size_t reach = 0;
  for (const KeyRow& k : kKeys) reach = std::max(reach, k.spelling.find('>') + 1);
  return reach;
}();
// The first, cheap half of holds_rules_key: '>' within the key's reach.
inline bool may_hold_rules_key(std::string_view line) {
  const std::size_t n = std::min(line.size(), kGtReach);
  for (std::size_t i = 0; i < n; ++i)
    if (line[i] == '>') return true;
  return false;
}
// Inline, so that its cheap half costs a listing line no call.
inline bool holds_rules_key(std::string_view line) { return may_hold_rules_key(line) && rule_key_of(line) != nullptr; }

// Applies one rules line (with its line feed, if it had one).
LineEffect apply_rules_line(std::string_view line, Rules& rules);

// The one line the shell is told of a UTF-16 rules file, after its name.
inline constexpr std::string_view kUtf16Rules =
    "the rules file is UTF-16 text, from which no rule can be read; save it as plain text (ASCII or UTF-8)";
// The same of one that holds NUL bytes: what, and the reason in brackets.
inline constexpr std::string_view kNulRules = "holds NUL bytes";
inline constexpr std::string_view kNulRulesHint = "is it UTF-16 text? save it as plain text";

// Reads the whole rules file into rules: kDone, or why the rules read are
// not to be used. A read error ends the reading (kRulesUnreadable). A
// UTF-8 byte-order mark at the very start of the file is skipped, as if
// the file began after it; a UTF-16 one ends the reading at once, with
// nothing read (kRulesUtf16): such a file holds no key the reader can
// find. A NUL byte before the Ctrl-Z that ends the file ends the reading
// where it stands (kRulesNul): UTF-16 text without the mark, or a binary,
// would have its entries cut short at it, "R>s\0le" read as the word "s".
// The observer is told of no piece that holds one.
Outcome read_rules(DosReader& in, Rules& rules, RulesObserver* observer = nullptr);

}  // namespace vmsel
