/*
 * Turns byte sums into the summary's rounded-down figures, bar length and comma-grouped numbers,
 * using integer arithmetic only and no shared state.
 */
#include "listing/decide/figures.h"

#include <algorithm>

namespace vmsel {

namespace {
constexpr std::uint64_t kSixDigits = 100000;
}

GetFigure get_figure(std::uint64_t getBYTES) {
  const std::uint64_t kb = getBYTES >> 10;
  // 102400000 bytes make 100000 Kb, one digit too many, so they show as 97 Mb.
  if (kb < kSixDigits) return {kb, "Kb"};
  const std::uint64_t mb = getBYTES >> 20;
  if (mb < kSixDigits) return {mb, "Mb"};
  return {getBYTES >> 30, "Gb"};
}

std::string get_text(std::uint64_t getBYTES) {
  const GetFigure f = get_figure(getBYTES);
  return std::to_string(f.value) + " " + f.unit;
}

unsigned bar_cells(std::uint64_t getBYTES, std::uint64_t totBYTES) {
  std::uint64_t n;
  if (totBYTES >= 100)
    n = (getBYTES / (totBYTES / 100)) / 2;
  else if (getBYTES == 0)
    n = 0;
  else if (totBYTES == 0)
    n = kBarCells;
  else
    n = (getBYTES * 100 / totBYTES) / 2;
  // The divisor totBYTES / 100 rounds down, so n can overshoot: 199 of 199 gives 199 / 1 / 2 = 99,
  // held at 50.
  return static_cast<unsigned>(std::min<std::uint64_t>(n, kBarCells));
}

std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace vmsel
