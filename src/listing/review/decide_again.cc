/*
 * Decides the lines of the listing anew by running the pass's own loop, walk_listing, over the
 * descriptor that is already open, with no copy among its sinks. The caller's Decisions takes each
 * verdict first, then the progress is told, and last, where a second classifier is given, the
 * lines held by an old mark are counted. The listing is compared with what the pass read both
 * before and after the walk, so decisions drawn from one that altered meanwhile come back with a
 * failure.
 */
#include "listing/review/decide_again.h"

#include <optional>
#include <string>
#include <vector>

#include "common/dos_text.h"
#include "listing/pass/line_reader.h"
#include "listing/pass/walk.h"
#include "listing/review/review_copy.h"

namespace vmsel {

namespace {

// Tells the progress every so many lines, and stops the walk when it says
// so.
class Progress : public LineSink {
 public:
  // A listing of 200,000 lines is told of at 65,536, 131,072 and 196,608; one shorter than 65,536
  // lines is not told of at all, and so cannot be stopped.
  static constexpr std::uint64_t kEvery = 1 << 16;

  Progress(const AgainProgress& progress, std::uint64_t total, AgainCounts& counts)
      : progress_(progress), total_(total), counts_(counts) {}

  bool wants_lines() const override { return static_cast<bool>(progress_); }
  bool on_line(LineView& line, const Verdict&, std::uint32_t) override {
    if (line.number % kEvery != 0 || progress_(line.number, total_)) return true;
    counts_.stopped = true;
    return false;
  }

 private:
  const AgainProgress& progress_;
  std::uint64_t total_;
  AgainCounts& counts_;
};

// The lines selected for their earlier mark alone that a rule would have
// excluded: decided again by it with the mark taken as a blank.
class MarkedFound : public LineSink {
 public:
  MarkedFound(const Classifier& alone, AgainCounts& counts) : alone_(alone), counts_(counts) {}

  bool on_line(LineView& line, const Verdict& v, std::uint32_t) override {
    if (v.reason != Reason::kMarked || line.text.empty()) return true;
    text_.assign(line.text);
    // Done in a copy, because line.text is the reader's own and keeps its mark; an empty text was
    // passed over above, so there is a byte to set.
    text_[0] = ' ';
    if (alone_.verdict(text_).category == kExcluded) ++counts_.marked_found;
    return true;
  }

 private:
  const Classifier& alone_;
  AgainCounts& counts_;
  std::string text_;
};

}  // namespace

Outcome decide_again(const ListingFile& listing, bool fresh, const Classifier& classifier,
                     const Classifier* last_alone, std::uint64_t lines, const AgainProgress& progress,
                     Decisions& out, AgainCounts& counts) {
  const Outcome changed = failure(Outcome::kListingUnreadable, 0, "the listing was changed during the review");
  counts = {};
  if (held_as_read(listing).failed()) return changed;
  DosReader reader(listing.files, listing.fd.get());
  if (!reader.seek(0)) return failure(Outcome::kListingUnreadable, reader.error());
  FreshMarks fresh_marks;
  LineReader read(reader, fresh ? &fresh_marks : nullptr);
  Progress told(progress, lines, counts);
  std::vector<LineSink*> sinks{&out, &told};
  std::optional<MarkedFound> marked;
  if (last_alone != nullptr) sinks.push_back(&marked.emplace(*last_alone, counts));
  Tally tally;
  LineCounts walked;
  walk_listing(read, classifier, Decide::kCategory, sinks, tally, walked);
  // A failed read also ends the walk early, so it is looked at before the line count, which would
  // put it down to a changed listing.
  if (read.failed()) return failure(Outcome::kListingUnreadable, reader.error());
  counts.lines = walked.lines;
  // A stopped walk has counted fewer lines than the listing has, and must leave before the count
  // is compared.
  if (counts.stopped) return {};
  if (walked.lines != lines || held_as_read(listing).failed()) return changed;
  return {};
}

}  // namespace vmsel
