#include "check/text_out.h"

#include <cerrno>
#include <charconv>

#include "common/file_ops.h"

namespace vmsel::check {

TextOut& TextOut::operator<<(unsigned long long n) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  return *this << std::string_view(digits, static_cast<std::size_t>(r.ptr - digits));
}

bool TextOut::flush() {
  if (capture_ != nullptr) {
    capture_->append(buf_);
  } else if (ok_ && !buf_.empty() && !write_all(*files_, fd_, buf_)) {
    ok_ = false;
    errno_ = errno;
  }
  buf_.clear();
  return ok_;
}

}  // namespace vmsel::check
