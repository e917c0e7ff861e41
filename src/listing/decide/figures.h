#pragma once

#include <cstdint>
#include <string>

namespace vmsel {

// The summary's figures, as the panel shows them and vmsel-check writes
// them.

inline constexpr int kBarCells = 50;

// The figure after "Get:" and its unit: kilobytes, or megabytes once the
// kilobytes take six digits (which would cover "Kb"), or gigabytes once
// the megabytes do.
struct GetFigure {
  std::uint64_t value;
  const char* unit;
};
GetFigure get_figure(std::uint64_t getBYTES);
// The figure and its unit as one text, e.g. "104 Mb".
std::string get_text(std::uint64_t getBYTES);

// How many of the bar's 50 cells show the selected share (two percent a
// cell); never divides by zero and never passes 50.
unsigned bar_cells(std::uint64_t getBYTES, std::uint64_t totBYTES);

// "12,345": a number with its thousands grouped.
std::string grouped(std::uint64_t n);

}  // namespace vmsel
