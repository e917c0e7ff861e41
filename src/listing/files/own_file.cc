/*
 * Creates the run's new files so that an early end can still clean them up, and tells whether
 * anything else has touched them since. make_own_file tries an unnamed file first and falls back
 * to make_named; name_own_file gives the unnamed one its name later and does nothing after the
 * fallback. Both ways take the name through claim and then record device and inode in the
 * ScratchFiles. The AsMade functions compare or refresh a noted size and pair of times, so a note
 * must exist before either check.
 */
#include "listing/files/own_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/signals.h"

namespace vmsel {

namespace {

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

Outcome changed(const std::string& path) {
  Outcome o{Outcome::kCopyChanged};
  o.name = path;
  return o;
}

// short_name writes this and short_name_owner looks for it, so the two must change together.
constexpr std::string_view kShortPrefix = ".VMSEL41b-";

// Under the one name or the first short name free, as make takes it.
template <typename Make>
bool claim(const Place& place, OwnFile& f, Make make) {
  // On false, errno is still the one make left, and the callers report it.
  if (place.name == nullptr) return claim_short_name(place, f, make);
  f.name = place.name;
  f.path = record_path(place, f.name);
  return make(place.name);
}

bool record(FileOps& files, ScratchFiles& scratch, const Place& place, const OwnFile& f) {
  return scratch.add(files, place.slot, place.dir, f.name.c_str(), f.path.c_str(), f.made_as.st_dev, f.made_as.st_ino);
}

// The file system has no unnamed files (or /proc is missing, and the run
// could not name one): the file is made under its name at once.
Outcome make_named(FileOps& files, ScratchFiles& scratch, const Place& place, int access, OwnFile& f,
                   Outcome::Kind fails_as) {
  SignalBlock hold;  // recorded as soon as it exists
  auto create = [&](const char* n) {
    // O_EXCL gives EEXIST for a name already there, which sends claim_short_name on to its next
    // number.
    f.fd.reset(files.open_at(place.dir, n, access | O_CREAT | O_EXCL | O_NOFOLLOW, kOwnerOnly));
    return f.fd.valid();
  };
  if (!claim(place, f, create)) return failure(fails_as, errno);
  // errno is saved here because the unlink and the close below may overwrite it.
  const int err = files.fstat(f.fd.get(), &f.made_as) != 0 || !record(files, scratch, place, f) ? errno : 0;
  if (err != 0) {
    files.unlink_at(place.dir, f.name.c_str());  // made a moment ago, exclusively
    f.fd.reset();
    return failure(fails_as, err);
  }
  if (files.lock(f.fd.get()) != 0) {
    const int lock_err = errno;
    f.fd.reset();
    // Still recorded: the run's end removes it, or tells why not.
    if (lock_err != EWOULDBLOCK) return failure(fails_as, lock_err);
    scratch.forget(place.slot);  // another run took it: not this run's to remove
    return failure(fails_as, lock_err, "another run is using it");
  }
  return {};
}

}  // namespace

Outcome note_as_made(FileOps& files, int fd, AsMade& made) {
  struct stat st;
  if (files.fstat(fd, &st) != 0) return unwritable(errno);
  made = {st.st_size, st.st_mtim, st.st_ctim};
  return {};
}

Outcome still_as_made(FileOps& files, int fd, const AsMade& made, const std::string& path) {
  struct stat st;
  if (files.fstat(fd, &st) != 0) return unwritable(errno);
  if (st.st_size == made.size && same_time(st.st_mtim, made.mtime) && same_time(st.st_ctim, made.ctime)) return {};
  return changed(path);
}

Outcome note_status_change(FileOps& files, int fd, AsMade& made, const std::string& path) {
  struct stat st;
  if (files.fstat(fd, &st) != 0) return unwritable(errno);
  // The status time is left out of the comparison, since the run's own change has just moved it.
  if (st.st_size != made.size || !same_time(st.st_mtim, made.mtime)) return changed(path);
  made.ctime = st.st_ctim;
  return {};
}

std::string short_name(int attempt) {
  // Process 4321 on its first attempt gives ".VMSEL41b-4321-0".
  return std::string(kShortPrefix) + std::to_string(::getpid()) + "-" + std::to_string(attempt);
}

std::string record_path(const Place& place, const std::string& name) {
  if (place.dir_path.empty()) return name;
  return place.dir_path + (place.dir_path == "/" ? "" : "/") + name;
}

pid_t short_name_owner(std::string_view name) {
  if (name.substr(0, kShortPrefix.size()) != kShortPrefix) return 0;
  name.remove_prefix(kShortPrefix.size());
  std::size_t dash = name.find('-');
  // A missing dash is npos, so it fails the > 9 test too. At most nine digits are let through, and
  // 999999999 still fits a 32-bit pid_t.
  if (dash == 0 || dash > 9 || dash + 1 == name.size()) return 0;
  pid_t pid = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // For "4321-0" the dash is at 4: the digits before it build 4321, the 0 after it is only
    // checked to be a digit. A second dash fails that check.
    if (i == dash) continue;
    if (name[i] < '0' || name[i] > '9') return 0;
    if (i < dash) pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

Outcome make_own_file(FileOps& files, ScratchFiles& scratch, const Place& place, int access, bool name_now,
                      OwnFile& f, Outcome::Kind fails_as) {
  f.fd.reset(files.open_at(place.dir, ".", O_TMPFILE | access, kOwnerOnly));
  if (!f.fd.valid()) {
    // These three errors mean unnamed files are not to be had here; any other is a real failure.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return failure(fails_as, errno);
    return make_named(files, scratch, place, access, f, fails_as);
  }
  if (!files.can_link_fd(f.fd.get())) {
    f.fd.reset();
    return make_named(files, scratch, place, access, f, fails_as);
  }
  if (files.lock(f.fd.get()) != 0 || files.fstat(f.fd.get(), &f.made_as) != 0) {
    const int err = errno;
    f.fd.reset();
    return failure(fails_as, err);
  }
  if (!name_now) return {};
  // Keeps a handled signal from falling between the link and its record. name_own_file does not do
  // this itself, so a caller naming the file later must hold signals off.
  SignalBlock hold;
  return name_own_file(files, scratch, place, f, fails_as);
}

Outcome name_own_file(FileOps& files, ScratchFiles& scratch, const Place& place, OwnFile& f, Outcome::Kind fails_as) {
  if (!f.name.empty()) return {};
  auto link = [&](const char* n) { return files.link_fd(f.fd.get(), place.dir, n) == 0; };
  if (!claim(place, f, link)) {
    // claim has set the name it tried last; an empty name must go on meaning that the file has
    // none.
    f.name.clear();
    return failure(fails_as, errno);
  }
  if (!record(files, scratch, place, f)) {
    const int err = errno;
    files.unlink_at(place.dir, f.name.c_str());  // named a moment ago, by this run
    f.name.clear();
    return failure(fails_as, err);
  }
  return {};
}

}  // namespace vmsel
