#pragma once

#include <string>

#include "common/file_ops.h"

namespace vmsel::check {

// Opens a file for reading without ever waiting: O_NONBLOCK, so a FIFO or
// a device cannot hold the open, and only a regular file is accepted.
// Returns the descriptor, or -1 with the reason in why.
int open_input(FileOps& files, const char* path, std::string& why);

// Reads through to files, noting what the reader above does not tell:
// whether a Ctrl-Z ended the file with more bytes after it. Reads and
// seeks go to files; the other calls straight to the system.
class InputWatch : public FileOps {
 public:
  explicit InputWatch(FileOps& files) : files_(files) {}
  ssize_t read(int fd, void* buf, size_t n) override;
  off_t lseek(int fd, off_t offset, int whence) override { return files_.lseek(fd, offset, whence); }

  // After the reader has stopped: a Ctrl-Z was met before the file's last
  // byte. Reads on from fd when the block that held it ended there.
  bool bytes_after_ctrl_z(int fd);

 private:
  FileOps& files_;
  bool ctrl_z_ = false, after_ = false;
};

}  // namespace vmsel::check
