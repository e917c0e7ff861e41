#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "check/segments.h"
#include "common/dos_text.h"
#include "listing/decide/explain.h"
#include "listing/decide/rules_shape.h"
#include "rules/rules.h"

namespace vmsel::check {

// One finding about a rules line: what it does that a reader would not
// guess.
struct Warning {
  int line;  // counted by line feeds, from 1; 0 for one about the whole file
  std::string text;
};

// Warnings kept in full; past them only the count goes on, so a rules
// file of any length is checked in the same small memory.
inline constexpr std::size_t kKeptWarnings = 1000;

// The rules as VMSEL41b reads them, with where each came from and the
// warnings. Holds the rules a Classifier may point to, so it stays put.
struct RulesReport : RuleOrigins {
  RulesReport() = default;
  RulesReport(const RulesReport&) = delete;
  RulesReport& operator=(const RulesReport&) = delete;

  Rules rules;
  std::vector<Warning> warnings;    // the first kKeptWarnings, in the order of the file's lines
  std::uint64_t warning_count = 0;  // all of them, kept or not
  std::array<int, kLists> dropped = {};      // entries past the 100th, per list
  std::array<Origin, kColumnCount> columns;  // the line that set each column
  int end_line = 1;                          // the line the reading ended on
  Outcome read;                              // how it read: unreadable, UTF-16 text or a NUL byte refuse it
  Segments segments;                         // the text read, for a second reading to compare
  RulesShape shape;                          // whether it holds a key, or reads as a listing
};

// Reads the rules file through the reader VMSEL41b uses, and notes every
// line that does other than a reader would guess.
void check_rules(DosReader& in, RulesReport& report);
// Adds the warning for a Ctrl-Z that ended the file before its last byte.
void warn_ctrl_z(RulesReport& report);
// Adds a warning about the whole rules file after those kept so far.
void add_file_warning(RulesReport& report, std::string text);


// What each list holds, PERSONAL and the columns in force, a line each,
// and the number of warnings.
std::string rules_summary(const RulesReport& report);

}  // namespace vmsel::check
