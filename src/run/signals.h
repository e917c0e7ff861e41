#pragma once

#include "common/scratch_files.h"

namespace vmsel {

// On SIGINT, SIGTERM or SIGHUP: give the terminal back, remove the run's
// scratch files and end with status 128 + the signal's number.
void install_signal_handlers(ScratchFiles& scratch);

}  // namespace vmsel
