#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "listing/review/review_copy.h"
#include "listing/decide/tally.h"

namespace vmsel {

// A mark the user changed: the line is now marked (or unmarked), and its
// size goes into the sums (or out of them).
struct ReviewChange {
  bool marked;
  std::uint32_t size;
  off_t offset;  // of the line in the copy
  char in_copy;  // its column 1 there before the change
};

// The review's state, plain data: what is shown, where the user stands,
// what the user changed and the sums that follow. Keys change it
// (review_key); draw_review shows it. Holds only the rows in view.
struct Review {
  static constexpr std::uint64_t kRows = 20;  // the list window's

  std::uint64_t lines = 0;
  std::uint64_t top = 1, current = 1;  // line numbers, from 1
  std::map<std::uint64_t, ReviewChange> changes;
  std::uint64_t getBYTES = 0, totBYTES = 0;  // with the changes
  std::int64_t MAXGET = 0;  // bytes, as the rules hold it
  std::string search;        // the text last searched for
  bool typing = false;       // the search text is being typed
  std::string typed;
  std::string notice;        // said once, in place of the reason
  std::vector<ReviewRow> rows;  // lines top to top + kRows - 1, as far as there are
  enum class End { kNone, kWrite, kLeave } end = End::kNone;
};

// The review of a pass's copy, at its first line.
Review start_review(ReviewSource& source, const Tally& tally, std::int64_t MAXGET);

// One key (a byte, or a Key; -1 when no more can come, which leaves).
void review_key(Review& r, ReviewSource& source, int key);

// What a row shows: its category after the user's change, and why.
Category shown_category(const Review& r, const ReviewRow& row);
std::string shown_reason(const Review& r, const ReviewRow& row);
// Get has passed >MAXGET (by lines marked by hand).
bool past_limit(const Review& r);

// The changes as the copy is to take them: each line's column 1.
std::vector<ColumnOne> marks_of(const Review& r);

// Draws the review over the frame: the rows in the list window, then on
// the bottom rows the keys, the current line's number and reason (or the
// search being typed, or a notice), and Get with the bar.
void draw_review(Console& con, const Review& r);

// Text on the keys row, 80 columns at most.
extern const char* const kReviewKeys;

}  // namespace vmsel
