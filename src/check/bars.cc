/*
 * Scales a value to a bar counted in parts of a cell, and measures UTF-8 text in columns.
 */
#include "check/bars.h"

namespace vmsel::check {

namespace {

// U+2588 FULL BLOCK down to U+258F LEFT ONE EIGHTH BLOCK: index k holds
// the block of k eighths.
constexpr std::string_view kEighths[9] = {
    "", "\u258F", "\u258E", "\u258D", "\u258C", "\u258B", "\u258A", "\u2589", "\u2588"};

}  // namespace

std::string bar(std::uint64_t value, std::uint64_t most, std::size_t cells, bool blocks, bool padded) {
  const std::uint64_t parts = blocks ? 8 : 1;
  std::uint64_t filled = 0;
  if (value > 0 && most > 0) {
    // 128 bits, as the product can pass 64; adding half of most rounds to nearest: 1 of 3 over 5
    // block cells gives 41 / 3 = 13 parts, one full cell and five eighths.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(value) * cells * parts;
    filled = static_cast<std::uint64_t>((scaled + most / 2) / most);
    if (filled == 0) filled = 1;
  }
  std::string out;
  const std::uint64_t whole = filled / parts, rest = filled % parts;
  for (std::uint64_t i = 0; i < whole; ++i) out += blocks ? kEighths[8] : "#";
  if (rest > 0) out += kEighths[rest];
  // Needs value within most and at least one cell, or the unsigned count can wrap.
  if (padded) out.append(cells - whole - (rest > 0 ? 1 : 0), ' ');
  return out;
}

std::size_t columns_of(std::string_view text) {
  std::size_t n = 0;
  // Continuation bytes (10xxxxxx) add no column.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
  return n;
}

}  // namespace vmsel::check
