#pragma once

#include <cstdint>
#include <string_view>

#include "listing/decide/classify.h"
#include "listing/decide/tally.h"
#include "rules/rules.h"

namespace vmsel {

// The size of a line as the sums read it once the line is marked: the mark
// in column 1 is part of the size field only when the field begins there.
std::uint32_t size_when_marked(std::string_view line, int col);

// The limits on what is got, for one listing line as the classifier
// decided it, line the line before it is marked and tally as it stands
// before the line. A line the rules selected is excluded by the first
// limit key in force (in the order of kKeys) it is over: >MAXSIZE when its
// size is over it, >MAXGET when getBYTES with its size added would pass
// it; lines already marked and kept lines count toward the budget but are
// never excluded by it. The budget is filled in listing order, first fit.
// Inline, so that a line the limits do not concern costs no call.
inline void apply_limits(Verdict& v, std::string_view line, const Tally& tally, const Rules& rules);

// Its part for a line the rules selected while a limit is on.
void apply_limits_to_selected(Verdict& v, std::string_view line, const Tally& tally, const Rules& rules);

inline void apply_limits(Verdict& v, std::string_view line, const Tally& tally, const Rules& rules) {
  if (v.category != kSelected || v.reason != Reason::kRules) return;
  // A fixed table, unrolled: a load and a test per limit key.
  for (const KeyRow* key : kLimitKeys)
    if (rules.*key->limit.bytes > 0) return apply_limits_to_selected(v, line, tally, rules);
}

}  // namespace vmsel
