#include "listing/temp_file.h"

#include <fcntl.h>

#include <cerrno>

namespace vmsel {

namespace {

Outcome refused(int err, const char* why = nullptr) { return {Outcome::kTempRefused, err, why}; }

// A "TEMP.$$$" left by a run that has ended holds no lock; it is removed
// while this run holds the lock, so no other run takes it meanwhile.
Outcome clear_old_temp(RunFiles& rf) {
  FileOps& files = rf.files;
  struct stat st;
  if (files.lstat(kTempName, &st) != 0) return errno == ENOENT ? Outcome{} : refused(errno);
  if (!S_ISREG(st.st_mode)) return refused(EEXIST, "a file of that name is not a regular file");
  if (same_file(st, rf.read_as)) return refused(EEXIST, "it is the listing itself");
  OwnedFd old(files, files.open(kTempName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat held;
  if (!old.valid() || files.fstat(old.get(), &held) != 0) return refused(errno);
  if (!same_file(held, st)) return refused(EAGAIN, "it changed while it was looked at");
  if (files.lock(old.get()) != 0)
    return errno == EWOULDBLOCK ? refused(errno, "another run is using it") : refused(errno);
  if (files.lstat(kTempName, &st) != 0 || !same_file(st, held)) return refused(EAGAIN, "it changed while it was looked at");
  if (files.unlink(kTempName) != 0) return refused(errno);
  return {};
}

// The copy is the user's alone until it replaces the listing: a descriptor
// opened on it meanwhile would reach into the new listing, whatever mode
// and directory that has.
constexpr mode_t kTempMode = 0600;

// The file is made unnamed and locked, then given its name, so no other run
// ever sees it unlocked. Where the file system has no unnamed files (or
// /proc is missing) it is made under its name and locked at once; another
// run may take it in the moment between, and then it is not this run's.
Outcome create_locked(RunFiles& rf) {
  FileOps& files = rf.files;
  OwnedFd fd(files, files.open(".", O_TMPFILE | O_RDWR, kTempMode));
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
  fd.reset(files.open(kTempName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, kTempMode));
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
