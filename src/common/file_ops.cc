#include "common/file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vmsel {

namespace {

template <typename F>
auto retry(F f) {
  decltype(f()) r;
  do {
    r = f();
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

int FileOps::open(const char* path, int flags, mode_t mode) {
  return retry([&] { return ::open(path, flags | O_CLOEXEC, mode); });
}
ssize_t FileOps::read(int fd, void* buf, size_t n) {
  return retry([&] { return ::read(fd, buf, n); });
}
ssize_t FileOps::write(int fd, const void* buf, size_t n) {
  return retry([&] { return ::write(fd, buf, n); });
}
int FileOps::fsync(int fd) {
  return retry([&] { return ::fsync(fd); });
}
int FileOps::close(int fd) { return ::close(fd); }
int FileOps::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int FileOps::lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int FileOps::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileOps::rename(const char* from, const char* to) { return ::rename(from, to); }
int FileOps::unlink(const char* path) { return ::unlink(path); }

FileOps& real_files() {
  static FileOps files;
  return files;
}

}  // namespace vmsel
