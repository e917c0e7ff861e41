#pragma once

namespace vmsel {

// Keys that send no byte of their own, as Device::read_key gives them,
// beside the bytes 0-255 of the others.
enum Key : int {
  kKeyUp = 0x100,
  kKeyDown,
  kKeyPageUp,
  kKeyPageDown,
  kKeyHome,
  kKeyEnd,
  kKeyOther,  // any other key that sends a sequence
  kKeyLeft,
  kKeyRight,
  kKeyF1,
  kKeyResize,  // not a key: the terminal changed its size (see Device::terminal_size)
  kKeyNone,    // not a key: none is waiting (Device::poll_key)
};

}  // namespace vmsel
