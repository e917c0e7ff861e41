#include "common/dos_text.h"

#include <unistd.h>

#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "common/bytes.h"
#include "common/signals.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace vmsel {

namespace {

constexpr char kCtrlZ = 26;

// The first byte from p on that is below 14 (line feed, carriage return
// and the control bytes a line seldom holds), or end when there is none
// before end. Each form looks up to 31 bytes past end, which the buffer
// must hold.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VMSEL_AVX2_SEARCH 1
__attribute__((target("avx2"))) const char* first_low_avx2(const char* p, const char* end) {
  const __m256i k13 = _mm256_set1_epi8(13);
  for (; p < end; p += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const auto low = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(v, k13), v)));
    if (low != 0) return std::min(p + std::countr_zero(low), end);
  }
  return end;
}
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

#if defined(__SSE2__)
const char* first_low_sse2(const char* p, const char* end) {
  const __m128i k13 = _mm_set1_epi8(13);
  for (; p < end; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, k13), v)));
    if (low != 0) return std::min(p + std::countr_zero(low), end);
  }
  return end;
}
#endif

const char* first_low_plain(const char* p, const char* end) {
  for (; p < end; p += 8) {
    if (!eight_bytes_hold_one_below(p, 14)) continue;
    for (int i = 0; i < 8; ++i)
      if (static_cast<unsigned char>(p[i]) < 14) return std::min(p + i, end);
  }
  return end;
}

const char* first_low(const char* p, const char* end) {
#if defined(VMSEL_AVX2_SEARCH)
  if (kHasAvx2) return first_low_avx2(p, end);
#endif
#if defined(__SSE2__)
  return first_low_sse2(p, end);
#else
  return first_low_plain(p, end);
#endif
}

}  // namespace

bool can_search_with(LowSearch how) {
  switch (how) {
    case LowSearch::kAvx2:
#if defined(VMSEL_AVX2_SEARCH)
      return kHasAvx2;
#else
      return false;
#endif
    case LowSearch::kSse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case LowSearch::kPlain:
      return true;
  }
  return false;
}

const char* first_low_with(LowSearch how, const char* p, const char* end) {
  switch (how) {
#if defined(VMSEL_AVX2_SEARCH)
    case LowSearch::kAvx2:
      if (kHasAvx2) return first_low_avx2(p, end);
      break;
#endif
#if defined(__SSE2__)
    case LowSearch::kSse2:
      return first_low_sse2(p, end);
#endif
    case LowSearch::kPlain:
      return first_low_plain(p, end);
    default:
      break;
  }
  return nullptr;
}

void DosReader::put_back_cr() {
  if (cr_at_ != nullptr) *cr_at_ = '\r';
  cr_at_ = nullptr;
}

DosReader::~DosReader() { set_span_writer(nullptr); }

void DosReader::set_span_writer(DosWriter* writer) {
  if (span_writer_ != nullptr) {
    let_go(buf_);
    let_go(other_);
    span_writer_->reader_ = nullptr;
  }
  span_writer_ = writer;
  if (writer != nullptr) {
    if (writer->reader_ != nullptr) writer->reader_->set_span_writer(nullptr);
    writer->reader_ = this;
  }
  other_.resize(writer != nullptr ? buf_.size() : 0);
}

// The one way into a buffer that spans may be sent from.
void DosReader::let_go(const std::vector<char>& buffer) {
  if (span_writer_ == nullptr || buffer.empty()) return;
  const char* begin = buffer.data();
  const char* end = begin + buffer.size();
  span_writer_->let_go(begin, end);
  assert(!span_writer_->uses(begin, end));
}

void DosReader::release() {
  if (span_writer_ != nullptr) span_writer_->write_spans();
  if (before_refill_ != nullptr) before_refill_->before_refill();
}

bool DosReader::fill() {
  if (eof_) return false;
  pos_ = end_ = 0;
  base_ = next_read_;
  return read_more(0);
}

