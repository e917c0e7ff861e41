#pragma once

#include <memory>

#include "console/device.h"

namespace vmsel {

// The device for a run whose standard output is a terminal: shows the text
// screen full-screen (from the first drawing on) with its colours, blink
// and cursor, and gives the terminal back as it was at finish().
std::unique_ptr<Device> make_terminal_device();

}  // namespace vmsel
