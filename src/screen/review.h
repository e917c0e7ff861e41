#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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
  char in_copy;  // its column 1 in the copy before the change
  // The rules as they now stand select the line: then only an unmark
  // changes the sums, else only a mark.
  bool rules_marked;
  bool operator==(const ReviewChange&) const = default;
};

// One step, as undo takes it back: a Space (the line, and its change
// before the Space; none: it was as the rules had it), or a rule made.
struct ReviewStep {
  std::uint64_t line;
  std::optional<ReviewChange> before;
  bool rule = false;  // the last of the rules made
};

// Where the keys go: to the list, or to what stands over it.
enum class ReviewMode {
  kList,
  kFind,     // the text of a search is typed
  kGoTo,     // the number of a line is typed
  kHelp,     // the keys are shown
  kLeave,    // asked: leave without writing?
  kUndoAll,  // asked: take back all changes?
  kRuleField,  // asked: a rule by which field of the current line?
  kRuleWord,   // the remark word of a rule is typed
  kRulesMade,  // the rules lines made are shown; any key goes back
  kWrite,      // they are shown, and asked: add them and write?
};

// The review's state, plain data: what is shown, where the user stands,
// what the user changed and the sums that follow. Keys change it
// (review_key); draw_review shows it. Holds only the rows in view.
struct Review {
  // The screen it is laid out for (see fit_review): the title bar and a
  // double line on top, the list, then the keys, the reason and Get.
  int width = TextScreen::kWidth, height = TextScreen::kHeight;
  std::uint64_t list_rows() const { return height > 6 ? static_cast<std::uint64_t>(height - 5) : 1; }

  std::string name;  // the listing's, as the title bar shows it
  std::uint64_t lines = 0;
  std::uint64_t top = 1, current = 1;  // line numbers, from 1
  std::size_t column = 1;              // of the lines, the first shown
  std::map<std::uint64_t, ReviewChange> changes;
  std::vector<ReviewStep> steps;  // the changes as made, the last one last
  std::uint64_t getBYTES = 0, totBYTES = 0;  // with the changes
  std::int64_t MAXGET = 0;  // bytes, as the rules hold it
  std::string search;       // the text last searched for
  bool backward = false;    // and which way
  ReviewMode mode = ReviewMode::kList;
  std::string typed;         // in a prompt
  std::string notice;        // said once, on the keys row
  std::string work;          // long work under way, as the keys row says it
  // The rules lines made, in the order made, each to be added at the end
  // of the rules file (rules_name, as the reasons name it).
  std::vector<std::string> added;
  std::string rules_name;
  bool keep = false;    // the rule asked for keeps ('+'); else it excludes ('-')
  std::string insist;   // a rule that changed nothing: made all the same if asked for again
  std::string asked;    // the question of the field to make it of
  std::vector<ReviewRow> rows;  // lines top to top + list_rows() - 1, as far as there are
  enum class End { kNone, kWrite, kLeave } end = End::kNone;
};

// Whoever drives the review is told of its long reads, so that the user
// sees them and can stop them.
class ReviewWork {
 public:
  virtual ~ReviewWork() = default;
  // r.work says how far the work has come; false stops it.
  virtual bool go_on(const Review& r) = 0;
};

// The review of a pass's copy, at its first line, on the run's screen.
Review start_review(ReviewSource& source, const Tally& tally, std::int64_t MAXGET);

// Lays the review out for a screen of width x height, the current line in
// view.
void fit_review(Review& r, ReviewSource& source, int width, int height);

// One key (a byte, or a Key; -1 when no more can come, which leaves at
// once). A long search tells work, where there is one.
void review_key(Review& r, ReviewSource& source, int key, ReviewWork* work = nullptr);

// What a row shows: its category after the user's change, and why, with
// the place of the rule it names (as ReviewRow has it).
Category shown_category(const Review& r, const ReviewRow& row);
struct ShownReason {
  std::string text;
  std::size_t rule_at = 0, rule_size = 0, name_size = 0;
};
ShownReason shown_reason(const Review& r, const ReviewRow& row);
// Get has passed >MAXGET (by lines marked by hand).
bool past_limit(const Review& r);

// lead, then the reason, in at most width cells: where it does not fit,
// shortened in the middle with "...", between whole words; the rule it
// names kept whole, but for the front of the rules file's name, cut
// (".../B.CFG") only as far as it must be.
std::string fit_reason(std::string_view lead, const ShownReason& reason, std::size_t width);

// "2 rules and 3 changes by hand", "1 rule", "3 changes": what the user
// made, as the questions name it.
// by_hand: the changes as "changes by hand".
std::string made_text(const Review& r, bool by_hand);

// The screen the review takes on a terminal of that size: the whole of it,
// within the largest screen; below 80 x 24, the run's 80 x 25, which the
// terminal shows as it shows the run.
Device::Size review_size(Device::Size terminal);

// Draws the review on the whole screen, which is r.width x r.height: the
// title bar, the rows (or the help), then the keys (or a prompt, a
// question, the work under way, a notice), the current line's number and
// reason, and Get with the bar and the changes by hand.
void draw_review(Console& con, const Review& r);

// The screen made the size review_size gives for the terminal, and the
// review laid out for it.
void fit_review_screen(Console& con, Review& r, ReviewSource& source);

// The review's long work shown and stopped through the device: after
// kShowAfterMs the keys row says how far it has come, and Esc stops it.
// Other keys typed meanwhile wait for the work to end.
class WorkOnScreen : public ReviewWork {
 public:
  static constexpr std::uint64_t kShowAfterMs = 300;

  explicit WorkOnScreen(Console& con) : con_(con) {}
  // The next key: one typed during the work, else from the device.
  int read_key();
  // A key's work begins now.
  void start();
  bool go_on(const Review& r) override;

 private:
  Console& con_;
  std::uint64_t started_ = 0;
  std::string shown_;
  std::deque<int> typed_;
};

// The keys row: what fits 80 columns, and more for a wider terminal.
extern const char* const kReviewKeys;
extern const char* const kReviewKeysWide;
// The help screen's rows.
inline constexpr std::size_t kReviewHelpRows = 19;
extern const std::array<const char*, kReviewHelpRows> kReviewHelp;

}  // namespace vmsel
