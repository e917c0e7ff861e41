#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "check/rules_check.h"
#include "check/text_out.h"
#include "common/dos_text.h"
#include "listing/decide/classify.h"
#include "rules/rules.h"

namespace vmsel::check {

// What one rule decided over the listings of a run.
struct RuleUse {
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;  // the sizes of those lines, as the sums read them
  std::uint32_t listings = 0;  // in how many listings it decided a line
  std::uint32_t last = 0;      // the last of them, counted from 1
};

// How often each entry, word and limit in force decided a line, counted
// where the verdict names it: a rule that an earlier one forestalled is
// not counted. Fixed in size, whatever the listings.
struct RuleUsage {
  std::array<std::array<RuleUse, Rules::kSlots>, kLists> entries{};  // by list, then slot
  std::array<RuleUse, kKeyCount> limits{};                          // by key (key_index)
  std::uint32_t listings = 0;  // begun so far

  void begin_listing() { ++listings; }
  void count(const Verdict& v, std::uint32_t size);
};

inline void RuleUsage::count(const Verdict& v, std::uint32_t size) {
  if (v.rule == RuleKey::kNone) return;
  const KeyRow& key = row_of(v.rule);
  RuleUse* use;
  if (key.read_as == ReadAs::kLimit) {
    use = &limits[key_index(v.rule)];
  } else {
    if (key.list < 0 || v.entry < 0) return;  // PERSONAL, which no entry holds
    use = &entries[static_cast<std::size_t>(key.list)][static_cast<std::size_t>(v.entry)];
  }
  ++use->lines;
  use->bytes += size;
  if (use->last != listings) {
    use->last = listings;
    ++use->listings;
  }
}

class RowWriter;

// Reads the rules file again and hands rows, after its begin_usage, each
// line of it that holds an entry, a word or a limit, in the file's order,
// with what it decided. The lists hold at most 100 entries each, but the
// file may hold any number of lines, so they are read, not kept.
// kRulesChanged when the file no longer reads as it did (kRulesUnreadable
// when it cannot be read): the rows of each
// part of it are held until that part is found to read as it did, so no
// row comes from a text changed since the first reading.
Outcome write_usage(DosReader& rules_in, const RulesReport& report, const RuleUsage& usage,
                    std::string_view rules_name, RowWriter& rows, TextOut& out);

}  // namespace vmsel::check
