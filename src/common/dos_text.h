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

  // The next line, whole however long; false at the end of the file.
  bool read_line(std::string& line) { return read_piece(line, 0); }
  // The next line or its next piece of at most max bytes (as fgets reads
  // into a buffer of max + 1); false at the end of the file.
  bool read_piece(std::string& line, std::size_t max);
  // A read failed; the reading ended there as at the end of the file.
  bool failed() const { return failed_; }

 private:
  bool fill();

  FileOps& files_;
  int fd_;
  std::vector<char> buf_ = std::vector<char>(1 << 16);
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false, failed_ = false;
};

// Writes a DOS text file: each line feed becomes carriage return and line
// feed, nothing is added at the end. Errors are sticky and show in ok().
class DosWriter {
 public:
  DosWriter(FileOps& files, int fd) : files_(files), fd_(fd) {}

  void write(std::string_view text);
  // A line as DosReader gives it: a line feed, if any, only at its end.
  void write_line(std::string_view line);
  // Writes out what is buffered; false if any write has failed.
  bool flush();
  bool ok() const { return ok_; }

 private:
  void put(const char* p, std::size_t n);

  FileOps& files_;
  int fd_;
  std::vector<char> buf_ = std::vector<char>(1 << 16);
  std::size_t used_ = 0;
  bool ok_ = true;
};

// Writes all n bytes, resuming after short writes; false on an error.
bool write_fully(FileOps& files, int fd, const char* p, std::size_t n);

}  // namespace vmsel
