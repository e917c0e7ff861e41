#include "common/dos_text.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/signals.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace vmsel {

namespace {

constexpr char kCtrlZ = 26;
// The bytes read into a block at a time.
constexpr std::size_t kBlock = 1 << 18;
// Read past the data by the line search, never used.
constexpr std::size_t kSlack = 32;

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

// What goes into a copy, in order: spans of a block's bytes and of bytes
// copied beside them (lines not in place, with their CR LF).
struct CopyList {
  struct Piece {
    std::size_t at, size;
    bool copied;  // from copied, else from the block's bytes
  };

  // Joins the piece before where it goes on from it.
  void add(std::size_t at, std::size_t size, bool from_copied) {
    if (!pieces.empty() && pieces.back().copied == from_copied && pieces.back().at + pieces.back().size == at) {
      pieces.back().size += size;
      return;
    }
    pieces.push_back({at, size, from_copied});
    if (!from_copied) ++spans;
  }
  bool empty() const { return pieces.empty(); }
  void clear() {
    pieces.clear();
    copied.clear();
    spans = 0;
  }

  std::vector<Piece> pieces;
  std::string copied;
  std::size_t spans = 0;  // pieces from the block's bytes
};

struct ReadBlock {
  std::vector<char> bytes = std::vector<char>(kBlock + kSlack);
  CopyList out;  // what was copied from it, once handed over
};

// The writer's side of a copy. The caller's thread fills the open list
// and hands over blocks; a block handed over, and its list, belong to the
// writing side until it is back among the free ones. The writing is done
// by the thread where there is one, else at once; the caller writes only
// while the thread is idle. What is written is flushed to the device as it
// grows, by a second thread that does only that (DataSync), so that the
// writes go on meanwhile.
class BlockCopy {
 public:
  BlockCopy(FileOps& files, int fd) : files_(files), fd_(fd) {
    if (!files.any_thread()) return;
    SignalBlock hold;  // signals stay with the caller's thread
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // Without a thread the blocks are written as they come.
    }
    try {
      syncer_ = std::thread([this] { sync_run(); });
    } catch (const std::system_error&) {
      // Without one the writing side flushes them itself.
    }
  }
  ~BlockCopy() { close(); }
  BlockCopy(const BlockCopy&) = delete;
  BlockCopy& operator=(const BlockCopy&) = delete;

  void write_line(std::string_view line) {
    std::string& copied = open_.copied;
    const std::size_t at = copied.size();
    if (!line.empty() && line.back() == '\n') {
      copied.append(line.data(), line.size() - 1);
      copied.append("\r\n", 2);
    } else {
      copied.append(line);
    }
    open_.add(at, copied.size() - at, true);
    taken_ += copied.size() - at;
    // With no reader to take them along, the bytes go as they gather.
    if (!reading_ && copied.size() >= kGather) write_open();
  }
  void span(std::size_t at, std::size_t size) {
    open_.add(at, size, false);
    taken_ += size;
  }
  // Something is to go with the reader's block.
  bool pending() const { return !open_.empty(); }

