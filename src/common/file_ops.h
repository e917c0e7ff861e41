#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace vmsel {

// The file system calls the program makes, one virtual each, so a test can
// make any of them fail (a full disk, a read error) without touching the
// real files. The default forwards to the POSIX calls; every call resumes
// after EINTR.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int open(const char* path, int flags, mode_t mode = 0);
  virtual ssize_t read(int fd, void* buf, size_t n);
  virtual ssize_t write(int fd, const void* buf, size_t n);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int fstat(int fd, struct stat* st);
  virtual int lstat(const char* path, struct stat* st);
  virtual int fchmod(int fd, mode_t mode);
  virtual int rename(const char* from, const char* to);
  virtual int unlink(const char* path);
};

// The real file system.
FileOps& real_files();

}  // namespace vmsel
