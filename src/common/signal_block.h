#pragma once

#include <csignal>

namespace vmsel {

// The signals from outside that end a run with the terminal given back and
// the scratch files removed: every one whose default is to end the
// process, the real-time ones included (see for_each_handled_signal); those
// ignored at start stay ignored.
inline constexpr int kHandledSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGALRM, SIGUSR1,
                                          SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

// The signals a fault raises (and `kill -ABRT` and the like send): the
// terminal is given back and the scratch files removed too, then the
// signal takes its default course, a core dump. Left alone where another
// handler (a sanitizer's) is in place.
inline constexpr int kFaultSignals[] = {SIGABRT, SIGTRAP, SIGSYS, SIGBUS, SIGSEGV, SIGFPE, SIGILL};

// Calls f with each handled signal: kHandledSignals, then the real-time
// signals, whose numbers are known only at run time.
template <typename F>
void for_each_handled_signal(F f) {
  for (int sig : kHandledSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

// Holds off the handled signals for its lifetime, so a file is never
// created without being recorded in ScratchFiles (or the reverse).
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace vmsel
