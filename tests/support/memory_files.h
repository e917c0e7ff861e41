#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/file_ops.h"

namespace vmsel::testing {

// Real file operations with a seam: a test names a call to fail, and after
// how many successful ones, and the call fails with that errno.
class FaultyFiles : public FileOps {
 public:
  enum Call { kNone, kOpen, kRead, kWrite, kFsync, kClose, kRename, kUnlink, kFchmod };

  Call fail = kNone;
  int after = 0;  // successful calls of that kind before the first failure
  int err = ENOSPC;
  const char* only_path = nullptr;  // for kOpen: fail only this path
  int calls = 0;
  // "TEMP.$$$" cannot be renamed, as if it stood on another file system.
  bool cross_device = false;

  int open(const char* path, int flags, mode_t mode) override {
    if (only_path == nullptr || std::strcmp(path, only_path) == 0)
      if (hit(kOpen)) return -1;
    return FileOps::open(path, flags, mode);
  }
  ssize_t read(int fd, void* b, size_t n) override { return hit(kRead) ? -1 : FileOps::read(fd, b, n); }
  ssize_t write(int fd, const void* b, size_t n) override {
    return hit(kWrite) ? -1 : FileOps::write(fd, b, n);
  }
  int fsync(int fd) override { return hit(kFsync) ? -1 : FileOps::fsync(fd); }
  int close(int fd) override {
    int r = FileOps::close(fd);
    return hit(kClose) ? -1 : r;
  }
  int rename(const char* a, const char* b) override {
    if (cross_device && std::strcmp(a, "TEMP.$$$") == 0) {
      errno = EXDEV;
      return -1;
    }
    return hit(kRename) ? -1 : FileOps::rename(a, b);
  }
  int unlink(const char* path) override { return hit(kUnlink) ? -1 : FileOps::unlink(path); }
  int fchmod(int fd, mode_t m) override { return hit(kFchmod) ? -1 : FileOps::fchmod(fd, m); }

 private:
  bool hit(Call c) {
    if (c != fail) return false;
    if (calls++ < after) return false;
    errno = err;
    return true;
  }
};

// Serves a string as the contents of any descriptor, in reads of at most
// `chunk` bytes, so block edges fall where a test wants them.
class StringFiles : public FileOps {
 public:
  explicit StringFiles(std::string data, std::size_t chunk = 1 << 16) : data_(std::move(data)), chunk_(chunk) {}
  ssize_t read(int, void* b, size_t n) override {
    std::size_t k = std::min({n, chunk_, data_.size() - pos_});
    std::memcpy(b, data_.data() + pos_, k);
    pos_ += k;
    return static_cast<ssize_t>(k);
  }

 private:
  std::string data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

}  // namespace vmsel::testing
