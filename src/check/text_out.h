#pragma once

#include <string>
#include <string_view>

#include "common/file_ops.h"

namespace vmsel::check {

// Output gathered in a buffer and written out in large blocks, to a
// descriptor or, for tests, to a string. Errors are sticky.
class TextOut {
 public:
  TextOut(FileOps& files, int fd) : files_(&files), fd_(fd) { buf_.reserve(kBlock); }
  explicit TextOut(std::string& capture) : capture_(&capture) {}
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;
  ~TextOut() { flush(); }

  TextOut& operator<<(std::string_view text) {
    buf_.append(text);
    if (buf_.size() >= kBlock) flush();
    return *this;
  }
  TextOut& operator<<(char c) {
    buf_.push_back(c);
    return *this;
  }
  TextOut& operator<<(unsigned long long n);
  // Writes out what is buffered; false if any write has failed.
  bool flush();
  // The errno of the first write that failed.
  int error() const { return errno_; }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  FileOps* files_ = nullptr;
  int fd_ = -1;
  std::string* capture_ = nullptr;
  std::string buf_;
  bool ok_ = true;
  int errno_ = 0;
};

}  // namespace vmsel::check
