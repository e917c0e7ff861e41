#pragma once

#include "common/outcome.h"
#include "listing/files/run_files.h"

namespace vmsel {

// Puts the marked copy in the listing's place, once it is on disk: only
// the file that was read, and only while it is as it was read. Otherwise
// nothing is replaced. The scratch files go with a replacement done; one
// that cannot be removed is kScratchLeft.
Outcome replace_listing(RunFiles& rf);

}  // namespace vmsel
