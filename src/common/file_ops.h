#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "common/outcome.h"
#include <string_view>

namespace vmsel {

// Every file-system call the program makes on its normal path, one virtual
// each, so a test can make any of them fail (a full disk, a read error, a
// lost race) without touching the real files. The default forwards to the
// POSIX calls and resumes after EINTR. A failing call returns -1 (realpath:
// false) and sets errno, as the POSIX call does.
class FileOps {
 public:
  virtual ~FileOps() = default;
  // The calls that take a path are those on a name in the current
  // directory (see open_at and the rest below).
  int open(const char* path, int flags, mode_t mode = 0) { return open_at(AT_FDCWD, path, flags, mode); }
  int lstat(const char* path, struct stat* st) { return lstat_at(AT_FDCWD, path, st); }
  int unlink(const char* path) { return unlink_at(AT_FDCWD, path); }
  virtual ssize_t read(int fd, void* buf, size_t n);
  virtual ssize_t write(int fd, const void* buf, size_t n);
  virtual off_t lseek(int fd, off_t offset, int whence);
  virtual int fsync(int fd);
  // Starts writing the file's bytes in [offset, offset + len) to disk and
  // returns without waiting: fsync then has less left to do. A hint only;
  // where it cannot be given it does nothing.
  virtual int start_writeback(int fd, off_t offset, off_t len);
  // Writes the file's bytes, and what it takes to read them back, to the
  // device and waits for it (fdatasync): a later fsync has less to wait for.
  virtual int data_sync(int fd);
  virtual int close(int fd);
  virtual int fstat(int fd, struct stat* st);
  virtual int stat(const char* path, struct stat* st);
  virtual int fchmod(int fd, mode_t mode);
  virtual int fchown(int fd, uid_t uid, gid_t gid);
  // An exclusive lock that does not wait: -1 with EWOULDBLOCK when another
  // open file holds it.
  virtual int lock(int fd);
  // A second descriptor of the file open on fd, close-on-exec and above the
  // standard three.
  virtual int dup(int fd);
  // Gives the unnamed file open on fd the name `name` in the directory
  // open on dir (AT_FDCWD: the current one).
  virtual int link_fd(int fd, int dir, const char* name);
  // Whether link_fd can name the unnamed file open on fd: it goes through
  // /proc, which a container or a chroot may lack.
  virtual bool can_link_fd(int fd);
  // Names relative to the directories open on from_dir and to_dir, as
  // renameat2 takes them: kReplace replaces what `to` names, kNoReplace
  // fails with EEXIST instead, kExchange swaps the two files in one step.
  // A file system that cannot do the last two fails with EINVAL.
  enum class Rename { kReplace, kNoReplace, kExchange };
  virtual int rename(int from_dir, const char* from, int to_dir, const char* to, Rename how);
  // Calls on a name in the directory open on dir (AT_FDCWD: the current
  // one), so a directory moved or swapped on the way to it does not
  // redirect them.
  virtual int open_at(int dir, const char* name, int flags, mode_t mode = 0);
  virtual int lstat_at(int dir, const char* name, struct stat* st);
  virtual int unlink_at(int dir, const char* name);
  // What the symbolic link `name` in the directory open on dir holds.
  virtual int readlink_at(int dir, const char* name, std::string& out);
  // Whether the run, by its effective ids, may open the file for `mode`
  // (R_OK, W_OK), as faccessat answers: 0, or -1 with errno.
  virtual int access_at(int dir, const char* name, int mode);
  // Calls each(name) for every entry of the directory open on dir, "." and
  // ".." too.
  virtual int scan_dir(int dir, const std::function<void(const char* name)>& each);
  // The absolute path with every link resolved.
  virtual bool realpath(const char* path, std::string& out);
  // Whether the calls may come from more than one thread, and at once: the
  // copy is then written from a thread of its own, and flushed to the
  // device from another, while the run reads on. A file layer that cannot
  // take that says false, and every call comes from the caller's thread.
  virtual bool any_thread() const { return true; }
};

// The real file system.
FileOps& real_files();

// A path's directory part, as open takes it ("." for a name alone, "/" for
// a name in the root), and its last name.
void split_path(const std::string& path, std::string& dir, std::string& name);

// Writes all of bytes, resuming after short writes; false on an error.
bool write_all(FileOps& files, int fd, std::string_view bytes);

// Reads up to n bytes at offset into buf, fewer only where the file ends
// first; how many, or -1 (errno says why).
ssize_t read_at(FileOps& files, int fd, off_t offset, char* buf, std::size_t n);

// Writes bytes [from, to) of the file open on in to out, in pieces of 64
// KiB, as far as the file goes (to past its end: to its end); false, with
// errno, when a read or a write fails.
bool copy_range(FileOps& files, int in, off_t from, off_t to, int out);

// Why a file that st describes is not read as a text file: the text for a
// directory or any other file that is not regular; nullptr for a regular one.
const char* not_regular(const struct stat& st);

// Opens a file to read without ever waiting (a FIFO or a device cannot
// hold the open) and takes only a regular file, its descriptor in fd;
// otherwise a failure of the kind fails_as saying why, and fd -1.
Outcome open_regular(FileOps& files, const char* path, Outcome::Kind fails_as, int& fd);

// Gives the file open on fd the permission bits of `like` and, where the
// run may (as root), its owner; false (errno says why) when either fails.
bool take_over_mode(FileOps& files, int fd, const struct stat& like);

}  // namespace vmsel

namespace vmsel {

// A descriptor of the run's, closed through the file layer when it goes
// out of scope (also when an exception unwinds past it).
class OwnedFd {
 public:
  explicit OwnedFd(FileOps& files, int fd = -1) : files_(files), fd_(fd) {}
  ~OwnedFd() { reset(); }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives up the descriptor without closing it.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor held (if any) and holds fd; the close's result.
  int reset(int fd = -1) {
    int r = fd_ >= 0 ? files_.close(fd_) : 0;
    fd_ = fd;
    return r;
  }

 private:
  FileOps& files_;
  int fd_;
};

// Whether two stats name one file.
inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace vmsel
