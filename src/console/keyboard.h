#pragma once

namespace vmsel {

// Reads one key press from a terminal on fd without echo; the rest of an
// escape sequence (or any bytes that came with the key) is read with it, so
// a key counts once. Returns -1 at once when fd is not a terminal, and at
// its end.
int read_key_raw(int fd);

// Sleeps for ms milliseconds, resuming after signals.
void sleep_ms(unsigned ms);

}  // namespace vmsel
