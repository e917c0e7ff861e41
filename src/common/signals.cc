#include "common/signals.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "common/scratch_files.h"

namespace vmsel {

namespace {

// A signal handler can reach the run's state only through globals; they
// are set once, by handle_signals, before anything is created.
ScratchFiles* g_scratch = nullptr;
SignalCleanup g_cleanup;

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
  clean_up_as_a_signal_would();
  die_by(sig);
}

// The signal stays blocked until the handler returns; then it comes again
// (a fault again, as the instruction runs again) and takes its default
// course.
extern "C" void on_fault(int sig) {
  clean_up_as_a_signal_would();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

extern "C" void on_continue(int) {}

}  // namespace

void clean_up_as_a_signal_would() {
  if (g_cleanup.give_back_terminal != nullptr) g_cleanup.give_back_terminal();
  if (g_cleanup.give_back_tty_modes != nullptr) g_cleanup.give_back_tty_modes();
  if (g_scratch != nullptr) g_scratch->remove_all_in_handler();
}

void handle_signals(ScratchFiles& scratch, const SignalCleanup& cleanup) {
  g_scratch = &scratch;
  g_cleanup = cleanup;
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

SignalBlock::SignalBlock() {
  sigset_t block;
  sigemptyset(&block);
  for_each_handled_signal([&](int sig) { sigaddset(&block, sig); });
  pthread_sigmask(SIG_BLOCK, &block, &saved_);
}

SignalBlock::~SignalBlock() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

ContinueWakes::ContinueWakes() {
  sigset_t only_cont;
  sigemptyset(&only_cont);
  sigaddset(&only_cont, SIGCONT);
  pthread_sigmask(SIG_BLOCK, &only_cont, &before_);
  struct sigaction cont {};
  cont.sa_handler = on_continue;
  sigemptyset(&cont.sa_mask);
  sigaction(SIGCONT, &cont, &old_);
  waiting_ = before_;
  sigdelset(&waiting_, SIGCONT);
}

ContinueWakes::~ContinueWakes() {
  sigaction(SIGCONT, &old_, nullptr);
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace vmsel
