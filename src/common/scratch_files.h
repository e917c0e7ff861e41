#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <csignal>
#include <cstddef>

#include "common/file_ops.h"

namespace vmsel {

// The files a run has created and must not leave behind if it ends early:
// "TEMP.$$$", the copy of the listing before it is renamed into place, and
// the new rules file before it is; after each exchange of names, the old
// file under the new one's name.
// Fixed storage, so a signal handler can remove them safely. Each is
// removed only while its name still refers to the file the run created.
// A file is recorded by its name in a directory the record holds open, so
// a directory of any depth, or moved meanwhile, makes no difference.
struct ScratchFiles {
  static constexpr std::size_t kSlots = 3;
  static constexpr std::size_t kPathMax = 4096;
  enum Slot : std::size_t { kTemp = 0, kNewListing = 1, kNewRules = 2 };

  char paths[kSlots][kPathMax] = {};  // as messages name it
  char names[kSlots][kPathMax] = {};  // in dirs[slot]
  int dirs[kSlots] = {AT_FDCWD, AT_FDCWD, AT_FDCWD};  // a descriptor of the record's own, or AT_FDCWD
  dev_t dev[kSlots] = {};
  ino_t ino[kSlots] = {};
  volatile std::sig_atomic_t live[kSlots] = {};
  // 1 once the listing's name holds the run's copy, and once the rules
  // file's holds the new rules (kNewRules), set with the handled signals
  // held: what a signal that ends the run says of the two.
  volatile std::sig_atomic_t listing_replaced = 0;
  volatile std::sig_atomic_t rules_replaced = 0;

  ScratchFiles() = default;
  ~ScratchFiles();
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;

  // Records `name` in the directory open on dir (AT_FDCWD: the current
  // one) as naming the file with that device and inode, and `path` as its
  // name for messages; false, with errno, when either does not fit or the
  // directory cannot be held (no descriptor is left for it): then the slot
  // stays as it was, and the caller must not give the file a name, or must
  // take away the one it gave.
  bool add(FileOps& files, Slot slot, int dir, const char* name, const char* path, dev_t d, ino_t i);
  // The recorded name now names the file with that device and inode (the
  // names were exchanged with the file it replaces, which now holds the
  // run's new file): nothing can fail here.
  void now_names(Slot slot, dev_t d, ino_t i);
  void forget(Slot slot);
  // The file recorded in slot was renamed over the file it replaces: there
  // is nothing left to remove, and that file is replaced.
  void renamed_into_place(Slot slot);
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
