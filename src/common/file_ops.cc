/*
 * Passes the virtual file calls on to the system and builds a few helpers on top of them. The
 * helpers reach files through the FileOps they are given, so a substituted layer sees their reads,
 * writes and seeks as well. copy_range works piece by piece, read_at filling a buffer and
 * write_all emptying it. Failures travel back as -1 or false with the reason in errno, so cleanup
 * after a failure has to keep errno intact; open_regular stores it in an Outcome instead.
 */
#include "common/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/eintr.h"

namespace vmsel {

ssize_t FileOps::read(int fd, void* buf, size_t n) {
  return retry_on_eintr([&] { return ::read(fd, buf, n); });
}
ssize_t FileOps::write(int fd, const void* buf, size_t n) {
  return retry_on_eintr([&] { return ::write(fd, buf, n); });
}
off_t FileOps::lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
int FileOps::start_writeback(int fd, off_t offset, off_t len) {
#if defined(__linux__)
  // Only starts the writing and does not wait for it. A len of 0 means up to the end of the file
  // to this call, not an empty range.
  return retry_on_eintr([&] { return ::sync_file_range(fd, offset, len, SYNC_FILE_RANGE_WRITE); });
#else
  (void)fd, (void)offset, (void)len;
  return 0;
#endif
}

int FileOps::data_sync(int fd) {
  return retry_on_eintr([&] { return ::fdatasync(fd); });
}
int FileOps::fsync(int fd) {
  return retry_on_eintr([&] { return ::fsync(fd); });
}
// Not retried on EINTR: Linux has released the descriptor by then, and a second close could hit
// one that another thread has just been given.
int FileOps::close(int fd) { return ::close(fd); }
int FileOps::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int FileOps::stat(const char* path, struct stat* st) { return ::stat(path, st); }
int FileOps::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileOps::fchown(int fd, uid_t uid, gid_t gid) { return ::fchown(fd, uid, gid); }
int FileOps::lock(int fd) {
  return retry_on_eintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
}
// Through /proc, as linkat with AT_EMPTY_PATH needs a privilege.
int FileOps::link_fd(int fd, int dir, const char* name) {
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  // The /proc entry is itself a symbolic link; without AT_SYMLINK_FOLLOW the link itself would be
  // the source, not the open file.
  return ::linkat(AT_FDCWD, proc.c_str(), dir, name, AT_SYMLINK_FOLLOW);
}
bool FileOps::can_link_fd(int fd) {
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return ::access(proc.c_str(), F_OK) == 0;
}
int FileOps::rename(int from_dir, const char* from, int to_dir, const char* to, Rename how) {
  const unsigned flags = how == Rename::kNoReplace ? RENAME_NOREPLACE : how == Rename::kExchange ? RENAME_EXCHANGE : 0;
  // A plain replace needs no flag, so it also works where renameat2 is missing.
  if (flags == 0) return ::renameat(from_dir, from, to_dir, to);
  // Kernels and C libraries too old for either flag say so as a file system
  // that cannot do it does.
  const int r = ::renameat2(from_dir, from, to_dir, to, flags);
  if (r != 0 && errno == ENOSYS) errno = EINVAL;
  return r;
}
int FileOps::dup(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }
int FileOps::open_at(int dir, const char* name, int flags, mode_t mode) {
  return retry_on_eintr([&] { return ::openat(dir, name, flags | O_CLOEXEC, mode); });
}
int FileOps::lstat_at(int dir, const char* name, struct stat* st) {
  return ::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW);
}
int FileOps::unlink_at(int dir, const char* name) { return ::unlinkat(dir, name, 0); }
int FileOps::readlink_at(int dir, const char* name, std::string& out) {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dir, name, buf.data(), buf.size());
    if (n < 0) return -1;
    // readlinkat cuts a long target short without an error, so a full buffer may hold only part of
    // it. A target of exactly 256 bytes is therefore read again into 1024.
    if (static_cast<std::size_t>(n) < buf.size()) {
      out.assign(buf.data(), static_cast<std::size_t>(n));
      return 0;
    }
    // The size grows fourfold from 256 and reaches this limit after six steps, at 1048576 bytes;
    // out is left untouched on failure.
    if (buf.size() >= (1u << 20)) {
      errno = ENAMETOOLONG;
      return -1;
    }
    buf.resize(buf.size() * 4);
  }
}
int FileOps::access_at(int dir, const char* name, int mode) { return ::faccessat(dir, name, mode, AT_EACCESS); }
// Reads through a descriptor of its own, so dir stays open and where it was.
int FileOps::scan_dir(int dir, const std::function<void(const char* name)>& each) {
  int fd = retry_on_eintr([&] { return ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return -1;
  // On success the stream owns fd, and closedir closes it; only the failure branch closes it
  // directly.
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  int r = 0;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared on each round because the callback may have set it.
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
      if (errno != 0) r = -1;
      break;
    }
    each(e->d_name);
  }
  int err = errno;
  ::closedir(d);
  errno = err;
  return r;
}
bool FileOps::realpath(const char* path, std::string& out) {
  char* real = ::realpath(path, nullptr);
  if (real == nullptr) return false;
  out = real;
  std::free(real);
  return true;
}

