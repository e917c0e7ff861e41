#include "common/scratch_files.h"

#include <unistd.h>

#include <cstring>

namespace vmsel {

bool ScratchFiles::add(Slot slot, const char* path) {
  std::size_t n = std::strlen(path);
  if (n >= kPathMax) return false;
  live[slot] = 0;
  std::memcpy(paths[slot], path, n + 1);
  live[slot] = 1;
  return true;
}

void ScratchFiles::remove_all() {
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (live[i]) {
      ::unlink(paths[i]);
      live[i] = 0;
    }
  }
}

}  // namespace vmsel

namespace vmsel {

SignalBlock::SignalBlock() {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  sigprocmask(SIG_BLOCK, &block, &saved_);
}

SignalBlock::~SignalBlock() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace vmsel
