#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

// Told before a DosReader reads into its block again or hands it on,
// while what lies there is still as it was: anything that points into it
// copies what it still needs now.
class BeforeRefill {
 public:
  virtual ~BeforeRefill() = default;
  virtual void before_refill() = 0;
};

// A block of a file as a DosReader reads it, with what goes into a copy
// of it (see DosReader::copy_to); owned by one side at a time.
struct ReadBlock;
// The blocks, the thread and the file of a DosWriter, shared with the
// reader that copies to it.
class BlockCopy;

// A line where it lies in a DosReader's block, valid until the next call
// on the reader: text[0, size) is the line as read_piece gives it (its
// bytes may be changed, as the mark is set in place), and, where out_size
// is not 0, the reader's copy_in_place puts text[0, out_size) into the
// copy, its line feed as CR LF; where it is 0 the line has to be copied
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
// Reading plainly, the reader reads into one block of its own. Copying to
// a DosWriter (copy_to), it takes its blocks from the writer's pool: once
// it is done with a block (to read on, after a seek, at the end of the
// file, or when it stops copying) the block goes whole to the writer with
// what was copied from it, the unread rest moving to a free block, which
// the reader reads on into; the writer writes the block, from its own
// thread where it has one, and gives it back to the pool. Either may end
// first.
class DosReader {
 public:
  DosReader(FileOps& files, int fd);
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
  // From now on the blocks are read from writer's pool and handed over to
  // it (see the class comment); null to read plainly again, the block
  // held handed over first.
  void copy_to(DosWriter* writer);
  // Puts the line line_in_place gave last (nothing read since, its
  // out_size not 0) into the copy, in its place after what was put there
  // before: written from the block as it stands when handed over.
  void copy_in_place();
  // Told before a block is handed over or read into again.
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
  bool fill();
  bool read_more();
  void move_rest(bool tell_sinks);
  bool copying();
  void stop_copying(bool tell_sinks);
  void put_back_cr();

  FileOps& files_;
  int fd_;
  std::unique_ptr<ReadBlock> block_;
  char* data_;  // block_'s bytes
  std::size_t pos_ = 0, end_ = 0;
  // The line in place last given out had its carriage return here turned
  // into its line feed; it goes back when the reader moves on.
  char* cr_at_ = nullptr;
  // Where the line in place last given lies in the block, and its out_size
  // (0 once copied, or once the reader has moved on).
  std::size_t in_place_at_ = 0, in_place_out_ = 0;
  std::shared_ptr<BlockCopy> copy_;  // while copying to a writer
  BeforeRefill* before_refill_ = nullptr;
  off_t base_ = 0;       // offset of data_[0] in the file
  off_t next_read_ = 0;  // offset the next read starts at
  bool eof_ = false, failed_ = false;
  bool ctrl_z_ = false, after_ctrl_z_ = false;
  int error_ = 0;
};

// Writes a DOS text file: each line feed becomes carriage return and line
// feed, nothing is added at the end. Errors are sticky and show in ok().
// What is written starts on its way to disk every few megabytes, and is
// flushed to the device as it grows (FileOps::data_sync, from a thread of
// its own where the file layer allows it, while the writes go on), so that
// the flush at the end finds little left to do; a failed flush is a failed
// write.
//
// Where a DosReader copies to it, what it is given keeps its place among
// the lines copied in place, and goes with the block the reader holds;
// the blocks are written by a thread of the writer's own where the file
// layer allows its calls from any thread (FileOps::any_thread), else as
// they come.
class DosWriter {
 public:
  DosWriter(FileOps& files, int fd);
  ~DosWriter();
  DosWriter(const DosWriter&) = delete;
  DosWriter& operator=(const DosWriter&) = delete;

  // A line as DosReader gives it, or a piece of one: a line feed, if any,
  // only at its end. The bytes are copied.
  void write_line(std::string_view line);
  // Writes out everything handed to it, and waits for it and for a flush
  // to the device on its way; false if any write or flush has failed. What a reader copying to it put in the block it
  // still holds, and all that came after, goes when the reader hands the
  // block over (as it reads on, at the end of the file, or when it stops
  // copying).
  bool flush();
  bool ok() const;
  // Bytes taken so far, as they will stand in the file (a line feed as CR
  // LF), written or not: where the next byte taken will lie.
  std::uint64_t taken() const;
  int error() const;  // the errno of the first failure, once ok() is false

 private:
  friend class DosReader;  // takes its blocks from copy_ (copy_to)

  // Shared with the reader that copies to it, which may outlive it.
  std::shared_ptr<BlockCopy> copy_;
};

}  // namespace vmsel
