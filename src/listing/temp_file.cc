#include "listing/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vmsel {

namespace {

Outcome refused(int err, const char* why = nullptr) { return {Outcome::kTempRefused, err, why}; }

// A "TEMP.$$$" left by a run that has ended holds no lock; it is removed
// while this run holds the lock, so no other run takes it meanwhile.
Outcome clear_old_temp(RunFiles& rf) {
  const Leftover left = remove_if_left(rf.files, AT_FDCWD, kTempName, rf.read_as, false);
  switch (left.kind) {
    case Leftover::kRemoved:
    case Leftover::kAbsent: return {};
    case Leftover::kNotRegular:
    case Leftover::kNotOwn: return refused(EEXIST, "a file of that name is not a regular file");
    case Leftover::kListing: return refused(EEXIST, "it is the listing itself");
    case Leftover::kInUse: return refused(EWOULDBLOCK, "another run is using it");
    case Leftover::kChanged: return refused(EAGAIN, "it changed while it was looked at");
    case Leftover::kFailed: break;
  }
  return refused(left.err);
}

// The file is made unnamed and locked, then given its name, so no other run
// ever sees it unlocked. Where the file system has no unnamed files (or
// /proc is missing) it is made under its name and locked at once; another
// run may take it in the moment between, and then it is not this run's.
Outcome create_locked(RunFiles& rf) {
  FileOps& files = rf.files;
  OwnedFd fd(files, files.open(".", O_TMPFILE | O_RDWR, kOwnerOnly));
  if (fd.valid()) {
    if (files.lock(fd.get()) != 0 || files.fstat(fd.get(), &rf.temp_as) != 0) return refused(errno);
    if (files.link_fd(fd.get(), AT_FDCWD, kTempName) == 0) {
      rf.scratch.add(ScratchFiles::kTemp, kTempName, rf.temp_as.st_dev, rf.temp_as.st_ino);
      rf.temp.reset(fd.release());
      return {};
    }
    if (errno != ENOENT) return refused(errno);
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return refused(errno);
  }
  fd.reset(files.open(kTempName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, kOwnerOnly));
  if (!fd.valid()) return refused(errno);
  if (files.fstat(fd.get(), &rf.temp_as) != 0) {
    int err = errno;
    files.unlink(kTempName);  // made a moment ago, exclusively
    return refused(err);
  }
  rf.scratch.add(ScratchFiles::kTemp, kTempName, rf.temp_as.st_dev, rf.temp_as.st_ino);
  if (files.lock(fd.get()) != 0) {
    int err = errno;
    rf.scratch.forget(ScratchFiles::kTemp);
    return refused(err, "another run is using it");
  }
  rf.temp.reset(fd.release());
  return {};
}

}  // namespace

Leftover remove_if_left(FileOps& files, int dir, const char* name, const struct stat& read_as, bool own_only) {
  struct stat st, held;
  if (files.lstat_at(dir, name, &st) != 0)
    return errno == ENOENT ? Leftover{Leftover::kAbsent} : Leftover{Leftover::kFailed, errno};
  if (!S_ISREG(st.st_mode)) return {Leftover::kNotRegular};
  if (same_file(st, read_as)) return {Leftover::kListing};
  OwnedFd old(files, files.open_at(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!old.valid() || files.fstat(old.get(), &held) != 0) return {Leftover::kFailed, errno};
  if (!same_file(held, st)) return {Leftover::kChanged};
  if (own_only && held.st_uid != ::geteuid()) return {Leftover::kNotOwn};
  if (files.lock(old.get()) != 0)
    return errno == EWOULDBLOCK ? Leftover{Leftover::kInUse} : Leftover{Leftover::kFailed, errno};
  if (files.lstat_at(dir, name, &st) != 0 || !same_file(st, held)) return {Leftover::kChanged};
  if (files.unlink_at(dir, name) != 0) return {Leftover::kFailed, errno};
  return {Leftover::kRemoved};
}

// A run that makes its "TEMP.$$$" in the moment between the look and the
// making is seen on the next look.
Outcome make_temp(RunFiles& rf) {
  Outcome o;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (o = clear_old_temp(rf); o.failed()) return o;
    SignalBlock hold;
    if (o = create_locked(rf); !o.failed() || o.err != EEXIST) return o;
  }
  return o;
}

}  // namespace vmsel
