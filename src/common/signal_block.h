#pragma once

#include <csignal>

namespace vmsel {

// The signals that end a run with the terminal given back and the scratch
// files removed; those ignored at start stay ignored.
inline constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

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
