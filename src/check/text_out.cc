/*
 * Sends gathered bytes to the string or the descriptor; after a failed write to the descriptor,
 * later bytes are dropped but the buffer still empties.
 */
#include "check/text_out.h"

#include <cerrno>
#include <charconv>

#include "common/file_ops.h"

namespace vmsel::check {

TextOut& TextOut::operator<<(unsigned long long n) {
  // The largest 64-bit value has 20 digits, so to_chars always fits.
  char* p = room(20);
  commit(std::to_chars(p, p + 20, n).ptr);
  return *this;
}

TextOut& TextOut::append_large(std::string_view text) {
  // Flushing first keeps the order and empties the buffer, so text up to kBlock now fits and
  // operator<< does not call back here.
  flush();
  if (text.size() <= kBlock) return *this << text;
  write(text);
  return *this;
}

bool TextOut::write(std::string_view bytes) {
  if (capture_ != nullptr) {
    capture_->append(bytes);
  } else if (ok_ && !bytes.empty() && !write_all(*files_, fd_, bytes)) {
    ok_ = false;
    errno_ = errno;
  }
  return ok_;
}

bool TextOut::flush() {
  const bool ok = write({buf_.get(), used_});
  used_ = 0;
  return ok;
}

}  // namespace vmsel::check
