#pragma once

namespace vmsel {

// Keeps the modes of every terminal on standard input, output and error as
// they are now, so that every way out can give them back.
void save_tty_modes();
// Puts back the modes saved where they were changed; async-signal-safe.
void restore_tty_modes();

// Memory that cannot be had ends the run at once, as a signal would, with
// the stderr line for it (written without allocating) and status 1: the
// listing is as it was, no scratch file is left.
void install_out_of_memory_exit();

}  // namespace vmsel
