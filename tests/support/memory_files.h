#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/file_ops.h"

namespace vmsel::testing {

// Real file operations with a seam: a test names a kind of call and which
// one of that kind fails (the first, the fifth, ...), and with what errno.
// A sweep raises `nth` until a run no longer reaches the fault (`fired`
// stays false).
class FaultyFiles : public FileOps {
 public:
  enum Call {
    kNone, kOpen, kRead, kWrite, kLseek, kFsync, kClose, kFstat, kStat, kLstat,
    kFchmod, kFchown, kLock, kLinkFd, kRename, kUnlink, kRealpath, kScanDir, kDup, kDataSync,
  };
  static constexpr Call kEveryCall[] = {kOpen,   kRead,   kWrite,  kLseek,    kFsync,   kClose,   kFstat,
                                        kStat,   kLstat,  kFchmod, kFchown,   kLock,    kLinkFd,  kRename,
                                        kUnlink, kRealpath, kScanDir, kDup, kDataSync};

  Call fail = kNone;
  int nth = 1;       // the nth call of that kind fails, counted from 1
  bool from_nth = false;  // and every one after it too, as on a full disk
  int err = ENOSPC;
  // Only calls on this path count: for calls that take a path, that path;
  // for reads, a descriptor opened from it.
  const char* only_path = nullptr;
  // "TEMP.$$$" cannot be renamed, as if it stood on another file system.
  bool cross_device = false;
  // Unnamed files cannot be named, as where /proc is missing.
  bool no_proc = false;
  // The file system can exchange names and refuse to replace one.
  bool rename_flags = true;
  int calls = 0;
  bool fired = false;

  ssize_t read(int fd, void* b, size_t n) override {
    return hit(kRead, nullptr, fd) ? -1 : FileOps::read(fd, b, n);
  }
  ssize_t write(int fd, const void* b, size_t n) override {
    return hit(kWrite) ? -1 : FileOps::write(fd, b, n);
  }
  off_t lseek(int fd, off_t o, int w) override { return hit(kLseek) ? -1 : FileOps::lseek(fd, o, w); }
  int fsync(int fd) override { return hit(kFsync) ? -1 : FileOps::fsync(fd); }
  // From the copy's own thread, alongside the other calls: the counts are
  // touched only by the kind of call that is to fail.
  int data_sync(int fd) override { return hit(kDataSync) ? -1 : FileOps::data_sync(fd); }
  int close(int fd) override {
    int r = FileOps::close(fd);
    return hit(kClose) ? -1 : r;
  }
  int fstat(int fd, struct stat* st) override { return hit(kFstat) ? -1 : FileOps::fstat(fd, st); }
  int stat(const char* p, struct stat* st) override { return hit(kStat, p) ? -1 : FileOps::stat(p, st); }
  int fchmod(int fd, mode_t m) override { return hit(kFchmod) ? -1 : FileOps::fchmod(fd, m); }
  int fchown(int fd, uid_t u, gid_t g) override { return hit(kFchown) ? -1 : FileOps::fchown(fd, u, g); }
  int lock(int fd) override { return hit(kLock) ? -1 : FileOps::lock(fd); }
  int dup(int fd) override { return hit(kDup) ? -1 : FileOps::dup(fd); }
  int link_fd(int fd, int dir, const char* p) override {
    return hit(kLinkFd, p) ? -1 : FileOps::link_fd(fd, dir, p);
  }
  bool can_link_fd(int fd) override { return !no_proc && FileOps::can_link_fd(fd); }
  int rename(int ad, const char* a, int bd, const char* b, Rename how) override {
    if (cross_device && std::strcmp(a, "TEMP.$$$") == 0) {
      errno = EXDEV;
      return -1;
    }
    if (how != Rename::kReplace && !rename_flags) {
      errno = EINVAL;
      return -1;
    }
    return hit(kRename, a) ? -1 : FileOps::rename(ad, a, bd, b, how);
  }
  int open_at(int dir, const char* name, int flags, mode_t mode) override {
    if (hit(kOpen, name)) return -1;
    int fd = FileOps::open_at(dir, name, flags, mode);
    if (fd >= 0 && only_path != nullptr && std::strcmp(name, only_path) == 0) path_fd_ = fd;
    return fd;
  }
  int lstat_at(int dir, const char* name, struct stat* st) override {
    return hit(kLstat, name) ? -1 : FileOps::lstat_at(dir, name, st);
  }
  int unlink_at(int dir, const char* name) override { return hit(kUnlink, name) ? -1 : FileOps::unlink_at(dir, name); }
  bool realpath(const char* p, std::string& out) override {
    return hit(kRealpath, p) ? false : FileOps::realpath(p, out);
  }
  int scan_dir(int d, const std::function<void(const char*)>& each) override {
    return hit(kScanDir) ? -1 : FileOps::scan_dir(d, each);
  }

 private:
  int path_fd_ = -1;  // the last descriptor opened from only_path

  bool hit(Call c, const char* path = nullptr, int fd = -1) {
    if (c != fail) return false;
    if (only_path != nullptr) {
      const bool on_path = path != nullptr ? std::strcmp(path, only_path) == 0 : fd >= 0 && fd == path_fd_;
      if (!on_path) return false;
    }
    ++calls;
    if (calls < nth || (calls > nth && !from_nth)) return false;
    fired = true;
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
  off_t lseek(int, off_t offset, int whence) override {
    const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(pos_) : size();
    if (base + offset < 0) {
      errno = EINVAL;
      return -1;
    }
    pos_ = std::min(static_cast<std::size_t>(base + offset), data_.size());
    return base + offset;
  }
  int fstat(int, struct stat* st) override {
    *st = {};
    st->st_mode = S_IFREG | 0644;
    st->st_size = size();
    return 0;
  }

 private:
  off_t size() const { return static_cast<off_t>(data_.size()); }
  std::string data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

}  // namespace vmsel::testing
