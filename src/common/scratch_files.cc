#include "common/scratch_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/signals.h"

namespace vmsel {

namespace {

void let_go_of_dir(ScratchFiles& s, std::size_t slot) {
  if (s.dirs[slot] != AT_FDCWD) ::close(s.dirs[slot]);
  s.dirs[slot] = AT_FDCWD;
}

// A signal handler may not go through the file layer (its default is a
// function-local static, and a test's may do anything), so it calls these.
struct HandlerCalls {
  int lstat_at(int dir, const char* name, struct stat* st) { return ::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW); }
  int unlink_at(int dir, const char* name) { return ::unlinkat(dir, name, 0); }
};

template <typename Calls>
bool remove_slot(ScratchFiles& s, std::size_t slot, Calls& calls) {
  if (!s.live[slot]) return true;
  s.live[slot] = 0;
  struct stat st;
  if (calls.lstat_at(s.dirs[slot], s.names[slot], &st) != 0) return errno == ENOENT;
  if (st.st_dev != s.dev[slot] || st.st_ino != s.ino[slot]) return true;  // not ours any more
  return calls.unlink_at(s.dirs[slot], s.names[slot]) == 0 || errno == ENOENT;
}

// Outside the handler the handled signals are held off while a slot is
// removed: one that came between the slot being forgotten and the file
// being unlinked would end the run with the file left.
bool remove_slot_held(ScratchFiles& s, std::size_t slot, FileOps& files) {
  SignalBlock hold;
  const bool removed = remove_slot(s, slot, files);
  const int err = errno;
  let_go_of_dir(s, slot);
  errno = err;
  return removed;
}

// Which file the slot's new file replaces: the rules file, or the listing.
void note_replaced(ScratchFiles& s, ScratchFiles::Slot slot) {
  if (slot == ScratchFiles::kNewRules)
    s.rules_replaced = 1;
  else
    s.listing_replaced = 1;
}

}  // namespace

ScratchFiles::~ScratchFiles() {
  for (std::size_t i = 0; i < kSlots; ++i) let_go_of_dir(*this, i);
}

bool ScratchFiles::add(FileOps& files, Slot slot, int dir, const char* name, const char* path, dev_t d, ino_t i) {
  const std::size_t name_len = std::strlen(name), path_len = std::strlen(path);
  if (name_len >= kPathMax || path_len >= kPathMax) {
    errno = ENAMETOOLONG;
    return false;
  }
  const int own = dir == AT_FDCWD ? AT_FDCWD : files.dup(dir);
  if (own == -1) return false;
  live[slot] = 0;
  let_go_of_dir(*this, slot);
  dirs[slot] = own;
  std::memcpy(names[slot], name, name_len + 1);
  std::memcpy(paths[slot], path, path_len + 1);
  dev[slot] = d;
  ino[slot] = i;
  live[slot] = 1;
  return true;
}

void ScratchFiles::now_names(Slot slot, dev_t d, ino_t i) {
  live[slot] = 0;
  dev[slot] = d;
  ino[slot] = i;
  live[slot] = 1;
  note_replaced(*this, slot);
}

void ScratchFiles::forget(Slot slot) {
  live[slot] = 0;
  let_go_of_dir(*this, slot);
}

void ScratchFiles::renamed_into_place(Slot slot) {
  forget(slot);
  note_replaced(*this, slot);
}

bool ScratchFiles::names_own(Slot slot, FileOps& files) const {
  struct stat st;
  return live[slot] && files.lstat_at(dirs[slot], names[slot], &st) == 0 && st.st_dev == dev[slot] &&
         st.st_ino == ino[slot];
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
