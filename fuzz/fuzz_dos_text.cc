// The DOS text reader and writer on arbitrary bytes, read in blocks of
// several sizes so that every byte lands on a block edge somewhere.
#include <cstdint>
#include <string>

#include "common/dos_text.h"
#include "fuzz_check.h"
#include "support/memory_files.h"

namespace {

using vmsel::DosReader;
using vmsel::DosWriter;
using vmsel::fuzz::dos_decoded;
using vmsel::fuzz::dos_encoded;

constexpr std::size_t kPiece = 254;

// A line or piece as read: never empty, no carriage return or Ctrl-Z, and a
// line feed only as its last byte.
void check_shape(const std::string& s) {
  FUZZ_CHECK(!s.empty());
  FUZZ_CHECK(s.find('\r') == std::string::npos);
  FUZZ_CHECK(s.find('\x1A') == std::string::npos);
  std::size_t lf = s.find('\n');
  FUZZ_CHECK(lf == std::string::npos || lf == s.size() - 1);
}

void read_whole_lines(const std::string& raw, const std::string& want, std::size_t chunk) {
  vmsel::testing::StringFiles files(raw, chunk);
  DosReader in(files, 0);
  std::string line, all;
  bool open_end = false;  // the previous line had no line feed
  while (in.read_piece(line, 0)) {
    FUZZ_CHECK(!open_end);
    check_shape(line);
    open_end = line.back() != '\n';
    all += line;
  }
  FUZZ_CHECK(!in.failed());
  FUZZ_CHECK(all == want);
  FUZZ_CHECK(!in.read_piece(line, 0));
}

void read_pieces(const std::string& raw, const std::string& want, std::size_t chunk) {
  vmsel::testing::StringFiles files(raw, chunk);
  DosReader in(files, 0);
  std::string piece, all;
  bool open_end = false;
  while (in.read_piece(piece, kPiece)) {
    FUZZ_CHECK(!open_end);
    check_shape(piece);
    FUZZ_CHECK(piece.size() <= kPiece);
    // A piece ends at a line feed, at the size limit, or at the file's end.
    open_end = piece.back() != '\n' && piece.size() < kPiece;
    all += piece;
  }
  FUZZ_CHECK(!in.failed());
  FUZZ_CHECK(all == want);
}

// Lines taken where they lie in the buffer, where they can be, and the
// others read as pieces of at most max bytes, as the listing pass reads
// them: the same lines and pieces as read_piece alone gives, and copied
// from where they lie, the same bytes as written line by line.
void read_in_place(const std::string& raw, const std::string& want, std::size_t chunk, std::size_t max) {
  vmsel::testing::StringFiles files(raw, chunk), same(raw, chunk);
  DosReader in(files, 0), plain(same, 0);
  vmsel::fuzz::MemorySink sink(chunk);
  DosWriter out(sink, 1);
  in.copy_to(&out);
  std::string piece, expected;
  for (;;) {
    const bool more = plain.read_piece(expected, max);
    vmsel::InPlaceLine line;
    if (in.line_in_place(line, max)) {
      FUZZ_CHECK(more);
      FUZZ_CHECK(std::string_view(line.text, line.size) == expected);
      FUZZ_CHECK(line.out_size == 0 || line.out_size == line.size + 1);
      if (line.out_size != 0)
        in.copy_in_place();
      else
        out.write_line(std::string_view(line.text, line.size));
      continue;
    }
    FUZZ_CHECK(in.read_piece(piece, max) == more);
    if (!more) break;
    FUZZ_CHECK(piece == expected);
    out.write_line(piece);
  }
  FUZZ_CHECK(!in.failed());
  FUZZ_CHECK(out.flush());
  FUZZ_CHECK(sink.data == dos_encoded(want));
}

// The text written back in odd slices, through a disk that takes few bytes
// a call: every line feed gains its carriage return, nothing else changes.
void write_back(const std::string& text, std::size_t slice, std::size_t chunk) {
  vmsel::fuzz::MemorySink sink(chunk);
  DosWriter out(sink, 1);
  // Each slice is cut after its line feeds, as the pass hands lines and
  // pieces of lines to the writer.
  for (std::size_t i = 0; i < text.size(); i += slice) {
    std::string_view part = std::string_view(text).substr(i, slice);
    while (!part.empty()) {
      std::size_t lf = part.find('\n');
      std::size_t n = lf == std::string_view::npos ? part.size() : lf + 1;
      out.write_line(part.substr(0, n));
      part.remove_prefix(n);
    }
  }
  FUZZ_CHECK(out.flush());
  FUZZ_CHECK(sink.data == dos_encoded(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::string want = dos_decoded(raw);
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{255}, std::size_t{1} << 16}) {
    read_whole_lines(raw, want, chunk);
    read_pieces(raw, want, chunk);
    read_in_place(raw, want, chunk, kPiece);
    read_in_place(raw, want, chunk, std::size_t{1} << 16);
  }
  write_back(want, 7, 5);
  write_back(want, 100000, 1 << 20);
  write_back(want, 1, 70000);
  return 0;
}
