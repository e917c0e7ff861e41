#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "listing/decide/classify.h"
#include "listing/pass/line_reader.h"
#include "listing/decide/tally.h"

namespace vmsel {

// One listing line as the loop hands it on: the line as it is to be copied
// (marked when selected), with its line feed if it had one; or, for a line
// too long to be held whole, its start, its rest following in pieces (see
// LineSink::on_rest). Valid only during the call it is given to.
struct LineView {
  std::uint64_t number;  // from 1
  std::string_view text;
  bool whole = true;  // text is the whole line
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

// Told what the loop did with each line. The loop tells each of its
// sinks every event in turn, in the order they are given; a sink may note
// in the line's view what the sinks after it are to know (the copy notes
// where the line lies in it).
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void begin() {}
  // Whether the sink is told of each line (on_line) and of the rest of a
  // long one, as it says after begin: one with nothing to do for lines in
  // this run costs them no call.
  virtual bool wants_lines() const { return true; }
  // The line after it was decided, marked and counted; size is the size
  // read from it. False ends the loop, once every sink has the line.
  virtual bool on_line(LineView& line, const Verdict& verdict, std::uint32_t size) = 0;
  // The rest of a line that was not whole is read only for sinks that
  // want it: piece by piece after on_line (false: no more of it is needed
  // here), then rest_done.
  virtual bool wants_rest() const { return false; }
  virtual bool on_rest(std::string_view) { return false; }
  virtual void rest_done() {}
  // The plain lines told so far (LineView::plain), which lie in the
  // reader's block, are about to be overwritten there or the block handed
  // on: a sink that kept their text copies what it still needs now.
  virtual void lines_moving() {}
  virtual void end() {}
};

// The sinks of one loop, told in this order.
using Sinks = std::span<LineSink* const>;

// How much the loop says of each line's decision: its category (what the
// run needs), or also the rule that made it, for vmsel-check.
enum class Decide : std::uint8_t { kCategory, kRule };

// Reads every line of the listing, classifies it, applies the limits on
// what is got (apply_limits), marks, sizes and tallies it, and tells the
// sink. The loop notes the lines the rules reader would take as a key, as
// read, in counts: how many, and the first one's number and text; of the
// other lines, how many look like messages; and whether a NUL byte was
// read.
void walk_listing(LineReader& lines, const Classifier& classifier, Decide decide, Sinks sinks, Tally& tally,
                  LineCounts& counts);
inline void walk_listing(LineReader& lines, const Classifier& classifier, Decide decide, LineSink& sink, Tally& tally,
                         LineCounts& counts) {
  LineSink* const one[] = {&sink};
  walk_listing(lines, classifier, decide, one, tally, counts);
}

}  // namespace vmsel
