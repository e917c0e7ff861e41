#pragma once

namespace vmsel {

// Keeps the modes of every terminal on standard input, output and error as
// they are now, so that every way out can give them back.
void save_tty_modes();
// Puts back the modes saved where they were changed; async-signal-safe.
void restore_tty_modes();

}  // namespace vmsel