// Reads on after the data from pos_, which is kept and moved to the front
// of the buffer (keep bytes). Text after a Ctrl-Z is not part of the file:
// the block is cut there.
bool DosReader::read_more(std::size_t keep) {
  if (eof_) return false;
  release();
  if (!other_.empty()) {
    let_go(other_);
    std::memcpy(other_.data(), buf_.data() + pos_, keep);
    buf_.swap(other_);
  } else if (pos_ != 0) {
    let_go(buf_);
    std::memmove(buf_.data(), buf_.data() + pos_, keep);
  }
  base_ += static_cast<off_t>(pos_);
  pos_ = 0;
  end_ = keep;
  ssize_t n = files_.read(fd_, buf_.data() + keep, kBlock - keep);
  if (n <= 0) {
    if (n < 0) {
      failed_ = true;
      error_ = errno;
    }
    eof_ = true;
    return false;
  }
  next_read_ += n;
  end_ = keep + static_cast<std::size_t>(n);
  if (const void* z = std::memchr(buf_.data() + keep, kCtrlZ, static_cast<std::size_t>(n))) {
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(z) - buf_.data());
    ctrl_z_ = true;
    after_ctrl_z_ = at + 1 < end_;
    end_ = at;
    eof_ = true;
  }
  return true;
}

// Most lines end in CR LF with no other byte below 14, and are found by
// one search for the first such byte; the rest by a search for the line
// feed and a count of carriage returns, which are taken out in place.
bool DosReader::line_in_place(InPlaceLine& line, std::size_t max) {
  put_back_cr();
  if (pos_ == end_ && !fill()) return false;
  std::size_t looked = 0;  // bytes of the line known to hold no line feed
  for (;;) {
    char* const s = buf_.data() + pos_;
    const std::size_t avail = end_ - pos_;
    if (looked == 0) {
      const char* low = first_low(s, s + avail);
      const std::size_t at = static_cast<std::size_t>(low - s);
      if (at < avail && *low == '\n' && at < max) {
        line = {s, at + 1, 0, true};
        pos_ += at + 1;
        return true;
      }
      if (at + 1 < avail && low[0] == '\r' && low[1] == '\n' && at + 1 < max) {
        s[at] = '\n';
        cr_at_ = s + at;
        line = {s, at + 1, at + 2, true};
        pos_ += at + 2;
        return true;
      }
    }
    if (const void* found = std::memchr(s + looked, '\n', avail - looked)) {
      char* const lf = static_cast<char*>(const_cast<void*>(found));
      const std::size_t raw = static_cast<std::size_t>(lf - s) + 1;
      if (raw > max) return false;
      pos_ += raw;
      char* cr = static_cast<char*>(std::memchr(s, '\r', raw - 1));
      if (cr == nullptr) {
        line = {s, raw, 0, false};
        return true;
      }
      char* to = cr;
      for (const char* from = cr + 1; from < lf; ++from)
        if (*from != '\r') *to++ = *from;
      // At least one byte was taken out, so the CR LF fits in the line.
      const std::size_t kept = static_cast<std::size_t>(to - s);
      s[kept] = '\n';
      s[kept + 1] = '\n';
      cr_at_ = s + kept;
      line = {s, kept + 1, kept + 2, false};
      return true;
    }
    if (avail >= max || avail >= kBlock || eof_) return false;
    looked = avail;
    if (!read_more(avail)) return false;
  }
}

