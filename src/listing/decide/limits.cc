#include "listing/decide/limits.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "listing/decide/field.h"
#include "listing/decide/size_field.h"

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
  for (const KeyRow* key : kLimitKeys) {
    const std::int64_t limit = rules.*key->limit.bytes;
    // A limit held at the largest (written larger than 64 bits hold) is
    // no limit.
    if (limit <= 0 || limit == INT64_MAX) continue;
    const auto most = static_cast<std::uint64_t>(limit);
    const std::uint64_t before = key->limit.on == Limited::kGet ? tally.getBYTES : 0;
    // before + size > most, put so that the sum cannot wrap.
    if (before > most || size > most - before) {
      v = {kExcluded, Reason::kRules, key->key};
      return;
    }
  }
}

}  // namespace vmsel
