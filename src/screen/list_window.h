#pragma once

#include "console/console.h"
#include "listing/walk.h"

namespace vmsel {

// The list window of the pass: each line in its category's colours, as
// its text and a carriage return, so the next one starts in column 1 of
// the bottom row.
class ListWindow : public LineSink {
 public:
  explicit ListWindow(Console& con) : con_(con) {}
  void begin() override;
  bool on_line(const LineView& line, const Verdict& verdict, std::uint32_t size) override;

 private:
  Console& con_;
};

}  // namespace vmsel