  // A block to read into: a free one, or a new one while the pool holds
  // fewer than kPoolBlocks with the reader's; else waits for one.
  std::unique_ptr<ReadBlock> free_block() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !free_.empty() || made_ + 1 < kPoolBlocks; });
      if (!free_.empty()) {
        std::unique_ptr<ReadBlock> block = std::move(free_.back());
        free_.pop_back();
        return block;
      }
      ++made_;
    }
    return std::make_unique<ReadBlock>();
  }
  // The reader is done with block: it goes to the writing side with the
  // open list, and comes back among the free ones once written.
  void hand_over(std::unique_ptr<ReadBlock> block) {
    std::swap(block->out, open_);
    if (!block->out.empty() && !thread_.joinable()) {
      write_list(block->out, block->bytes.data());
      block->out.clear();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (block->out.empty())
        free_.push_back(std::move(block));
      else
        full_.push_back(std::move(block));
    }
    changed_.notify_all();
  }

  void reader_came() {
    assert(!reading_);  // one reader at a time
    reading_ = true;
  }
  void reader_gone() { reading_ = false; }

  // A flush of the device asked for and not yet over is waited for, so
  // that its failure shows here.
  bool flush() {
    write_open();
    wait_synced();
    return ok();
  }
  // The writer goes: the thread ends after the block on its way, and the
  // blocks and lines not written yet are dropped. The reader's block stays
  // the reader's.
  void close() {
    if (closed_) return;
    closed_ = true;
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
      }
      changed_.notify_all();
      thread_.join();
    }
    if (syncer_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(sync_mutex_);
        sync_stop_ = true;
      }
      sync_changed_.notify_all();
      syncer_.join();
    }
    full_.clear();
    free_.clear();
    open_.clear();
  }
  bool closed() const { return closed_; }

  bool ok() const { return ok_.load(std::memory_order_acquire); }
  std::uint64_t taken() const { return taken_; }
  int error() const { return error_; }

 private:
  // The blocks of a copy, the reader's included: one read into, one
  // written, and two to spare while a write stalls.
  static constexpr std::size_t kPoolBlocks = 4;
  // Pieces this long are written where they lie; the shorter ones are
  // gathered first.
  static constexpr std::size_t kStraight = 1 << 14;
  static constexpr std::size_t kGather = 1 << 16;
  static constexpr off_t kWriteback = 8 << 20;
  // The copy is flushed to the device once this much is written, then at
  // twice as much, and so on up to a flush every kSyncMost: a short copy
  // is flushed early, a long one without a flush of its own for each few
  // megabytes.
  static constexpr off_t kSyncFirst = 1 << 19;
  static constexpr off_t kSyncMost = 32 << 20;

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || !full_.empty(); });
      if (stop_) return;
      std::unique_ptr<ReadBlock> block = std::move(full_.front());
      full_.pop_front();
      busy_ = true;
      lock.unlock();
      write_list(block->out, block->bytes.data());
      block->out.clear();
      lock.lock();
      busy_ = false;
      free_.push_back(std::move(block));
      changed_.notify_all();
    }
  }
  void sync_run() {
    std::unique_lock<std::mutex> lock(sync_mutex_);
    for (;;) {
      sync_changed_.wait(lock, [this] { return sync_stop_ || sync_wanted_; });
      if (sync_stop_) return;
      sync_wanted_ = false;
      sync_busy_ = true;
      lock.unlock();
      data_sync();
      lock.lock();
      sync_busy_ = false;
      sync_changed_.notify_all();
    }
  }
  // Asks for what is written so far to be flushed; a flush asked for while
  // one is on its way follows it, taking in all written by then.
  void ask_sync() {
    if (!syncer_.joinable()) {
      data_sync();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(sync_mutex_);
      sync_wanted_ = true;
    }
    sync_changed_.notify_all();
  }
  void wait_synced() {
    if (!syncer_.joinable()) return;
    std::unique_lock<std::mutex> lock(sync_mutex_);
    sync_changed_.wait(lock, [this] { return !sync_wanted_ && !sync_busy_; });
  }
  void data_sync() {
    if (ok() && files_.data_sync(fd_) != 0) fail(errno);
  }
  // The first failure is the one told, from whichever thread.
  void fail(int err) {
    std::lock_guard<std::mutex> lock(fail_mutex_);
    if (!ok()) return;
    error_ = err;
    ok_.store(false, std::memory_order_release);
  }

  // Everything handed over written, and what was given since, but for what
  // goes with the reader's block.
  void write_open() {
    wait_idle();
    // What follows a span of the reader's block waits for the block.
    if (open_.spans == 0 && !open_.empty()) {
      write_list(open_, nullptr);
      open_.clear();
    }
  }
  // Every block handed over written.
  void wait_idle() {
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return full_.empty() && !busy_; });
  }

  void write_list(const CopyList& list, const char* bytes) {
    for (const CopyList::Piece& p : list.pieces) {
      const char* from = (p.copied ? list.copied.data() : bytes) + p.at;
      if (p.size >= kStraight) {
        write_gathered();
        write_out(from, p.size);
        continue;
      }
      if (used_ + p.size > gathered_.size()) write_gathered();
      std::memcpy(gathered_.data() + used_, from, p.size);
      used_ += p.size;
    }
    write_gathered();
  }
  void write_gathered() {
    if (used_ == 0) return;
    write_out(gathered_.data(), used_);
    used_ = 0;
  }
  void write_out(const char* p, std::size_t n) {
    if (!ok()) return;
    if (!write_all(files_, fd_, std::string_view(p, n))) {
      fail(errno);
      return;
    }
    written_ += static_cast<off_t>(n);
    if (written_ - sent_ >= kWriteback) {
      files_.start_writeback(fd_, sent_, written_ - sent_);
      sent_ = written_;
    }
    if (written_ >= sync_at_) {
      sync_at_ = std::min(2 * sync_at_, sync_at_ + kSyncMost);
      ask_sync();
    }
  }

  FileOps& files_;
  const int fd_;

  // The caller's: what goes with the block the reader holds, or, with no
  // reader, what is still to be written.
  CopyList open_;
  std::uint64_t taken_ = 0;
  bool reading_ = false, closed_ = false;

  std::mutex mutex_;  // over what follows, to the writing side's
  std::condition_variable changed_;
  std::deque<std::unique_ptr<ReadBlock>> full_;  // handed over, to be written in turn
  std::vector<std::unique_ptr<ReadBlock>> free_;
  std::size_t made_ = 0;
  bool busy_ = false;  // the thread is writing a block
  bool stop_ = false;

  // The writing side's, used by one thread at a time.
  std::vector<char> gathered_ = std::vector<char>(kGather);
  std::size_t used_ = 0;
  off_t written_ = 0, sent_ = 0;  // bytes written, and started to disk
  off_t sync_at_ = kSyncFirst;    // the next flush once written_ is there

  std::mutex sync_mutex_;  // over what follows, to the flushing side's
  std::condition_variable sync_changed_;
  bool sync_wanted_ = false, sync_busy_ = false, sync_stop_ = false;

  std::mutex fail_mutex_;
  std::atomic<bool> ok_ = true;
  int error_ = 0;  // set once, before ok_ goes false

  // Last, so that they have ended before anything they use goes.
  std::thread syncer_;  // flushes the copy to the device
  std::thread thread_;
};

