#pragma once

#include <cstdint>
#include <vector>

#include "console/colours.h"
#include "console/console.h"
#include "listing/pass/walk.h"

namespace vmsel {

// The colours of each category's lines, by Category.
struct CategoryColours {
  std::int16_t text, back;
};
inline constexpr CategoryColours kCategoryColours[] = {
    {kBlue, kLightGray}, {kBlack, kLightGray}, {kRed, kLightGray}, {kWhite, kLightGray}};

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
  bool on_line(LineView& line, const Verdict& verdict, std::uint32_t size) override;
  bool wants_lines() const override { return shown_; }
  bool wants_rest() const override { return shown_; }
  bool on_rest(std::string_view piece) override;
  void rest_done() override;
  void lines_moving() override;
  void end() override;

 private:
  static constexpr std::size_t kHeldBytes = TextScreen::kWidth * TextScreen::kHeight + 1;
  // More than the lines that can fill a window's rows: each scrolls it at
  // least once, but for a last line without a line feed.
  static constexpr std::size_t kRing = 32;
  static_assert(kRing >= TextScreen::kHeight + 2 && (kRing & (kRing - 1)) == 0);
  // A held line's text, but for its line feed: a plain line's where the
  // reader has it (until lines_moving), the others' copied into bytes_.
  struct Held {
    const char* text;
    std::uint16_t size;
    std::uint8_t attr;
    bool lf;
    bool copied;
  };

  void put_now(const LineView& line, Category category);
  void hold(const LineView& line, Category category);
  const char* copy(const char* text, std::size_t size);
  int scrolls(const Held& h) const;
  void catch_up();

  Console& con_;
  bool shown_ = false;
  std::size_t width_ = 0;
  int height_ = 0;
  std::uint8_t attrs_[4] = {};
  // The last lines not yet in the model, in a ring; held_ holds the
  // count_ - kRing before them (when count_ is larger) no more, and only the
  // attribute they leave for the next line's row is kept in evicted_fill_:
  // that of the last of them not empty. The bytes copied lie one after the
  // other in bytes_, moved to its front when it fills.
  Held held_[kRing] = {};
  std::size_t count_ = 0;
  std::uint8_t evicted_fill_ = 0;
  std::vector<char> bytes_;
  std::size_t bytes_end_ = 0;
  unsigned since_asked_ = 0;
};

}  // namespace vmsel
