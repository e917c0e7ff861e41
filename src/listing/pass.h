#pragma once

#include "console/console.h"
#include "listing/outcome.h"
#include "listing/run_files.h"
#include "listing/tally.h"
#include "rules/rules.h"

namespace vmsel {

// Reads the listing, classifies, marks, shows and tallies each line, and
// copies it to "TEMP.$$$", which is flushed to disk meanwhile. A missing
// listing leaves status 0 and touches nothing.
Outcome listing_pass(Console& con, RunFiles& rf, const Rules& rules, Tally& tally);

}  // namespace vmsel