bool DosReader::read_piece(std::string& line, std::size_t max) {
  put_back_cr();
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
  put_back_cr();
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

// Writes one span at a time, handed over by the writer, on a thread of
// its own; signals stay with the caller's thread.
class DosWriter::Background {
 public:
  static bool overlaps(std::string_view span, const char* begin, const char* end) {
    return !span.empty() && span.data() < end && begin < span.data() + span.size();
  }

  explicit Background(DosWriter& owner) : owner_(owner) {
    SignalBlock hold;
    thread_ = std::thread([this] { run(); });
  }
  ~Background() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  // Waits for the span before to be written, then hands this one over.
  void hand_over(std::string_view span) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return job_.empty(); });
    job_ = span;
    changed_.notify_all();
  }
  // Waits for the span handed over to be written.
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return job_.empty(); });
  }
  // Waits until no span handed over lies in [begin, end).
  void wait_off(const char* begin, const char* end) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !overlaps(job_, begin, end); });
  }
  bool uses(const char* begin, const char* end) {
    std::lock_guard<std::mutex> lock(mutex_);
    return overlaps(job_, begin, end);
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || !job_.empty(); });
      if (job_.empty()) return;
      const std::string_view span = job_;
      lock.unlock();
      owner_.write_out(span);
      lock.lock();
      job_ = {};
      changed_.notify_all();
    }
  }

  DosWriter& owner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string_view job_;  // empty while none is waiting or being written
  bool stop_ = false;
  std::thread thread_;
};

DosWriter::DosWriter(FileOps& files, int fd) : files_(files), fd_(fd) {
  if (!files.any_thread()) return;
  try {
    background_ = std::make_unique<Background>(*this);
  } catch (const std::system_error&) {
    // Without a thread the spans are written in turn.
  }
}

// The thread is stopped first (after the span on its way), then the reader
// whose buffers the spans lay in forgets this writer; a span still held is
// not written.
DosWriter::~DosWriter() {
  background_.reset();
  if (reader_ != nullptr) reader_->span_writer_ = nullptr;
}

void DosWriter::let_go(const char* begin, const char* end) {
  if (Background::overlaps(span_, begin, end)) write_spans();
  if (background_ != nullptr) background_->wait_off(begin, end);
}

bool DosWriter::uses(const char* begin, const char* end) const {
  return Background::overlaps(span_, begin, end) || (background_ != nullptr && background_->uses(begin, end));
}

void DosWriter::wait_background() {
  if (background_ != nullptr) background_->wait();
}

void DosWriter::put(const char* p, std::size_t n) {
  write_spans();
  buffer(p, n);
}

void DosWriter::buffer(const char* p, std::size_t n) {
  if (used_ + n > buf_.size()) {
    write_buffer();
    if (n > buf_.size()) {
      wait_background();
      write_out(std::string_view(p, n));
      return;
    }
  }
  std::memcpy(buf_.data() + used_, p, n);
  used_ += n;
}

void DosWriter::write_line(std::string_view line) {
  taken_ += line.size() + (!line.empty() && line.back() == '\n' ? 1 : 0);
  if (!line.empty() && line.back() == '\n') {
    put(line.data(), line.size() - 1);
    put("\r\n", 2);
  } else {
    put(line.data(), line.size());
  }
}

void DosWriter::fail() {
  error_ = errno;
  ok_.store(false, std::memory_order_release);
}

void DosWriter::write_span(std::string_view bytes) {
  taken_ += bytes.size();
  if (!span_.empty() && span_.data() + span_.size() == bytes.data()) {
    span_ = std::string_view(span_.data(), span_.size() + bytes.size());
    return;
  }
  write_spans();
  span_ = bytes;
}

void DosWriter::write_spans() {
  if (span_.empty()) return;
  const std::string_view span = std::exchange(span_, {});
  if (span.size() < kStraight) {
    buffer(span.data(), span.size());
    return;
  }
  write_buffer();
  if (background_ != nullptr)
    background_->hand_over(span);
  else
    write_out(span);
}

// After the span on its way, if any, in order.
void DosWriter::write_buffer() {
  if (used_ == 0) return;
  wait_background();
  write_out(std::string_view(buf_.data(), used_));
  used_ = 0;
}

void DosWriter::write_out(std::string_view bytes) {
  if (!ok()) return;
  if (!write_all(files_, fd_, bytes)) {
    fail();
    return;
  }
  written_ += static_cast<off_t>(bytes.size());
  if (written_ - sent_ >= kWriteback) {
    files_.start_writeback(fd_, sent_, written_ - sent_);
    sent_ = written_;
  }
}

bool DosWriter::flush() {
  write_spans();
  write_buffer();
  wait_background();
  return ok();
}

}  // namespace vmsel
