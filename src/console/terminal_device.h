#pragma once

#include <memory>

#include "console/device.h"

namespace vmsel {

// The device for a run whose standard output is a terminal: shows the text
// screen full-screen (from the first drawing on) with its colours, blink
// and cursor, and gives the terminal back as it was at finish().
std::unique_ptr<Device> make_terminal_device();

// For a fatal signal's handler: if full-screen mode is on, leaves it (normal
// screen, visible cursor, plain attributes, the terminal modes from before),
// then writes out the standard error lines held back meanwhile.
// Async-signal-safe; does nothing when full-screen mode never started.
void restore_terminal_after_signal();

}  // namespace vmsel
