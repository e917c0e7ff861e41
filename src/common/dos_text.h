#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_ops.h"

namespace vmsel {

class DosWriter;

// The reader finds the end of most lines with one search for the first
// byte below 14, in the widest form the processor has; each form can be
// asked for by name, so that all of them are tried where they run.
enum class LowSearch { kAvx2, kSse2, kPlain };
bool can_search_with(LowSearch how);
// The first byte in [p, end) below 14, or end; reads up to 31 bytes past
// end. nullptr where the form cannot run here.
const char* first_low_with(LowSearch how, const char* p, const char* end);

// Told before a DosReader reads into its buffer again, while what lies
// there is still as it was: anything that points into it copies what it
// still needs now.
class BeforeRefill {
 public:
  virtual ~BeforeRefill() = default;
  virtual void before_refill() = 0;
};

// A line where it lies in a DosReader's buffer, valid until the next call
// on the reader: text[0, size) is the line as read_piece gives it (its
// bytes may be changed, as the mark is set in place), and text[0,
// out_size) is the line as DosWriter writes it, line feed as CR LF, once
// the reader has moved on; out_size is 0 where the line has to be written
// from its text.
struct InPlaceLine {
  char* text;
  std::size_t size;
  std::size_t out_size;
  bool plain;  // no byte below 14 but the line feed
};

// Reads a DOS text file: every carriage return is dropped wherever it
// stands, a Ctrl-Z ends the file, and each line keeps its line feed (the
// last one may have none). Reads the file in large blocks.
//
// The reader owns its buffers for as long as it lives. A span writer (see
// set_span_writer) may be sending bytes out of them from its own thread:
// before the reader writes into a buffer again, whether to refill it, to
// move a line's start into it or after a seek, it asks the writer to let
// go of that buffer (DosWriter::let_go), which waits for a write from it
// still on its way. The two stay linked until the first of them ends, and
// either may end first: the one that ends unlinks the other, the reader
// after waiting for every write from its buffers.
class DosReader {
 public:
  DosReader(FileOps& files, int fd) : files_(files), fd_(fd) {}
  ~DosReader();
  DosReader(const DosReader&) = delete;
  DosReader& operator=(const DosReader&) = delete;

  // The next line or its next piece of at most max bytes (as fgets reads
  // into a buffer of max + 1), or with max 0 the whole line however long;
  // false at the end of the file.
  bool read_piece(std::string& line, std::size_t max);
  // The next line in place, when it ends in a line feed within max bytes
  // as they stand in the file; false, reading nothing, where read_piece
  // has to read it (a longer line, the last one without a line feed, the
  // end of the file).
  bool line_in_place(InPlaceLine& line, std::size_t max);
  // A writer given spans of this reader's buffers (InPlaceLine's out); it
  // may write them from its own thread while the reader goes on, until the
  // reader needs that buffer again (see the class comment).
  void set_span_writer(DosWriter* writer);
  // Told after the span writer.
  void set_before_refill(BeforeRefill* hook) { before_refill_ = hook; }
  // A read failed; the reading ended there as at the end of the file.
  bool failed() const { return failed_; }
  int error() const { return error_; }  // the errno of the failure
  // A Ctrl-Z ended the file before its last byte (reads on to see, when the
  // Ctrl-Z closed a block).
  bool bytes_after_ctrl_z();
  // Where the next byte comes from, as an offset in the file.
  off_t tell() const { return base_ + static_cast<off_t>(pos_); }
  // Reads on from offset, as tell() gave it; false (and failed()) when
  // the file cannot be positioned there.
  bool seek(off_t offset);

 private:
  static constexpr std::size_t kBlock = 1 << 18;
  // Read past the data by the line search, never used.
  static constexpr std::size_t kSlack = 32;

  friend class DosWriter;

  bool fill();
  bool read_more(std::size_t keep);
  void put_back_cr();
  void release();
  void let_go(const std::vector<char>& buffer);

  FileOps& files_;
  int fd_;
  std::vector<char> buf_ = std::vector<char>(kBlock + kSlack);
  // With a span writer, blocks are read into the two buffers in turn, so
  // the spans of one can still be on their way while the other fills.
  std::vector<char> other_;
  std::size_t pos_ = 0, end_ = 0;
  // The line in place last given out had its carriage return here turned
  // into its line feed; it goes back when the reader moves on.
  char* cr_at_ = nullptr;
  DosWriter* span_writer_ = nullptr;
  BeforeRefill* before_refill_ = nullptr;
  off_t base_ = 0;       // offset of buf_[0] in the file
  off_t next_read_ = 0;  // offset the next read starts at
  bool eof_ = false, failed_ = false;
  bool ctrl_z_ = false, after_ctrl_z_ = false;
  int error_ = 0;
};

// Writes a DOS text file: each line feed becomes carriage return and line
// feed, nothing is added at the end. Errors are sticky and show in ok().
// What is written starts on its way to disk every few megabytes, so that
// the flush at the end finds little left to do.
class DosWriter {
 public:
  // Large spans are written by a thread of its own while the caller goes
  // on (see write_span) where the file layer allows its calls from any
  // thread (FileOps::any_thread).
  DosWriter(FileOps& files, int fd);
  ~DosWriter();
  DosWriter(const DosWriter&) = delete;
  DosWriter& operator=(const DosWriter&) = delete;

  // A line as DosReader gives it, or a piece of one: a line feed, if any,
  // only at its end.
  void write_line(std::string_view line);
  // Bytes written as they are, lying in a buffer of the DosReader this
  // writer is the span writer of. A span that starts where the last one
  // ended joins it; large ones go straight from there to the file, from
  // the writer's thread where it has one, until the reader lets them go.
  void write_span(std::string_view bytes);
  // Hands on the spans held: written, or on their way from the writer's
  // thread (the one before them written by now).
  void write_spans();
  // Writes out everything, and waits for it; false if any write has failed.
  bool flush();
  bool ok() const { return ok_.load(std::memory_order_acquire); }
  // Bytes taken so far, as they will stand in the file (a line feed as CR
  // LF), written or not: where the next byte taken will lie.
  std::uint64_t taken() const { return taken_; }
  int error() const { return error_; }  // the errno of the first failure, once ok() is false

 private:
  class Background;
  static constexpr std::size_t kStraight = 1 << 14;
  static constexpr off_t kWriteback = 8 << 20;

  friend class DosReader;

  // Holds no span in bytes, nor a write from them on its way, once it
  // returns: the reader may write into them.
  void let_go(const char* begin, const char* end);
  bool uses(const char* begin, const char* end) const;
  void put(const char* p, std::size_t n);
  void buffer(const char* p, std::size_t n);
  void write_buffer();
  void write_out(std::string_view bytes);
  void wait_background();
  void fail();

  FileOps& files_;
  int fd_;
  std::vector<char> buf_ = std::vector<char>(1 << 16);
  std::size_t used_ = 0;
  std::string_view span_;
  std::uint64_t taken_ = 0;
  // Bytes written, and started to disk; only one thread writes at a time.
  off_t written_ = 0, sent_ = 0;
  std::atomic<bool> ok_ = true;
  int error_ = 0;
  DosReader* reader_ = nullptr;  // whose buffers the spans lie in
  // Last, so that the thread has ended before anything it uses goes.
  std::unique_ptr<Background> background_;
};

}  // namespace vmsel
