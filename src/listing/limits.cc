#include "listing/limits.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "listing/field.h"
#include "listing/size_field.h"

namespace vmsel {

std::uint32_t size_when_marked(std::string_view line, int col) {
  if (col != 1) return read_size(line, col);
  std::array<char, kSizeWidth> field{};
  const std::string_view f = field_at(line, col, kSizeWidth);
  std::copy(f.begin(), f.end(), field.begin());
  field[0] = '*';
  return read_size(std::string_view(field.data(), f.size()), 1);
}

void apply_limits_to_selected(Verdict& v, std::string_view line, const Tally& tally, const Rules& rules) {
  // Compared in 64 bits, so nothing wraps. A size field such as -5, which
  // would lower sums that added it as written, is no size: it reads as 0,
  // as the sums read it, so it passes no limit and takes nothing from the
  // budget (a line cannot buy room for another).
  const std::uint64_t size = size_when_marked(line, rules.P_SIZE);
  if (rules.MAXSIZE > 0 && size > static_cast<std::uint64_t>(rules.MAXSIZE)) {
    v = {kExcluded, Reason::kRules, RuleKey::kMaxSize};
    return;
  }
  // A budget held at the largest (written larger than 64 bits hold) is no
  // limit.
  if (rules.MAXGET > 0 && rules.MAXGET < INT64_MAX) {
    const auto budget = static_cast<std::uint64_t>(rules.MAXGET);
    // getBYTES + size > budget, put so that the sum cannot wrap.
    if (tally.getBYTES > budget || size > budget - tally.getBYTES)
      v = {kExcluded, Reason::kRules, RuleKey::kMaxGet};
  }
}

}  // namespace vmsel
