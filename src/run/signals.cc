#include "run/signals.h"

#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <new>

#include "console/signal_restore.h"
#include "run/messages.h"

namespace vmsel {

namespace {

// A signal handler can reach the run's state only through globals; they
// are set once, by main, before anything is created.
ScratchFiles* g_scratch = nullptr;

struct SavedModes {
  bool have = false;
  termios modes{};
};
SavedModes g_modes[3];

// Async-signal-safe and without allocation: the terminal and its modes
// given back, the scratch files removed.
void give_back_and_remove_scratch() {
  restore_terminal_after_signal();
  restore_tty_modes();
  if (g_scratch != nullptr) g_scratch->remove_all_in_handler();
}

// Ends the run by the signal itself, so that the shell that started it sees
// a child killed by it (and stops a loop on Ctrl-C) where an exit with
// 128 + n would count as the signal handled. A core dump of a run that has
// cleaned up would show only this, and be a file left behind.
void die_by(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  const struct rlimit no_core {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  raise(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + sig);
}

extern "C" void on_signal(int sig) {
  give_back_and_remove_scratch();
  die_by(sig);
}

// The signal stays blocked until the handler returns; then it comes again
// (a fault again, as the instruction runs again) and takes its default
// course.
extern "C" void on_fault(int sig) {
  give_back_and_remove_scratch();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

// Called by operator new instead of throwing: throwing may itself need
// memory, and the unwinding would draw and write on the way out.
void on_out_of_memory() {
  give_back_and_remove_scratch();
  ssize_t n = write(STDERR_FILENO, kOutOfMemoryLine.data(), kOutOfMemoryLine.size());
  (void)n;
  _exit(1);
}

}  // namespace

void install_out_of_memory_exit() { std::set_new_handler(on_out_of_memory); }

void save_tty_modes() {
  for (int fd = 0; fd < 3; ++fd) g_modes[fd].have = isatty(fd) != 0 && tcgetattr(fd, &g_modes[fd].modes) == 0;
}

// Only modes the run changed are set, so a terminal another program has set
// meanwhile is left as it is.
void restore_tty_modes() {
  for (int fd = 0; fd < 3; ++fd) {
    if (!g_modes[fd].have) continue;
    termios now{};
    if (tcgetattr(fd, &now) == 0 && std::memcmp(&now, &g_modes[fd].modes, sizeof now) == 0) continue;
    tcsetattr(fd, TCSANOW, &g_modes[fd].modes);
  }
}

void install_signal_handlers(ScratchFiles& scratch) {
  g_scratch = &scratch;
  // Past a file-size limit a write then fails with EFBIG, as on a full
  // disk, instead of ending the run with its scratch files in place.
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigfillset(&sa.sa_mask);
  for_each_handled_signal([&](int sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;  // as nohup wants
    sigaction(sig, &sa, nullptr);
  });
  struct sigaction fault = sa;
  fault.sa_handler = on_fault;
  for (int sig : kFaultSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL)
      sigaction(sig, &fault, nullptr);
  }
}

}  // namespace vmsel