DosReader::DosReader(FileOps& files, int fd)
    : files_(files), fd_(fd), block_(std::make_unique<ReadBlock>()), data_(block_->bytes.data()) {}

// The sinks may be gone: they are not told.
DosReader::~DosReader() { stop_copying(false); }

void DosReader::put_back_cr() {
  if (cr_at_ != nullptr) *cr_at_ = '\r';
  cr_at_ = nullptr;
}

bool DosReader::copying() {
  if (copy_ != nullptr && copy_->closed()) copy_.reset();
  return copy_ != nullptr;
}

void DosReader::copy_to(DosWriter* writer) {
  stop_copying(true);
  if (writer == nullptr) return;
  copy_ = writer->copy_;
  copy_->reader_came();
}

void DosReader::stop_copying(bool tell_sinks) {
  if (!copying()) return;
  move_rest(tell_sinks);
  copy_->reader_gone();
  copy_.reset();
}

void DosReader::copy_in_place() {
  assert(in_place_out_ != 0);
  if (in_place_out_ == 0 || !copying()) return;
  copy_->span(in_place_at_, in_place_out_);
  in_place_out_ = 0;
}

// Moves the bytes not read yet to the front of the block read into next:
// copying, a free one, the block held going to the writer; else the same.
// The line given last is given up.
void DosReader::move_rest(bool tell_sinks) {
  put_back_cr();
  in_place_out_ = 0;
  if (tell_sinks && before_refill_ != nullptr) before_refill_->before_refill();
  const std::size_t rest = end_ - pos_;
  if (copying()) {
    std::unique_ptr<ReadBlock> next = copy_->free_block();
    std::memcpy(next->bytes.data(), data_ + pos_, rest);
    copy_->hand_over(std::exchange(block_, std::move(next)));
    data_ = block_->bytes.data();
  } else if (pos_ != 0) {
    std::memmove(data_, data_ + pos_, rest);
  }
  base_ += static_cast<off_t>(pos_);
  pos_ = 0;
  end_ = rest;
}

// At the end of the file the last block goes to the writer, where
// anything was copied from it.
bool DosReader::fill() {
  if (!eof_) {
    pos_ = end_ = 0;
    base_ = next_read_;
    if (read_more()) return true;
  }
  if (copying() && copy_->pending()) move_rest(true);
  return false;
}

// Reads on after the bytes not read yet, which are kept. Text after a
// Ctrl-Z is not part of the file: the block is cut there.
bool DosReader::read_more() {
  if (eof_) return false;
  move_rest(true);
  const std::size_t keep = end_;
  ssize_t n = files_.read(fd_, data_ + keep, kBlock - keep);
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
  if (const void* z = std::memchr(data_ + keep, kCtrlZ, static_cast<std::size_t>(n))) {
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(z) - data_);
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
  in_place_out_ = 0;
  if (pos_ == end_ && !fill()) return false;
  std::size_t looked = 0;  // bytes of the line known to hold no line feed
  for (;;) {
    char* const s = data_ + pos_;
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
        in_place_at_ = pos_;
        in_place_out_ = at + 2;
        pos_ += at + 2;
        return true;
      }
    }
    if (const void* found = std::memchr(s + looked, '\n', avail - looked)) {
      char* const lf = static_cast<char*>(const_cast<void*>(found));
      const std::size_t raw = static_cast<std::size_t>(lf - s) + 1;
      if (raw > max) return false;
      char* cr = static_cast<char*>(std::memchr(s, '\r', raw - 1));
      if (cr == nullptr) {
        line = {s, raw, 0, false};
        pos_ += raw;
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
      in_place_at_ = pos_;
      in_place_out_ = kept + 2;
      pos_ += raw;
      return true;
    }
    if (avail >= max || avail >= kBlock || eof_) return false;
    looked = avail;
    if (!read_more()) return false;
  }
}

bool DosReader::read_piece(std::string& line, std::size_t max) {
  put_back_cr();
  in_place_out_ = 0;
  line.clear();
  for (;;) {
    if (pos_ == end_ && !fill()) return !line.empty();
    const char* start = data_ + pos_;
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
  in_place_out_ = 0;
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

DosWriter::DosWriter(FileOps& files, int fd) : copy_(std::make_shared<BlockCopy>(files, fd)) {}

DosWriter::~DosWriter() { copy_->close(); }

void DosWriter::write_line(std::string_view line) { copy_->write_line(line); }

bool DosWriter::flush() { return copy_->flush(); }

bool DosWriter::ok() const { return copy_->ok(); }

std::uint64_t DosWriter::taken() const { return copy_->taken(); }

int DosWriter::error() const { return copy_->error(); }

}  // namespace vmsel
