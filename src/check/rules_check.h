#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/dos_text.h"
#include "rules/rules.h"

namespace vmsel::check {

// One finding about a rules line: what it does that a reader would not
// guess.
struct Warning {
  int line;  // counted by line feeds, from 1; 0 for one about the whole file
  std::string text;
};

// Where a rule in force was read: the line and its text (the piece as
// read, less its line feed); line 0 where the file did not set it.
struct Origin {
  int line = 0;
  std::string text;
};

// Warnings kept in full; past them only the count goes on, so a rules
// file of any length is checked in the same small memory.
inline constexpr std::size_t kKeptWarnings = 1000;

// The rules as VMSEL41b reads them, with where each came from and the
// warnings. Holds the rules a Classifier may point to, so it stays put.
struct RulesReport {
  RulesReport() = default;
  RulesReport(const RulesReport&) = delete;
  RulesReport& operator=(const RulesReport&) = delete;

  Rules rules;
  std::vector<Warning> warnings;    // the first kKeptWarnings, in the order of the file's lines
  std::uint64_t warning_count = 0;  // all of them, kept or not
  // Per list (by the list index of its key), the origin of each stored
  // entry, by slot: at most 100 each, as the lists.
  std::array<std::vector<Origin>, kLists> entries;
  std::array<int, kLists> dropped = {};      // entries past the 100th, per list
  Origin personal;                           // the line that set PERSONAL, in force
  Origin maxsize, maxget;                    // the lines that set the limits, in force
  std::array<Origin, kColumnCount> columns;  // the line that set each column
  int end_line = 1;                          // the line the reading ended on
  bool utf16 = false;                        // the file is UTF-16 text: nothing was read
  std::uint64_t key_lines = 0;               // pieces taken as rules
  std::uint64_t long_lines = 0;              // lines of 15 bytes or more
  std::uint64_t listing_shaped = 0;          // of those, lines shaped as a listing's messages

  const std::vector<Origin>& entries_of(RuleKey key) const {
    return entries[static_cast<std::size_t>(row_of(key).list)];
  }
  // The line that set a number or limit key's value in force.
  const Origin& origin_of(RuleKey key) const {
    return key == RuleKey::kMaxSize ? maxsize : key == RuleKey::kMaxGet ? maxget : personal;
  }
  Origin& origin_of(RuleKey key) { return const_cast<Origin&>(std::as_const(*this).origin_of(key)); }
};

// Reads the rules file through the reader VMSEL41b uses, and notes every
// line that does other than a reader would guess.
void check_rules(DosReader& in, RulesReport& report);
// Adds the warning for a Ctrl-Z that ended the file before its last byte.
void warn_ctrl_z(RulesReport& report);
// Adds a warning about the whole rules file after those kept so far.
void add_file_warning(RulesReport& report, std::string text);

// A limit as a user reads it: "off" for 0 or less, else in the unit it
// is written in by default, Kb for >MAXGET (bytes where it is no whole
// number of Kb), bytes for >MAXSIZE: "2 Kb", "6144 bytes".
std::string limit_text(RuleKey key, std::int64_t bytes);

// What each list holds, PERSONAL and the columns in force, a line each,
// and the number of warnings.
std::string rules_summary(const RulesReport& report);

}  // namespace vmsel::check
