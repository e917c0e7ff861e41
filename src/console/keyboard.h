#pragma once

#include <cstddef>
#include <string_view>

namespace vmsel {

// Reads one key press from a terminal on fd without echo: one byte, or one
// whole escape sequence when it starts with ESC; whatever was typed after
// it is left for the shell. Returns -1 at once when fd is not a terminal,
// and at its end. After a stop and a continue the wait's modes are set
// again.
int read_key_raw(int fd);

// The bytes of one key's escape sequence come closer together than this.
constexpr int kSequenceGapMs = 30;
constexpr std::size_t kSequenceMax = 32;

// Whether the bytes read after an ESC make a whole escape sequence.
bool escape_sequence_done(std::string_view after_esc);

// Sleeps for ms milliseconds, however many signals come meanwhile.
void sleep_ms(unsigned ms);

}  // namespace vmsel
