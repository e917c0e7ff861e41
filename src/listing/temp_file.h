#pragma once

#include "listing/outcome.h"
#include "listing/run_files.h"

namespace vmsel {

// Makes "TEMP.$$$" in the current directory a new file of the run's own,
// locked for the run's life, into rf.temp. An existing "TEMP.$$$" is
// replaced only when it is a regular file that is not the listing and that
// no live run holds locked; anything else of that name is left alone.
Outcome make_temp(RunFiles& rf);

}  // namespace vmsel
