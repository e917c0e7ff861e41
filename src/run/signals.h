#pragma once

#include "common/scratch_files.h"

namespace vmsel {

// Keeps the modes of every terminal on standard input, output and error as
// they are now, so that every way out can give them back.
void save_tty_modes();
// Puts back the modes saved where they were changed; async-signal-safe.
void restore_tty_modes();

// On each handled signal not ignored at start: give the terminal and its
// modes back, remove the run's scratch files, then end by that signal's
// default action (the shell says 128 + its number), without a core dump.
// On a fault signal the same, then its default course, a core dump.
// SIGXFSZ is ignored, so a file-size limit is a write error.
void install_signal_handlers(ScratchFiles& scratch);

// Memory that cannot be had ends the run at once, as a signal would, with
// the stderr line for it (written without allocating) and status 1: the
// listing is as it was, no scratch file is left.
void install_out_of_memory_exit();

}  // namespace vmsel
