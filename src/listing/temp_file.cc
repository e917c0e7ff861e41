/*
 * Claims "TEMP.$$$" for one run and flushes it to disk on another thread. make_temp has a leftover
 * cleared through remove_if_left before make_own_file creates the new file, and fills the TempFile
 * only once that has succeeded. Since the name can pass to another file between two steps,
 * remove_if_left compares file identities as well as taking the lock.
 */
#include "listing/temp_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/signals.h"
#include "listing/own_file.h"

namespace vmsel {

namespace {

Outcome refused(int err, const char* why = nullptr) { return {Outcome::kTempRefused, err, why}; }

// "it belongs to another user, NAME (uid N)", the name where there is one.
std::string owned_by(uid_t uid) {
  std::string text = "it belongs to another user, ";
  struct passwd entry, *found = nullptr;
  char buf[1024];
  // getpwuid_r returns 0 with found null for a uid that has no entry, so both are tested.
  if (::getpwuid_r(uid, &entry, buf, sizeof buf, &found) == 0 && found != nullptr)
    return text + found->pw_name + " (uid " + std::to_string(uid) + ")";
  return text + "uid " + std::to_string(uid);
}

// A "TEMP.$$$" left by a run that has ended holds no lock; it is removed
// while this run holds the lock, so no other run takes it meanwhile.
Outcome clear_old_temp(TempFile& t, const struct stat& read_as) {
  const Leftover left = remove_if_left(t.files, AT_FDCWD, kTempName, read_as, true);
  switch (left.kind) {
    case Leftover::kRemoved:
    case Leftover::kAbsent: return {};
    case Leftover::kNotRegular: return refused(EEXIST, "a file of that name is not a regular file");
    case Leftover::kNotOwn: {
      Outcome o = refused(EEXIST);
      // This text is built at run time, and refused takes only a pointer, which would outlast the
      // temporary string.
      o.why_text = owned_by(left.owner);
      return o;
    }
    case Leftover::kListing: return refused(EEXIST, "it is the listing itself");
    case Leftover::kInUse: return refused(EWOULDBLOCK, "another run is using it");
    case Leftover::kChanged: return refused(EAGAIN, "it changed while it was looked at");
    case Leftover::kFailed: break;
  }
  return refused(left.err);
}

// errno belongs to the thread that made the call, so it is turned into the result here.
int flush(FileOps& files, int fd) { return files.fsync(fd) == 0 ? 0 : errno; }

}  // namespace

Leftover remove_if_left(FileOps& files, int dir, const char* name, const struct stat& read_as, bool own_only) {
  struct stat st, held;
  if (files.lstat_at(dir, name, &st) != 0)
    return errno == ENOENT ? Leftover{Leftover::kAbsent} : Leftover{Leftover::kFailed, errno};
  if (!S_ISREG(st.st_mode)) return {Leftover::kNotRegular};
  if (same_file(st, read_as)) return {Leftover::kListing};
  // The name may have changed since lstat_at: O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a
  // FIFO from stalling the open.
  OwnedFd old(files, files.open_at(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!old.valid() || files.fstat(old.get(), &held) != 0) return {Leftover::kFailed, errno};
  if (!same_file(held, st)) return {Leftover::kChanged};
  if (own_only && held.st_uid != ::geteuid()) return {Leftover::kNotOwn, 0, held.st_uid};
  if (files.lock(old.get()) != 0)
    return errno == EWOULDBLOCK ? Leftover{Leftover::kInUse} : Leftover{Leftover::kFailed, errno};
  // Another run may have replaced the file before the lock was got; unlinking by name would then
  // remove that run's new file.
  if (files.lstat_at(dir, name, &st) != 0 || !same_file(st, held)) return {Leftover::kChanged};
  if (files.unlink_at(dir, name) != 0) return {Leftover::kFailed, errno};
  return {Leftover::kRemoved};
}

// A run that makes its "TEMP.$$$" in the moment between the look and the
// making is seen on the next look.
Outcome make_temp(TempFile& t, const struct stat& read_as) {
  const Place here{AT_FDCWD, "", kTempName, ScratchFiles::kTemp};
  Outcome o;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (o = clear_old_temp(t, read_as); o.failed()) return o;
    OwnFile f(t.files);
    if (Refusal r = make_own_file(t.files, t.scratch, here, O_RDWR, true, f)) {
      o = refused(r.err, r.why);
      // Only a name taken again since the clearing is worth another look; after the third time
      // that refusal is returned.
      if (r.err == EEXIST) continue;
      return o;
    }
    t.made_as = f.made_as;
    t.fd.reset(f.fd.release());
    return {};
  }
  return o;
}

void flush_in_background(TempFile& t) {
  SignalBlock hold;
  try {
    // The thread uses the descriptor by number, so t.fd must stay open until flushed has been
    // waited for.
    t.flushed = std::async(std::launch::async, [&files = t.files, fd = t.fd.get()] { return flush(files, fd); });
  } catch (const std::system_error&) {
    // With no thread to be had, the flush runs here and its result goes into a future that is
    // ready at once.
    std::promise<int> done;
    done.set_value(flush(t.files, t.fd.get()));
    t.flushed = done.get_future();
  }
}

}  // namespace vmsel
