#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "rules/rules.h"

namespace vmsel {

// How a rules file reads as a whole, counted piece by piece as the reader
// hands them on: whether it holds any rule, and whether it reads as a
// listing instead, as when a listing is typed where the rules file goes.
struct RulesShape {
  std::uint64_t key_lines = 0;       // pieces taken as rules
  std::uint64_t long_lines = 0;      // other lines, read whole, of 15 bytes or more less the line feed
  std::uint64_t listing_shaped = 0;  // of those, the lines listing_shaped takes for a listing's messages
  int last_line = 0;                 // the line of the piece counted last

  // One piece, as RulesObserver::piece is told of it, with the rules as
  // they stand after it.
  void count(int line_no, std::string_view piece, const LineEffect& effect, const Rules& rules);
};

// No key, and at least half of the long lines shaped as a listing's
// messages: what vmsel-check warns of.
bool reads_as_listing(const RulesShape& shape);
// The same with two such lines or more: what VMSEL41b refuses. A file of
// one comment that happens to be so shaped (a date and a number) is no
// listing.
bool refused_as_listing(const RulesShape& shape);

// What a limit key's line (text, less its line feed) leaves unread, as
// vmsel-check says it: the text after its number or unit, or the whole
// value when no number stands there; now is the limit in force after the
// line. Empty when the line is read as written.
std::string limit_not_read(const KeyRow& key, std::string_view text, const LineEffect& effect, std::int64_t now);

// A line of the rules file and what is said of it.
struct LineNote {
  int line = 0;  // 0: none
  std::string text;
};

// What VMSEL41b looks at as it reads a rules file: its shape, and for
// each limit key whether its last line is read as written (the last
// decides, so at most one line a key is told). Passes every piece on to
// also, when there is one.
class RulesLook : public RulesObserver {
 public:
  RulesLook(const Rules& rules, RulesObserver* also) : rules_(rules), also_(also) {}
  void piece(int line_no, std::string_view piece, const LineEffect& effect) override;

  RulesShape shape;
  std::array<LineNote, kKeyCount> limits_unread;  // by key (key_index)

 private:
  const Rules& rules_;
  RulesObserver* also_;
};

}  // namespace vmsel
