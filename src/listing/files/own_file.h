#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "common/file_ops.h"
#include "common/scratch_files.h"
#include "common/outcome.h"

namespace vmsel {

// The marked copy is the user's alone until it replaces the listing: a
// descriptor opened on it meanwhile would reach into the new listing,
// whatever mode and directory that has.
inline constexpr mode_t kOwnerOnly = 0600;

// The directory of a path with its links resolved: "/" for a file in the
// root, empty for a name alone (the current directory).
inline std::string dir_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a new file of the run's own gets its name, and where it is
// recorded so that an early end removes it.
struct Place {
  int dir;               // the directory open on it, or AT_FDCWD
  std::string dir_path;  // its path, for the record; empty for the current one
  const char* name;      // the one name to take, or nullptr: a short name of the run's own
  ScratchFiles::Slot slot;
};

// A file of the run's own as the run last left it, as fstat of the
// descriptor held tells it: its size and the times of its last change of
// content and of status. Noted after each of the run's own changes to it
// and looked at before the next, and just before it replaces the listing,
// so whatever else wrote to it meanwhile, even with its time put back (the
// status time cannot be), is seen.
struct AsMade {
  off_t size = 0;
  struct timespec mtime {}, ctime{};
};

// Notes the file open on fd as the run has made it; unwritable(errno)
// when it cannot be looked at.
Outcome note_as_made(FileOps& files, int fd, AsMade& made);

// kDone while the file open on fd is as noted; kCopyChanged, naming path,
// when it is not.
Outcome still_as_made(FileOps& files, int fd, const AsMade& made, const std::string& path);

// After a change of the run's own to the file's status alone (its mode,
// owner or names): its new status time noted, where its size and
// modification time are still as noted, so no write of another in the
// moment of the change is taken in with it; kCopyChanged, naming path,
// where they are not.
Outcome note_status_change(FileOps& files, int fd, AsMade& made, const std::string& path);

// One change of the run's own to the status of the file open on fd
// (change() returns false with errno), between a look that it is still as
// noted and a new note.
template <typename Change>
Outcome own_change(FileOps& files, int fd, AsMade& made, const std::string& path, Change change) {
  if (Outcome o = still_as_made(files, fd, made, path); o.failed()) return o;
  if (!change()) return unwritable(errno);
  return note_status_change(files, fd, made, path);
}

// A new file of the run's own, locked from the first.
struct OwnFile {
  explicit OwnFile(FileOps& f) : fd(f) {}
  OwnedFd fd;
  struct stat made_as {};
  AsMade as_made;
  std::string name;  // its name in the place's directory; empty while it has none
  std::string path;  // the name as recorded
};

// Makes the file in the place's directory, open for `access` (O_RDWR or
// O_WRONLY) with the owner-only mode. Where the file system has unnamed
// files, and the run can name them, it is made unnamed and locked, so no
// other run ever sees it unlocked and a crash leaves nothing; with
// name_now it is then named at once, otherwise name_own_file names it
// later. Elsewhere it is made under its name with O_EXCL, recorded at
// once, and locked: another run may take it in the moment between, and
// then it is not this run's. A failure is of the kind fails_as, with the
// errno (EEXIST: the one name is taken) or a reason.
Outcome make_own_file(FileOps& files, ScratchFiles& scratch, const Place& place, int access, bool name_now,
                      OwnFile& f, Outcome::Kind fails_as);

// Gives an unnamed file its name and records it; nothing for one named
// already. A failure is of the kind fails_as.
Outcome name_own_file(FileOps& files, ScratchFiles& scratch, const Place& place, OwnFile& f, Outcome::Kind fails_as);

// The process id in a short name ".VMSEL41b-PID-N", or 0 for any other
// name.
pid_t short_name_owner(std::string_view name);

// The short name beside the listing, whatever the listing's own name.
std::string short_name(int attempt);

// The name as recorded: the directory's path and the name.
std::string record_path(const Place& place, const std::string& name);

// Tries the run's short names in the place's directory until make(name)
// succeeds or fails for a reason other than a name already taken; errno
// tells which. Sets f's name and path to the name tried last.
template <typename Make>
bool claim_short_name(const Place& place, OwnFile& f, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    f.name = short_name(attempt);
    f.path = record_path(place, f.name);
    if (f.path.size() >= ScratchFiles::kPathMax) {
      errno = ENAMETOOLONG;
      return false;
    }
    if (make(f.name.c_str())) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace vmsel
