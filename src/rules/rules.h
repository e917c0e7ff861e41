#pragma once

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

// Applies one rules line (with its line feed, if it had one).
void apply_rules_line(std::string_view line, Rules& rules);
// Reads the whole rules file into rules; a read error ends it as its end does.
void read_rules(DosReader& in, Rules& rules);

}  // namespace vmsel
