/*
 * Blocks the handled signals while the object lives, then restores the mask found before, so holds
 * can nest.
 */
#include "common/signal_block.h"

namespace vmsel {

SignalBlock::SignalBlock() {
  sigset_t block;
  sigemptyset(&block);
  for_each_handled_signal([&](int sig) { sigaddset(&block, sig); });
  sigprocmask(SIG_BLOCK, &block, &saved_);
}

SignalBlock::~SignalBlock() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace vmsel
