#pragma once

#include <cstdint>
#include <vector>

#include "console/console.h"
#include "listing/walk.h"

namespace vmsel {

// The list window of the pass: each line in its category's colours, as
// its text and a carriage return, so the next one starts in column 1 of
// the bottom row.
//
// Only what can still be seen goes into the screen model. Where nobody
// sees the screen, nothing does. On a terminal the last lines are held
// back, as many as can still show in the window, and written into the
// model only when the device is due to draw it and at the end, so every
// screen drawn is the one the model would show had every line gone in.
// That holds for lines that fill their own rows from the left in order;
// a line with a bell or a backspace, or too long to hold, goes in at once,
// as it comes.
class ListWindow : public LineSink {
 public:
  // How many lines go by between two questions to the device whether it
  // is due to draw.
  static constexpr unsigned kAskEvery = 64;

  explicit ListWindow(Console& con) : con_(con) {}
  void begin() override;
  bool on_line(const LineView& line, const Verdict& verdict, std::uint32_t size) override;
  void lines_moving() override;
  void end() override;

 private:
  static constexpr std::size_t kHeldBytes = TextScreen::kWidth * TextScreen::kHeight + 1;
  // At least one more than the lines that can fill a window's rows.
  static constexpr std::size_t kRing = 32;
  static_assert(kRing >= TextScreen::kHeight + 2 && (kRing & (kRing - 1)) == 0);
  // A held line's text, but for its line feed: a plain line's where the
  // reader has it (until lines_moving), the others' copied into bytes_.
  struct Held {
    const char* text;
    std::uint16_t size;
    std::uint16_t scrolls;
    std::uint8_t attr;
    bool lf;
    bool copied;
  };

  void put_now(const LineView& line, Category category);
  void hold(const LineView& line, Category category);
  const char* copy(const char* text, std::size_t size);
  void catch_up();

  Console& con_;
  bool shown_ = false;
  std::size_t width_ = 0;
  int height_ = 0;
  std::uint8_t attrs_[4] = {};
  // The lines not yet in the model, oldest first, in a ring; the bytes
  // copied one after the other in bytes_, moved to its front when it fills.
  Held held_[kRing] = {};
  std::size_t first_ = 0, count_ = 0;
  std::vector<char> bytes_;
  std::size_t bytes_end_ = 0;
  // How many times the held lines scroll the window.
  int held_scrolls_ = 0;
  // Lines before the first held one were left out of the model: the held
  // ones fill the whole window, starting on a blank bottom row of attribute
  // fill_.
  bool left_out_ = false;
  std::uint8_t fill_ = 0;
  unsigned since_asked_ = 0;
};

}  // namespace vmsel
