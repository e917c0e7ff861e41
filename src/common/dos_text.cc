#include "common/dos_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vmsel {

namespace {
constexpr char kCtrlZ = 26;
}

// Text after a Ctrl-Z is not part of the file: the block is cut there.
bool DosReader::fill() {
  if (eof_) return false;
  ssize_t n = files_.read(fd_, buf_.data(), buf_.size());
  if (n <= 0) {
    if (n < 0) {
      failed_ = true;
      error_ = errno;
    }
    eof_ = true;
    return false;
  }
  base_ = next_read_;
  next_read_ += n;
  pos_ = 0;
  end_ = static_cast<std::size_t>(n);
  if (const void* z = std::memchr(buf_.data(), kCtrlZ, end_)) {
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(z) - buf_.data());
    ctrl_z_ = true;
    after_ctrl_z_ = at + 1 < end_;
    end_ = at;
    eof_ = true;
  }
  return true;
}

bool DosReader::read_piece(std::string& line, std::size_t max) {
  line.clear();
  for (;;) {
    if (pos_ == end_ && !fill()) return !line.empty();
    const char* start = buf_.data() + pos_;
    std::size_t avail = end_ - pos_;
    if (max != 0) avail = std::min(avail, max - line.size());
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', avail));
    const char* stop = lf != nullptr ? lf : start + avail;
    // Copy what stands before the line feed, leaving out carriage returns.
    const char* p = start;
    while (const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(stop - p)))) {
      line.append(p, cr);
      p = cr + 1;
    }
    line.append(p, stop);
    pos_ += static_cast<std::size_t>(stop - start);
    if (lf != nullptr) {
      ++pos_;
      line.push_back('\n');
      return true;
    }
    if (max != 0 && line.size() == max) return true;
  }
}

bool DosReader::bytes_after_ctrl_z() {
  if (ctrl_z_ && !after_ctrl_z_) {
    char probe;
    after_ctrl_z_ = files_.read(fd_, &probe, 1) > 0;
  }
  return after_ctrl_z_;
}

bool DosReader::seek(off_t offset) {
  pos_ = end_ = 0;
  base_ = next_read_ = offset;
  eof_ = false;
  if (files_.lseek(fd_, offset, SEEK_SET) != offset) {
    failed_ = eof_ = true;
    error_ = errno;
    return false;
  }
  return true;
}

void DosWriter::put(const char* p, std::size_t n) {
  if (used_ + n > buf_.size()) {
    flush();
    if (n > buf_.size()) {
      if (ok_ && !write_all(files_, fd_, std::string_view(p, n))) fail();
      return;
    }
  }
  std::memcpy(buf_.data() + used_, p, n);
  used_ += n;
}

void DosWriter::write_line(std::string_view line) {
  if (!line.empty() && line.back() == '\n') {
    put(line.data(), line.size() - 1);
    put("\r\n", 2);
  } else {
    put(line.data(), line.size());
  }
}

void DosWriter::fail() {
  ok_ = false;
  error_ = errno;
}

bool DosWriter::flush() {
  if (used_ > 0 && ok_ && !write_all(files_, fd_, std::string_view(buf_.data(), used_))) fail();
  used_ = 0;
  return ok_;
}

}  // namespace vmsel
