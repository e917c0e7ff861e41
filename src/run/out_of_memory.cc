#include "run/out_of_memory.h"

#include <unistd.h>

#include <new>

#include "common/signals.h"
#include "run/messages.h"

namespace vmsel {

namespace {

// Called by operator new instead of throwing: throwing may itself need
// memory, and the unwinding would draw and write on the way out.
void on_out_of_memory() {
  clean_up_as_a_signal_would();
  ssize_t n = write(STDERR_FILENO, kOutOfMemoryLine.data(), kOutOfMemoryLine.size());
  (void)n;
  _exit(1);
}

}  // namespace

void install_out_of_memory_exit() { std::set_new_handler(on_out_of_memory); }

}  // namespace vmsel
