#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "listing/classify.h"
#include "listing/line_reader.h"
#include "listing/tally.h"

namespace vmsel {

// One listing line as the loop hands it on: the line as it is to be copied
// (marked when selected), with its line feed if it had one; or, for a line
// too long to be held whole, its start, the rest to be read from rest.
// Valid only during the call it is given to.
struct LineView {
  std::uint64_t number;  // from 1
  std::string_view text;
  LineRest* rest;  // null when text is the whole line; read at most once
  // The line as it is to be written, where it lies in the reader's buffer
  // (see LineReader::out); empty when it is to be written from text.
  std::string_view out = {};
  // The line holds no byte below 14 but its line feed, and lies in the
  // reader's buffer until lines_moving (false: it may hold some, or lie
  // elsewhere, valid only during the call).
  bool plain = false;
  // Where the line's column 1 lies in the marked copy, as its writer
  // counts it, for the sinks after the copy (0 before it).
  std::uint64_t copy_at = 0;
};

// Told what the loop did with each line, in order.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void begin() {}
  // The line after it was decided, marked and counted; size is the size
  // read from it. False ends the loop.
  virtual bool on_line(const LineView& line, const Verdict& verdict, std::uint32_t size) = 0;
  // The plain lines told so far (LineView::plain), which lie in the
  // reader's block, are about to be overwritten there or the block handed
  // on: a sink that kept their text copies what it still needs now, and
  // keeps no pointer into it. Told by whoever set up the reader (see
  // DosReader::set_before_refill).
  virtual void lines_moving() {}
  virtual void end() {}
};

// How much the loop says of each line's decision: its category (what the
// run needs), or also the rule that made it, for vmsel-check.
enum class Decide : std::uint8_t { kCategory, kRule };

// Reads every line of the listing, classifies it, applies the limits on
// what is got (apply_limits), marks, sizes and tallies it, and tells the
// sink. The loop notes the lines the rules reader would take as a key, as
// read, in counts: how many, and the first one's number and text; of the
// other lines, how many look like messages; and whether a NUL byte was
// read.
void walk_listing(LineReader& lines, const Classifier& classifier, Decide decide, LineSink& sink, Tally& tally,
                  LineCounts& counts);

}  // namespace vmsel
