#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/dos_text.h"
#include "listing/pass/dos_marks.h"
#include "listing/decide/classify.h"

namespace vmsel {

// Told of column 1 of each line as it is read, before the line is decided,
// and may change it in place; before holds what stood before the line
// and is no part of it (a byte-order mark before the first).
class FirstColumn {
 public:
  virtual ~FirstColumn() = default;
  virtual void read(char& first, std::string_view before) = 0;
};

// The marks of earlier runs not honoured: a '*' in column 1 is taken as a
// blank, so the rules in force decide the line again.
class FreshMarks : public FirstColumn {
 public:
  void read(char& first, std::string_view) override {
    if (first == '*') first = ' ';
  }
};

// Reads listing lines in memory bounded whatever their length. A line is
// held whole when it fits in kHeadBytes; of a longer one only its start,
// which holds every field a column can name (columns are 16-bit, fields at
// most six bytes wide), and the rest streams by in pieces. Lines are left
// where they lie in the reader's buffer where they can be, and only the
// others are copied.
class LineReader {
 public:
  static constexpr std::size_t kHeadBytes = 1 << 16;
  static_assert(kHeadBytes > 32767 + 6);

  // at_file_start: the reading begins at the file's first byte, where a
  // byte-order mark may stand; anywhere else three bytes EF BB BF are
  // text like any other.
  explicit LineReader(DosReader& in, FirstColumn* first = nullptr, bool at_file_start = true)
      : in_(in), first_(first), at_mark_(at_file_start ? Mark::kBefore : Mark::kPast) {}

  // The next line; false at the end of the file.
  bool next();
  // The line, or its start when it is not whole; never empty.
  std::string_view head() const { return {text_, size_}; }
  // Sets column 1 to the mark, in place.
  void mark() { text_[0] = '*'; }
  // The line as it is to be written, where it lies in the reader's buffer
  // (see DosReader::line_in_place); empty when it is to be written from
  // head() and the pieces.
  std::string_view out() const { return {text_, out_size_}; }
  // Told before the reader writes over the lines it gave out, or hands
  // their block on (see DosReader::set_before_refill).
  void set_before_refill(BeforeRefill* hook) { in_.set_before_refill(hook); }
  // Puts out() into the copy the reader copies to (DosReader::copy_in_place),
  // with the mark; only where out() is not empty.
  void copy_in_place() { in_.copy_in_place(); }
  // The line holds no byte below 14 but its line feed (false: it may).
  bool plain() const { return plain_; }
  // The line fitted in head (it ended there, or the file did).
  bool whole() const { return whole_; }
  // The line's verdict. For a long line the rest is read for the remark
  // when it matters, and then read again by next_piece().
  Verdict explain(const Classifier& c);
  // The verdict as Classifier::verdict gives it.
  Verdict classify(const Classifier& c) { return whole_ ? c.verdict(head()) : explain(c); }
  // The next piece of a long line after its head; false after the last.
  bool next_piece(std::string_view& piece);
  // The same pieces as a LineRest, for whoever reads the rest of the line.
  LineRest& rest() { return rest_; }
  bool failed() const { return in_.failed(); }
  // Some line read so far, or a piece of one, held a NUL byte: no host
  // writes one, while a binary or a UTF-16 file does.
  bool held_nul() const { return held_nul_; }
  // What stands in the file before the line and is copied with it: on the
  // first line, a UTF-8 byte-order mark that began the file, which head()
  // leaves out (and out() then is empty); otherwise nothing.
  std::string_view before() const { return at_mark_ == Mark::kOnTheLine ? kByteOrderMark : std::string_view(); }

 private:
  class Rest : public LineRest {
   public:
    explicit Rest(LineReader& r) : r_(r) {}
    bool next(std::string_view& piece) override { return r_.next_piece(piece); }

   private:
    LineReader& r_;
  };
  static constexpr std::size_t kPiece = 1 << 16;

  // Where the reading stands to a byte-order mark: before the first line,
  // on a first line it began, or past both.
  enum class Mark : std::uint8_t { kBefore, kOnTheLine, kPast };

  void after_first_lines();
  void note_nul(const char* p, std::size_t n) {
    if (!held_nul_ && std::memchr(p, '\0', n) != nullptr) held_nul_ = true;
  }

  DosReader& in_;
  FirstColumn* first_;
  std::string head_, piece_;
  char* text_ = nullptr;  // head_'s bytes, or the line in the reader's buffer
  std::size_t size_ = 0, out_size_ = 0;
  bool plain_ = false;
  bool whole_ = true;
  bool rest_done_ = true;  // the current line's rest has been read
  bool held_nul_ = false;
  Mark at_mark_ = Mark::kBefore;
  off_t rest_at_ = 0;
  Rest rest_{*this};
};

}  // namespace vmsel
