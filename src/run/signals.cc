#include "run/signals.h"

#include <unistd.h>

#include <csignal>

#include "console/terminal_device.h"

namespace vmsel {

namespace {

// A signal handler can reach the run's state only through a global; it is
// set once, by main, before anything is created.
ScratchFiles* g_scratch = nullptr;

extern "C" void on_signal(int sig) {
  restore_terminal_after_signal();
  if (g_scratch != nullptr) g_scratch->remove_all();
  _exit(128 + sig);
}

}  // namespace

void install_signal_handlers(ScratchFiles& scratch) {
  g_scratch = &scratch;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigfillset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace vmsel
