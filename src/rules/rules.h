#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/dos_text.h"

namespace vmsel {

// The user's selection rules: four exclusion lists, the personal-messages
// setting and the columns (1-based) at which the listing's fields stand.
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

// The key a rules line was taken as.
enum class RuleKey : std::uint8_t { kNone, kTo, kAd, kFrom, kRemark, kPersonal, kPostst };

// What applying one rules line did, for a reader that wants to tell the
// user. Views point into the line.
struct LineEffect {
  RuleKey key = RuleKey::kNone;
  // T>, A>, F>, R>: the value as written, less its line feed.
  std::string_view value;
  // T>, A>, F>, R>: the slot the value went to; -1 when the list was full.
  int slot = -1;
  // >PERSONAL, >POSTST: the integers read, as written, and whether each
  // was taken modulo 65536 to fit.
  int numbers = 0;
  std::array<std::string_view, 8> number_text = {};
  std::array<bool, 8> wrapped = {};
};

// Told of every piece read_rules takes as a line: its line number in the
// file (counted by line feeds, from 1; the pieces of a long line share
// one), the piece as read, and what it did.
class RulesObserver {
 public:
  virtual ~RulesObserver() = default;
  virtual void piece(int line_no, std::string_view piece, const LineEffect& effect) = 0;
};

// The key the reader takes a rules line as, by its first bytes, case-free.
RuleKey key_of(std::string_view line);
// Whether the reader would take line as a key. A listing line never is
// one: its column 1 holds the mark and its column 2 a blank, while every
// key has '>' in column 1 or 2, which is tested first so that a listing
// line costs two comparisons.
bool holds_rules_key(std::string_view line);

// Applies one rules line (with its line feed, if it had one).
LineEffect apply_rules_line(std::string_view line, Rules& rules);
// Reads the whole rules file into rules; a read error ends it as its end
// does.
void read_rules(DosReader& in, Rules& rules, RulesObserver* observer = nullptr);

}  // namespace vmsel
