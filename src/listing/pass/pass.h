#pragma once

#include "common/outcome.h"
#include "listing/pass/dos_marks.h"
#include "listing/files/run_files.h"
#include "listing/decide/tally.h"
#include "listing/pass/walk.h"
#include "rules/rules.h"

namespace vmsel {

// Reads the listing, classifies, marks and tallies each line, hands it to
// the sinks after the copy (the list window, ...), and copies it to "TEMP.$$$", which is flushed to
// disk meanwhile. A missing listing leaves status 0 and touches nothing; a
// file that is no listing (see not_listing) is refused. A byte-order mark
// before the first line is copied as it was. first, if given, is told of
// column 1 of each line before it is decided (see FirstColumn).
//
// The outcome is a failure, kListingMissing (the run's `status` 0: no
// listing, nothing done) or kDone; result, if given, takes what else a
// pass that went well found.
struct PassResult {
  CtrlZCut cut;  // a Ctrl-Z that ended the listing before the file's end
  std::uint64_t messages = 0;  // the lines that are not short
  std::uint64_t selected = 0;
};
Outcome listing_pass(RunFiles& rf, const Rules& rules, Sinks after_copy, Tally& tally, FirstColumn* first = nullptr,
                     PassResult* result = nullptr);
// The pass again, with other rules, over the listing the first pass opened
// and still holds, from its start: its copy, once flushed, is removed and
// "TEMP.$$$" made anew.
Outcome listing_pass_again(RunFiles& rf, const Rules& rules, Sinks after_copy, Tally& tally,
                           FirstColumn* first = nullptr, PassResult* result = nullptr);
// The same with one sink after the copy, the list window.
inline Outcome listing_pass(RunFiles& rf, const Rules& rules, LineSink& window, Tally& tally,
                            FirstColumn* first = nullptr, PassResult* result = nullptr) {
  LineSink* const one[] = {&window};
  return listing_pass(rf, rules, one, tally, first, result);
}

}  // namespace vmsel
