#include "listing/files/temp_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/signals.h"
#include "listing/files/own_file.h"

namespace vmsel {

namespace {

// "it belongs to another user, NAME (uid N)", the name where there is one.
std::string owned_by(uid_t uid) {
  std::string text = "it belongs to another user, ";
  struct passwd entry, *found = nullptr;
  char buf[1024];
  if (::getpwuid_r(uid, &entry, buf, sizeof buf, &found) == 0 && found != nullptr)
    return text + found->pw_name + " (uid " + std::to_string(uid) + ")";
  return text + "uid " + std::to_string(uid);
}

Outcome flush(FileOps& files, int fd) { return files.fsync(fd) == 0 ? Outcome{} : unwritable(errno); }

}  // namespace

Outcome remove_if_left(FileOps& files, int dir, const char* name, const struct stat& read_as, bool own_only,
                       Outcome::Kind fails_as) {
  struct stat st, held;
  if (files.lstat_at(dir, name, &st) != 0) return errno == ENOENT ? Outcome{} : failure(fails_as, errno);
  if (!S_ISREG(st.st_mode)) return failure(fails_as, EEXIST, "a file of that name is not a regular file");
  if (same_file(st, read_as)) return failure(fails_as, EEXIST, "it is the listing itself");
  const Outcome changed = failure(fails_as, EAGAIN, "it changed while it was looked at");
  OwnedFd old(files, files.open_at(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!old.valid() || files.fstat(old.get(), &held) != 0) return failure(fails_as, errno);
  if (!same_file(held, st)) return changed;
  if (own_only && held.st_uid != ::geteuid()) {
    Outcome o = failure(fails_as, EEXIST);
    o.why_text = owned_by(held.st_uid);
    return o;
  }
  if (files.lock(old.get()) != 0)
    return failure(fails_as, errno, errno == EWOULDBLOCK ? "another run is using it" : nullptr);
  if (files.lstat_at(dir, name, &st) != 0 || !same_file(st, held)) return changed;
  if (files.unlink_at(dir, name) != 0) return failure(fails_as, errno);
  return {};
}

// A run that makes its "TEMP.$$$" in the moment between the look and the
// making is seen on the next look.
Outcome make_temp(TempFile& t, const struct stat& read_as) {
  const Place here{AT_FDCWD, "", kTempName, ScratchFiles::kTemp};
  Outcome o;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A "TEMP.$$$" left by a run that has ended holds no lock; it is
    // removed while this run holds the lock, so no other run takes it
    // meanwhile.
    o = remove_if_left(t.files, AT_FDCWD, kTempName, read_as, true, Outcome::kTempRefused);
    if (o.failed()) return o;
    OwnFile f(t.files);
    if (o = make_own_file(t.files, t.scratch, here, O_RDWR, true, f, Outcome::kTempRefused); o.failed()) {
      if (o.err == EEXIST) continue;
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
    t.flushed = std::async(std::launch::async, [&files = t.files, fd = t.fd.get()] { return flush(files, fd); });
  } catch (const std::system_error&) {
    std::promise<Outcome> done;
    done.set_value(flush(t.files, t.fd.get()));
    t.flushed = done.get_future();
  }
}

}  // namespace vmsel
