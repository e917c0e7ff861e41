#include "listing/replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vmsel {

// The listing is never rewritten in place: the marked copy, whole and
// flushed to disk, is renamed over it, so the file under the listing's name
// is at every instant either the old listing or the new one. On the same
// file system the copy is "TEMP.$$$" itself; elsewhere it is first copied to
// a new file beside the listing, which has no name until it is whole.
namespace {

Outcome unwritable(int err, const char* why = nullptr) { return {Outcome::kListingUnwritable, err, why}; }

std::string dir_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool same_content_stamp(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The listing's name still leads to the file read, and that file is as it
// was read.
Outcome check_unchanged(RunFiles& rf) {
  FileOps& files = rf.files;
  struct stat named, there, held;
  if (files.lstat(rf.target.c_str(), &there) != 0) return unwritable(errno);
  if (!same_file(there, rf.read_as)) return unwritable(0, "the listing was replaced during the run");
  if (files.stat(rf.listing.c_str(), &named) != 0) return unwritable(errno);
  if (!same_file(named, rf.read_as)) return unwritable(0, "the listing's name now leads to another file");
  if (files.fstat(rf.in.get(), &held) != 0) return unwritable(errno);
  if (!same_content_stamp(held, rf.read_as)) return unwritable(0, "the listing was changed during the run");
  return {};
}

void sync_dir(FileOps& files, const std::string& dir) {
  OwnedFd fd(files, files.open(dir.c_str(), O_RDONLY | O_DIRECTORY));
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

bool take_over_mode(FileOps& files, int fd, const struct stat& listing) {
  if (files.fchmod(fd, listing.st_mode & 07777) != 0) return false;
  if (::geteuid() == 0) (void)files.fchown(fd, listing.st_uid, listing.st_gid);
  return true;
}

// A short name beside the listing, whatever the listing's own name.
std::string sibling_name(const std::string& dir, int attempt) {
  return dir + (dir == "/" ? "" : "/") + ".VMSEL41b-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
}

// Tries short names beside the listing until make(name) succeeds or fails
// for a reason other than a name already taken; errno tells which.
template <typename Make>
bool claim_name(const std::string& dir, std::string& name, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = sibling_name(dir, attempt);
    if (name.size() >= ScratchFiles::kPathMax) {
      errno = ENAMETOOLONG;
      return false;
    }
    if (make(name.c_str())) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Records the copy's name so an early end removes it.
bool record_copy(RunFiles& rf, int fd, const std::string& name) {
  struct stat st;
  if (rf.files.fstat(fd, &st) != 0) return false;
  rf.scratch.add(ScratchFiles::kNewListing, name.c_str(), st.st_dev, st.st_ino);
  return true;
}

// Where the file system has unnamed files the copy gets its name only when
// whole and flushed, so a crash during the copy leaves nothing behind.
Outcome copy_beside(RunFiles& rf) {
  FileOps& files = rf.files;
  const std::string dir = dir_of(rf.target);
  std::string name;
  OwnedFd out(files, files.open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600));
  const bool unnamed = out.valid();
  if (!unnamed) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return unwritable(errno);
    SignalBlock hold;
    auto create = [&](const char* n) {
      out.reset(files.open(n, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
      return out.valid();
    };
    if (!claim_name(dir, name, create)) return unwritable(errno);
    if (!record_copy(rf, out.get(), name)) {
      int err = errno;
      files.unlink(name.c_str());  // made a moment ago, exclusively
      return unwritable(err);
    }
  }
  if (!take_over_mode(files, out.get(), rf.read_as) || !copy_all(files, rf.temp.get(), out.get()) ||
      files.fsync(out.get()) != 0)
    return unwritable(errno);
  if (unnamed) {
    SignalBlock hold;
    struct stat st;
    if (files.fstat(out.get(), &st) != 0) return unwritable(errno);
    auto link = [&](const char* n) { return files.link_fd(out.get(), n) == 0; };
    if (!claim_name(dir, name, link)) return unwritable(errno);
    rf.scratch.add(ScratchFiles::kNewListing, name.c_str(), st.st_dev, st.st_ino);
  }
  if (out.reset() != 0) return unwritable(errno);
  if (Outcome o = check_unchanged(rf); o.failed()) return o;
  {
    SignalBlock hold;
    if (!rf.scratch.names_own(ScratchFiles::kNewListing, files))
      return unwritable(0, "the copy beside the listing is no longer this run's file");
    if (files.rename(name.c_str(), rf.target.c_str()) != 0) return unwritable(errno);
    rf.scratch.forget(ScratchFiles::kNewListing);
  }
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
    SignalBlock hold;
    if (!rf.scratch.names_own(ScratchFiles::kTemp, files)) return unwritable(0, "TEMP.$$$ is no longer this run's file");
    if (files.rename(kTempName, rf.target.c_str()) == 0) {
      rf.scratch.forget(ScratchFiles::kTemp);
      sync_dir(files, dir_of(rf.target));
      return {};
    }
    if (errno != EXDEV) return unwritable(errno);
  }
  return copy_beside(rf);
}

}  // namespace vmsel
