#include "common/scratch_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/signal_block.h"

namespace vmsel {

bool ScratchFiles::add(Slot slot, const char* path, dev_t d, ino_t i) {
  std::size_t n = std::strlen(path);
  if (n >= kPathMax) return false;
  live[slot] = 0;
  std::memcpy(paths[slot], path, n + 1);
  dev[slot] = d;
  ino[slot] = i;
  live[slot] = 1;
  return true;
}

namespace {

// A signal handler may not go through the file layer (its default is a
// function-local static, and a test's may do anything), so it calls these.
struct HandlerCalls {
  int lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
  int unlink(const char* path) { return ::unlink(path); }
};

template <typename Calls>
bool remove_slot(ScratchFiles& s, std::size_t slot, Calls& calls) {
  if (!s.live[slot]) return true;
  s.live[slot] = 0;
  struct stat st;
  if (calls.lstat(s.paths[slot], &st) != 0) return errno == ENOENT;
  if (st.st_dev != s.dev[slot] || st.st_ino != s.ino[slot]) return true;  // not ours any more
  return calls.unlink(s.paths[slot]) == 0 || errno == ENOENT;
}

// Outside the handler the handled signals are held off while a slot is
// removed: one that came between the slot being forgotten and the file
// being unlinked would end the run with the file left.
bool remove_slot_held(ScratchFiles& s, std::size_t slot, FileOps& files) {
  SignalBlock hold;
  return remove_slot(s, slot, files);
}

}  // namespace

bool ScratchFiles::names_own(Slot slot, FileOps& files) const {
  struct stat st;
  return live[slot] && files.lstat(paths[slot], &st) == 0 && st.st_dev == dev[slot] && st.st_ino == ino[slot];
}

ScratchFiles::Left ScratchFiles::remove_all(FileOps& files) {
  Left left;
  for (std::size_t i = 0; i < kSlots; ++i) {
    const bool had = live[i] != 0;
    if (!remove_slot_held(*this, i, files) && had) left.items[left.count++] = {static_cast<Slot>(i), errno != 0 ? errno : EIO};
  }
  return left;
}

void ScratchFiles::remove_all_in_handler() {
  int saved = errno;
  HandlerCalls calls;
  for (std::size_t i = 0; i < kSlots; ++i) remove_slot(*this, i, calls);
  errno = saved;
}

}  // namespace vmsel
