#pragma once

#include <csignal>

namespace vmsel {

// The signals that end a run with the terminal given back and the scratch
// files removed: every one whose default is to end the process and that
// comes from outside it (a fault in the program itself, such as SIGSEGV,
// is left to its default); those ignored at start stay ignored.
inline constexpr int kHandledSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                                          SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};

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
