/*
 * Opens an input only if it is a regular file, and watches the reads for the first Ctrl-Z and for
 * bytes after it.
 */
#include "check/input_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace vmsel::check {

namespace {
constexpr char kCtrlZ = 26;
}

int open_input(FileOps& files, const char* path, std::string& why) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang before fstat could turn it
  // down.
  const int fd = files.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (files.fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = std::strerror(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else {
    return fd;
  }
  files.close(fd);
  return -1;
}

ssize_t InputWatch::read(int fd, void* buf, size_t n) {
  const ssize_t got = files_.read(fd, buf, n);
  if (got > 0 && !ctrl_z_) {
    const char* p = static_cast<const char*>(buf);
    if (const void* z = std::memchr(p, kCtrlZ, static_cast<std::size_t>(got))) {
      ctrl_z_ = true;
      after_ = static_cast<const char*>(z) + 1 < p + got;
    }
  }
  return got;
}

bool InputWatch::bytes_after_ctrl_z(int fd) {
  // Ctrl-Z ended its block, so one more byte is tried. This uses that byte up: call it after the
  // last read.
  if (ctrl_z_ && !after_) {
    char probe;
    after_ = files_.read(fd, &probe, 1) > 0;
  }
  return after_;
}

}  // namespace vmsel::check
