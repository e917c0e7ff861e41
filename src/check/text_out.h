#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/file_ops.h"

namespace vmsel::check {

// Output gathered in a buffer and written out in large blocks, to a
// descriptor or, for tests, to a string. Errors are sticky.
class TextOut {
 public:
  static constexpr std::size_t kBlock = 1 << 16;

  TextOut(FileOps& files, int fd) : files_(&files), fd_(fd) {}
  explicit TextOut(std::string& capture) : capture_(&capture) {}
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;
  ~TextOut() { flush(); }

  TextOut& operator<<(std::string_view text) {
    if (text.size() > kBlock - used_) return append_large(text);
    std::memcpy(buf_.get() + used_, text.data(), text.size());
    used_ += text.size();
    return *this;
  }
  TextOut& operator<<(char c) {
    if (used_ == kBlock) flush();
    buf_[used_++] = c;
    return *this;
  }
  TextOut& operator<<(unsigned long long n);
  // Room for n bytes (at most kBlock) at the end of what is buffered, for
  // a row put together in place; commit says where it ends.
  char* room(std::size_t n) {
    if (n > kBlock - used_) flush();
    return buf_.get() + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - buf_.get()); }
  // Writes out what is buffered; false if any write has failed.
  bool flush();
  // The errno of the first write that failed.
  int error() const { return errno_; }

 private:
  TextOut& append_large(std::string_view text);
  bool write(std::string_view bytes);

  FileOps* files_ = nullptr;
  int fd_ = -1;
  std::string* capture_ = nullptr;
  std::unique_ptr<char[]> buf_ = std::make_unique_for_overwrite<char[]>(kBlock);
  std::size_t used_ = 0;
  bool ok_ = true;
  int errno_ = 0;
};

}  // namespace vmsel::check
