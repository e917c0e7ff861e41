#include "common/dos_text.h"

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
    if (n < 0) failed_ = true;
    eof_ = true;
    return false;
  }
  pos_ = 0;
  end_ = static_cast<std::size_t>(n);
  if (const void* z = std::memchr(buf_.data(), kCtrlZ, end_)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(z) - buf_.data());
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

bool write_fully(FileOps& files, int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = files.write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void DosWriter::put(const char* p, std::size_t n) {
  if (used_ + n > buf_.size()) {
    flush();
    if (n > buf_.size()) {
      if (ok_ && !write_fully(files_, fd_, p, n)) ok_ = false;
      return;
    }
  }
  std::memcpy(buf_.data() + used_, p, n);
  used_ += n;
}

void DosWriter::write(std::string_view text) {
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::size_t n = lf == std::string_view::npos ? text.size() : lf + 1;
    write_line(text.substr(0, n));
    text.remove_prefix(n);
  }
}

void DosWriter::write_line(std::string_view line) {
  if (!line.empty() && line.back() == '\n') {
    put(line.data(), line.size() - 1);
    put("\r\n", 2);
  } else {
    put(line.data(), line.size());
  }
}

bool DosWriter::flush() {
  if (used_ > 0 && ok_ && !write_fully(files_, fd_, buf_.data(), used_)) ok_ = false;
  used_ = 0;
  return ok_;
}

}  // namespace vmsel
