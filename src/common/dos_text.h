#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/file_ops.h"

namespace vmsel {

// Reads a DOS text file: every carriage return is dropped wherever it
// stands, a Ctrl-Z ends the file, and each line keeps its line feed (the
// last one may have none). Reads the file in large blocks.
class DosReader {
 public:
  DosReader(FileOps& files, int fd) : files_(files), fd_(fd) {}

  // The next line or its next piece of at most max bytes (as fgets reads
  // into a buffer of max + 1), or with max 0 the whole line however long;
  // false at the end of the file.
  bool read_piece(std::string& line, std::size_t max);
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

  FileOps& files_;
  int fd_;
  std::vector<char> buf_ = std::vector<char>(1 << 16);
  std::size_t pos_ = 0, end_ = 0;
  off_t base_ = 0;       // offset of buf_[0] in the file
  off_t next_read_ = 0;  // offset the next read starts at
  bool eof_ = false, failed_ = false;
  bool ctrl_z_ = false, after_ctrl_z_ = false;
  int error_ = 0;
};

// Writes a DOS text file: each line feed becomes carriage return and line
// feed, nothing is added at the end. Errors are sticky and show in ok().
class DosWriter {
 public:
  DosWriter(FileOps& files, int fd) : files_(files), fd_(fd) {}

  // A line as DosReader gives it, or a piece of one: a line feed, if any,
  // only at its end.
  void write_line(std::string_view line);
  // Writes out what is buffered; false if any write has failed.
  bool flush();
  bool ok() const { return ok_; }
  int error() const { return error_; }  // the errno of the first failure

 private:
  void put(const char* p, std::size_t n);
  void fail();

  FileOps& files_;
  int fd_;
  std::vector<char> buf_ = std::vector<char>(1 << 16);
  std::size_t used_ = 0;
  bool ok_ = true;
  int error_ = 0;
};

}  // namespace vmsel
