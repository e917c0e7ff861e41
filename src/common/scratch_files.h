#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>

#include "common/file_ops.h"
#include "common/signal_block.h"

namespace vmsel {

// The files a run has created and must not leave behind if it ends early:
// "TEMP.$$$" and the copy of the listing before it is renamed into place.
// Fixed storage, so a signal handler can remove them safely. Each is
// removed only while its name still refers to the file the run created.
struct ScratchFiles {
  static constexpr std::size_t kSlots = 2;
  static constexpr std::size_t kPathMax = 4096;
  enum Slot : std::size_t { kTemp = 0, kNewListing = 1 };

  char paths[kSlots][kPathMax] = {};
  dev_t dev[kSlots] = {};
  ino_t ino[kSlots] = {};
  volatile std::sig_atomic_t live[kSlots] = {};

  // Records path as naming the file with that device and inode; false when
  // the path does not fit (then the caller must not give the file a name).
  bool add(Slot slot, const char* path, dev_t d, ino_t i);
  void forget(Slot slot) { live[slot] = 0; }
  // The recorded name still refers to the recorded file.
  bool names_own(Slot slot, FileOps& files) const;
  // The files that could not be removed, each with the errno that said why.
  struct Left {
    struct Item {
      Slot slot;
      int err;
    };
    std::size_t count = 0;
    Item items[kSlots] = {};
  };
  // Removes every recorded file; the record of one left stays readable
  // (paths[slot]) until the slot is used again.
  Left remove_all(FileOps& files);
  // The same for a signal handler: async-signal-safe.
  void remove_all_in_handler();
};

}  // namespace vmsel
