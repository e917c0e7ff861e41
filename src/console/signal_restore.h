#pragma once

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vmsel {

// What a fatal signal's handler needs to give the terminal back, set up
// when full-screen mode starts so that the handler has no allocation,
// stdio or terminfo to do; and the standard error held back while the full
// screen is up, which a signal that ends the run still lets through.

// From now on a signal restores the terminal: writes `leave` (the bytes
// that end full-screen mode; what does not fit 256 bytes is left out),
// then puts back the terminal modes, if given.
void arm_signal_restore(std::string_view leave, const termios* modes);
// Full-screen mode is over: a signal has no terminal to restore.
void disarm_signal_restore();

// For a fatal signal's handler: if armed, leaves full-screen mode (normal
// screen, visible cursor, plain attributes, the terminal modes from
// before), then writes out the standard error held back meanwhile.
// Async-signal-safe.
void restore_terminal_after_signal();

// Holds bytes for standard error, up to 64 KiB in all (see keep_end).
void hold_stderr(std::string_view bytes);
bool stderr_held();
// Writes out and forgets what hold_stderr kept: 0, or the errno of the
// write that failed. Async-signal-safe.
int write_held_stderr();

// Appends bytes at buf + used, within cap bytes in all; returns the new
// length. What does not fit is cut from the middle, marked "...", so a
// line keeps its end (the reason and the line feed); with too little room
// for that, nothing is added.
std::size_t append_keeping_end(char* buf, std::size_t cap, std::size_t used, std::string_view bytes);

// A terminfo string without its padding ($<..>), which only tputs would
// understand.
std::string without_padding(std::string_view cap);

}  // namespace vmsel