FileOps& real_files() {
  static FileOps files;
  return files;
}

bool write_all(FileOps& files, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = files.write(fd, bytes.data(), bytes.size());
    // A write that takes nothing would repeat forever, and it sets no errno of its own.
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

ssize_t read_at(FileOps& files, int fd, off_t offset, char* buf, std::size_t n) {
  // Moves the descriptor's own file position, which ends up after the last byte read.
  if (files.lseek(fd, offset, SEEK_SET) != offset) return -1;
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = files.read(fd, buf + got, n - got);
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

bool copy_range(FileOps& files, int in, off_t from, off_t to, int out) {
  constexpr off_t kPiece = 1 << 16;
  std::vector<char> buf(static_cast<std::size_t>(kPiece));
  while (from < to) {
    // With from 0 and to 100000 the pieces are 65536 and then 34464 bytes.
    const ssize_t n = read_at(files, in, from, buf.data(), static_cast<std::size_t>(std::min(kPiece, to - from)));
    if (n < 0) return false;
    if (n == 0) return true;
    if (!write_all(files, out, std::string_view(buf.data(), static_cast<std::size_t>(n)))) return false;
    from += n;
  }
  return true;
}

const char* not_regular(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  return nullptr;
}

Outcome open_regular(FileOps& files, const char* path, Outcome::Kind fails_as, int& fd) {
  fd = files.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return failure(fails_as, errno);
  struct stat st;
  Outcome refused;
  // Checks the file actually opened, not the path, which could name another file by now.
  if (files.fstat(fd, &st) != 0)
    refused = failure(fails_as, errno);
  else if (S_ISDIR(st.st_mode))
    refused = failure(fails_as, EISDIR);
  else if (!S_ISREG(st.st_mode))
    refused = failure(fails_as, 0, "not a regular file");
  if (!refused.failed()) return {};
  files.close(fd);
  fd = -1;
  return refused;
}

bool take_over_mode(FileOps& files, int fd, const struct stat& like) {
  if (files.fchmod(fd, like.st_mode & 07777) != 0) return false;
  // Root's run that could not give the copy the listing's owner would
  // leave the user a listing of root's.
  return ::geteuid() != 0 || files.fchown(fd, like.st_uid, like.st_gid) == 0;
}

void split_path(const std::string& path, std::string& dir, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir = ".";
    name = path;
    return;
  }
  // Keeps the slash when it is the first character: "/a" gives "/" and "a", while "a/b/c" gives
  // "a/b" and "c". A trailing slash leaves the name empty.
  dir.assign(path, 0, slash == 0 ? 1 : slash);
  name.assign(path, slash + 1);
}

}  // namespace vmsel
