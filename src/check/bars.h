#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vmsel::check {

// Standard output's width when it is no terminal.
inline constexpr std::size_t kPlainWidth = 80;
// Cells a bar is given however little room the texts beside it leave: in
// eighths of a cell, five still tell forty widths apart.
inline constexpr std::size_t kLeastBarCells = 5;

// How bars are drawn on standard output: block characters in eighths of a
// cell where the locale is UTF-8, whole cells of '#' where it is not; and
// the columns a line may fill.
struct Look {
  bool blocks = true;
  std::size_t width = kPlainWidth;
};

// A bar for value, scaled so that most fills cells; a value above 0 gets
// at least the least part of a cell, so that it shows. Padded with blanks
// to cells when padded.
std::string bar(std::uint64_t value, std::uint64_t most, std::size_t cells, bool blocks, bool padded);

// The columns text takes on a terminal: its UTF-8 sequences one each.
std::size_t columns_of(std::string_view text);

}  // namespace vmsel::check
