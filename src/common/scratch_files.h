#pragma once

#include <csignal>
#include <cstddef>

namespace vmsel {

// The files a run has created and must not leave behind if it is stopped
// by a signal: "TEMP.$$$" and the new listing before it is renamed into
// place. Fixed storage, so a signal handler can remove them safely.
struct ScratchFiles {
  static constexpr std::size_t kSlots = 2;
  static constexpr std::size_t kPathMax = 4096;
  enum Slot : std::size_t { kTemp = 0, kNewListing = 1 };

  char paths[kSlots][kPathMax] = {};
  volatile std::sig_atomic_t live[kSlots] = {};

  // Records path; false when it does not fit (then the caller must not
  // create the file).
  bool add(Slot slot, const char* path);
  void forget(Slot slot) { live[slot] = 0; }
  // Unlinks every recorded file; async-signal-safe.
  void remove_all();
};

}  // namespace vmsel

namespace vmsel {

// Holds off SIGINT, SIGTERM and SIGHUP for its lifetime, so a file is
// never created without being recorded in ScratchFiles (or the reverse).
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
