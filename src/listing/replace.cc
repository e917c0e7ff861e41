#include "listing/replace.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "listing/temp_file.h"

namespace vmsel {

// The listing is never rewritten in place: the marked copy, whole and
// flushed to disk, is renamed over it, so the file under the listing's name
// is at every instant either the old listing or the new one. On the same
// file system the copy is "TEMP.$$$" itself; elsewhere it is first copied to
// a new file beside the listing, which has no name until it is whole.
namespace {

Outcome unwritable(int err, const char* why = nullptr) { return {Outcome::kListingUnwritable, err, why}; }

bool same_content_stamp(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The file read still lies under its name in the directory held, the
// listing's name as typed still leads to it, and it is as it was read.
Outcome check_unchanged(RunFiles& rf) {
  FileOps& files = rf.files;
  struct stat named, there, held;
  if (files.lstat_at(rf.target_dir.get(), rf.target_name.c_str(), &there) != 0) return unwritable(errno);
  if (!same_file(there, rf.read_as)) return unwritable(0, "the listing was replaced during the run");
  if (files.stat(rf.listing.c_str(), &named) != 0) return unwritable(errno);
  if (!same_file(named, rf.read_as)) return unwritable(0, "the listing's name now leads to another file");
  if (files.fstat(rf.in.get(), &held) != 0) return unwritable(errno);
  if (!same_content_stamp(held, rf.read_as)) return unwritable(0, "the listing was changed during the run");
  return {};
}

// Makes the rename itself durable. It comes after the listing is in place,
// whole, so a failure here is not reported as a failed replacement.
void sync_dir(FileOps& files, int dir) {
  OwnedFd fd(files, files.open_at(dir, ".", O_RDONLY | O_DIRECTORY));
  if (fd.valid()) (void)files.fsync(fd.get());
}

bool copy_all(FileOps& files, int from, int to) {
  if (files.lseek(from, 0, SEEK_SET) != 0) return false;
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = files.read(from, buf.data(), buf.size());
    if (n < 0) return false;
    if (n == 0) return true;
    if (!write_all(files, to, std::string_view(buf.data(), static_cast<std::size_t>(n)))) return false;
  }
}

constexpr std::string_view kCopyPrefix = ".VMSEL41b-";

std::string in_dir(const std::string& dir, std::string_view name) {
  return dir + (dir == "/" ? "" : "/") + std::string(name);
}

// A short name beside the listing, whatever the listing's own name.
std::string sibling_name(int attempt) {
  return std::string(kCopyPrefix) + std::to_string(::getpid()) + "-" + std::to_string(attempt);
}

// The process id in a copy's name ".VMSEL41b-PID-N", or 0 for any other name.
pid_t copy_owner(std::string_view name) {
  if (name.substr(0, kCopyPrefix.size()) != kCopyPrefix) return 0;
  name.remove_prefix(kCopyPrefix.size());
  std::size_t dash = name.find('-');
  if (dash == 0 || dash > 9 || dash + 1 == name.size()) return 0;
  pid_t pid = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == dash) continue;
    if (name[i] < '0' || name[i] > '9') return 0;
    if (i < dash) pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

// A run killed between naming its copy and renaming it over the listing
// cannot remove the copy. The next run that copies beside a listing in that
// directory removes it, when the process named in it is gone and the copy
// is the user's and otherwise as remove_if_left takes it; a failure here
// never stops the run.
void remove_dead_runs_copies(RunFiles& rf) {
  std::vector<std::string> names;
  (void)rf.files.scan_dir(rf.target_dir.get(), [&](const char* name) {
    pid_t pid = copy_owner(name);
    if (pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH && names.size() < 100)
      names.emplace_back(name);
  });
  for (const std::string& name : names)
    (void)remove_if_left(rf.files, rf.target_dir.get(), name.c_str(), rf.read_as, true);
}

// Tries short names beside the listing until make(name) succeeds or fails
// for a reason other than a name already taken; errno tells which. The
// path (the directory's and the name) is what an early end removes.
template <typename Make>
bool claim_name(const std::string& dir, std::string& name, std::string& path, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = sibling_name(attempt);
    path = in_dir(dir, name);
    if (path.size() >= ScratchFiles::kPathMax) {
      errno = ENAMETOOLONG;
      return false;
    }
    if (make(name.c_str())) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Where the file system has unnamed files the copy gets its name only when
// whole and flushed, so a crash during the copy leaves nothing behind.
Outcome copy_beside(RunFiles& rf) {
  FileOps& files = rf.files;
  const int dir = rf.target_dir.get();
  const std::string dir_path = dir_of(rf.target);
  remove_dead_runs_copies(rf);
  std::string name, path;
  struct stat copy_as {};
  OwnedFd out(files, files.open_at(dir, ".", O_TMPFILE | O_WRONLY, kOwnerOnly));
  const bool unnamed = out.valid();
  if (!unnamed) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return unwritable(errno);
    // Named from the start: recorded at once, so an early end removes it.
    SignalBlock hold;
    auto create = [&](const char* n) {
      out.reset(files.open_at(dir, n, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kOwnerOnly));
      return out.valid();
    };
    if (!claim_name(dir_path, name, path, create)) return unwritable(errno);
    if (files.fstat(out.get(), &copy_as) != 0) {
      int err = errno;
      files.unlink_at(dir, name.c_str());  // made a moment ago, exclusively
      return unwritable(err);
    }
    rf.scratch.add(ScratchFiles::kNewListing, path.c_str(), copy_as.st_dev, copy_as.st_ino);
  } else if (files.fstat(out.get(), &copy_as) != 0) {
    return unwritable(errno);
  }
  if (files.lock(out.get()) != 0) return unwritable(errno);
  // Unnamed, the copy can take the listing's mode at once; under a name,
  // only once it is whole.
  if (!copy_all(files, rf.temp.get(), out.get()) || !take_over_mode(files, out.get(), rf.read_as) ||
      files.fsync(out.get()) != 0)
    return unwritable(errno);
  if (Outcome o = check_unchanged(rf); o.failed()) return o;
  {
    // Named and renamed with nothing slow between, and the lock held until
    // the rename is done.
    SignalBlock hold;
    if (unnamed) {
      auto link = [&](const char* n) { return files.link_fd(out.get(), dir, n) == 0; };
      if (!claim_name(dir_path, name, path, link)) return unwritable(errno);
      rf.scratch.add(ScratchFiles::kNewListing, path.c_str(), copy_as.st_dev, copy_as.st_ino);
    }
    struct stat named;
    if (files.lstat_at(dir, name.c_str(), &named) != 0 || !same_file(named, copy_as))
      return unwritable(0, "the copy beside the listing is no longer this run's file");
    if (files.rename(dir, name.c_str(), dir, rf.target_name.c_str()) != 0) return unwritable(errno);
    rf.scratch.forget(ScratchFiles::kNewListing);
  }
  (void)out.reset();  // flushed before the rename: the close changes nothing in place
  sync_dir(files, dir);
  if (!rf.scratch.remove(ScratchFiles::kTemp, files)) return {Outcome::kTempLeft, errno};
  return {};
}

}  // namespace

Outcome replace_listing(RunFiles& rf) {
  int flushed = rf.temp_flushed.valid() ? rf.temp_flushed.get() : EIO;
  if (flushed != 0) return unwritable(flushed);
  if (Outcome o = check_unchanged(rf); o.failed()) return o;
  FileOps& files = rf.files;
  {
    // The listing's mode comes on the copy only now, so no one else can
    // have opened it on the way; flushed with the rename.
    SignalBlock hold;
    if (!rf.scratch.names_own(ScratchFiles::kTemp, files)) return unwritable(0, "TEMP.$$$ is no longer this run's file");
    if (!take_over_mode(files, rf.temp.get(), rf.read_as)) return unwritable(errno);
    if (files.rename(AT_FDCWD, kTempName, rf.target_dir.get(), rf.target_name.c_str()) == 0) {
      rf.scratch.forget(ScratchFiles::kTemp);
      (void)files.fsync(rf.temp.get());  // the contents are on disk already
      sync_dir(files, rf.target_dir.get());
      return {};
    }
    if (errno != EXDEV) return unwritable(errno);
    // Another file system: the copy beside the listing gets the mode.
    if (files.fchmod(rf.temp.get(), kOwnerOnly) != 0) return unwritable(errno);
  }
  return copy_beside(rf);
}

}  // namespace vmsel
