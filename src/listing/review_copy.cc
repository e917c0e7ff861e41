/*
 * Lets a review page through, search and alter the marked copy without holding its lines in
 * memory. While the pass runs, ReviewIndex stands in front of the window and notes, block by
 * block, where the lines lie in the copy, the sums so far and how each line was decided.
 * ReviewCopy then starts at the block nearest the lines wanted and runs the same loop over them
 * again, with the bytes that marks overwrote put back, so the verdicts come out as before. The
 * index speaks of the pass alone: marks written later do not change it.
 */
#include "listing/review_copy.h"

#include <algorithm>
#include <bit>
#include <cerrno>

#include "common/ascii.h"
#include "listing/limits.h"

namespace vmsel {

namespace {

constexpr std::size_t kChunk = 1 << 20;

// A line feed that ends the text takes two bytes in the copy, so "abc\n", four bytes here, counts
// as five.
std::uint64_t written_size(std::string_view text) {
  return text.size() + (!text.empty() && text.back() == '\n' ? 1 : 0);
}

// Column 1 of each line read again as the pass decided it: the lines it
// marked get their byte from before the mark back.
class AsDecided : public FirstColumn {
 public:
  // The count starts at the lines before the block, so the first read asks for line before + 1. It
  // stays in step only while read is called once for each line.
  AsDecided(const ReviewIndex& index, std::uint64_t before) : index_(index), n_(before) {}
  void read(char& first, std::string_view) override {
    if (const char c = index_.before_mark(++n_); c != 0) first = c;
  }

 private:
  const ReviewIndex& index_;
  std::uint64_t n_;
};

// Keeps the rows asked for, as the loop decides them again.
class RowSink : public LineSink {
 public:
  RowSink(std::uint64_t first, std::uint64_t last, off_t offset, const ReviewCopy::Explained& ex, const Tally& tally,
          std::vector<ReviewRow>& out)
      : first_(first), last_(last), offset_(offset), ex_(ex), tally_(tally), out_(out) {}

  // Lines before the first one wanted are passed over but still measured, since the offsets of
  // later rows are summed from them. Returning false at the last one ends the loop there.
  bool on_line(const LineView& line, const Verdict& v, std::uint32_t size) override {
    std::uint64_t length = written_size(line.text);
    if (line.number >= first_) {
      ReviewRow row;
      row.number = line.number;
      row.offset = offset_;
      std::string_view text = line.text;
      if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
      // Only the text shown is cut short; the size and the reason below are worked out from the
      // uncut line.text.
      row.text = std::string(text.substr(0, ReviewCopy::kShownBytes));
      row.verdict = v;
      row.size = size;
      row.size_marked = v.category == kSelected ? size : size_when_marked(line.text, ex_.rules.P_SIZE);
      explain_line(row.reason, ex_.rules, ex_.origins, ex_.rules_name, line.text, v, size, tally_);
      out_.push_back(std::move(row));
    }
    // The rest of a long line is read just for its length; without it the offset of each later row
    // would fall short.
    if (line.rest != nullptr)
      for (std::string_view piece; line.rest->next(piece);) length += written_size(piece);
    offset_ += static_cast<off_t>(length);
    return line.number < last_;
  }

 private:
  std::uint64_t first_, last_;
  off_t offset_;
  const ReviewCopy::Explained& ex_;
  const Tally& tally_;  // as the loop counts it: an excluded line is in no sum
  std::vector<ReviewRow>& out_;
};

// Hands the rest of a long line on, counting its bytes in the copy.
class CountedRest : public LineRest {
 public:
  explicit CountedRest(LineRest& from) : from_(from) {}
  bool next(std::string_view& piece) override {
    if (!from_.next(piece)) return false;
    bytes += written_size(piece);
    return true;
  }
  std::uint64_t bytes = 0;

 private:
  LineRest& from_;
};

}  // namespace

// The byte under a mark is kept only when one of these fields begins in column 1; otherwise
// before_mark answers with a blank for a marked line.
ReviewIndex::ReviewIndex(const Rules& r, bool fresh, LineSink& window)
    : window_(window),
      fresh_(fresh),
      column_one_(r.P_FLAG == 1 || r.P_TO == 1 || r.P_AD == 1 || r.P_FROM == 1 || r.P_REM == 1) {}

// Has to run before on_line for the same line: it leaves the byte in column 1, after FreshMarks
// has had its turn, for on_line to keep.
void ReviewIndex::read(char& first, std::string_view before) {
  if (fresh_) FreshMarks().read(first, before);
  seen_ = first;
  // The mark is copied before the line, so the lines start after it.
  offset_ += static_cast<off_t>(before.size());
  if (lines_ == 0) first_line_at_ = offset_;
}

bool ReviewIndex::on_line(const LineView& line, const Verdict& v, std::uint32_t size) {
  const std::uint64_t i = lines_ % kBlockLines;
  if (i == 0) {
    Block b;
    // The first block is read again from the file's start, mark and all.
    b.offset = lines_ == 0 ? 0 : offset_;
    // Taken before this line is counted, so the block holds the sums of the lines ahead of it,
    // which is what rows has to start from.
    b.getBYTES = sums_.getBYTES;
    b.totBYTES = sums_.totBYTES;
    b.first_kept = static_cast<std::uint32_t>(kept_.size());
    blocks_.push_back(b);
  }
  Block& b = blocks_.back();
  if (v.category == kSelected) set(b.selected, i);
  if (v.category == kExcluded) set(b.excluded, i);
  if (v.category == kSelected && v.reason != Reason::kMarked) {
    set(b.marked, i);
    // Bytes are appended in the order in which the marked bits are set; before_mark finds them by
    // that order alone.
    if (column_one_) kept_ += seen_;
  }
  count_line(sums_, v.category, size);
  ++lines_;
  std::uint64_t length = written_size(line.text);
  bool go_on;
  if (line.rest == nullptr) {
    go_on = window_.on_line(line, v, size);
  } else {
    CountedRest rest(*line.rest);
    go_on = window_.on_line({line.number, line.text, &rest, line.out, line.plain}, v, size);
    // Reads whatever the window left of the line, so that rest.bytes covers all of it and the next
    // line's offset is right.
    for (std::string_view piece; rest.next(piece);) {
    }
    length += rest.bytes;
  }
  offset_ += static_cast<off_t>(length);
  return go_on;
}

// Counts the marked lines ahead of this one in its block to find its kept byte. With marks at
// indexes 3, 70 and 75, index 75 finds one in word 0 and one among the low 11 bits of word 1, so
// its byte is at first_kept + 2. The result is 0 for a line the pass did not mark, or a number out
// of range.
char ReviewIndex::before_mark(std::uint64_t n) const {
  if (n < 1 || n > lines_) return 0;
  const Block& b = blocks_[(n - 1) / kBlockLines];
  const std::uint64_t i = (n - 1) % kBlockLines;
  if (!bit(b.marked, i)) return 0;
  if (!column_one_) return ' ';
  std::uint64_t k = b.first_kept;
  for (std::uint64_t w = 0; w < i / 64; ++w) k += static_cast<std::uint64_t>(std::popcount(b.marked[w]));
  // The mask takes the bits below this line's own; at a multiple of 64 it is empty, and the shift
  // never reaches 64.
  k += static_cast<std::uint64_t>(std::popcount(b.marked[i / 64] & ((std::uint64_t{1} << (i % 64)) - 1)));
  return kept_[k];
}

bool ReviewIndex::is(Category c, std::uint64_t n) const {
  if (n < 1 || n > lines_) return false;
  const Block& b = blocks_[(n - 1) / kBlockLines];
  return bit(c == kSelected ? b.selected : b.excluded, (n - 1) % kBlockLines);
}

ReviewCopy::ReviewCopy(FileOps& files, int fd, const ReviewIndex& index, const Classifier& classifier,
                       Explained explained)
    : files_(files), fd_(fd), index_(index), classifier_(classifier), explained_(std::move(explained)),
      reader_(files, fd) {}

// Decides lines from the start of the block again, not from `first`, as the index has sums and
// offsets for block starts only. A range outside the copy is no error and gives no rows.
bool ReviewCopy::rows(std::uint64_t first, std::uint64_t count, std::vector<ReviewRow>& out, int& err) {
  out.clear();
  if (first < 1 || first > lines() || count == 0) return true;
  const std::uint64_t last = std::min(lines(), first + count - 1);
  const std::uint64_t b = (first - 1) / ReviewIndex::kBlockLines;
  const ReviewIndex::Block& block = index_.blocks()[b];
  if (!reader_.seek(block.offset)) {
    err = reader_.error();
    return false;
  }
  AsDecided as_decided(index_, b * ReviewIndex::kBlockLines);
  LineReader lines(reader_, &as_decided);
  Tally tally;
  tally.status = 1;
  // The loop goes on from the sums the pass had here, so verdicts and reasons that rest on running
  // sums match those of the pass.
  tally.getBYTES = block.getBYTES;
  tally.totBYTES = block.totBYTES;
  LineCounts counts;
  counts.lines = b * ReviewIndex::kBlockLines;
  // The first block's offset is 0, ahead of any byte-order mark, while its first row starts after
  // the mark.
  RowSink sink(first, last, b == 0 ? index_.first_line_at() : block.offset, explained_, tally, out);
  walk_listing(lines, classifier_, Decide::kRule, sink, tally, counts);
  if (reader_.failed()) {
    err = reader_.error();
    return false;
  }
  return true;
}

namespace {

// Reads up to n bytes at offset; how many, or -1.
ssize_t read_at(FileOps& files, int fd, off_t offset, char* buf, std::size_t n) {
  // Reads and writes here share one descriptor and so one file position; each read therefore seeks
  // first.
  if (files.lseek(fd, offset, SEEK_SET) != offset) return -1;
  std::size_t got = 0;
  // Short reads are joined, so a count below n means the file ended.
  while (got < n) {
    const ssize_t r = files.read(fd, buf + got, n - got);
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

bool ReviewCopy::count_lf(off_t from, off_t to, std::uint64_t& n, int& err) {
  buf_.resize(kChunk);
  n = 0;
  while (from < to) {
    const std::size_t want = std::min<std::size_t>(kChunk, static_cast<std::size_t>(to - from));
    const ssize_t got = read_at(files_, fd_, from, buf_.data(), want);
    if (got < 0) {
      err = errno;
      return false;
    }
    if (got == 0) break;
    n += static_cast<std::uint64_t>(std::count(buf_.data(), buf_.data() + got, '\n'));
    from += got;
  }
  return true;
}

// Lines count from 1, and one past the last gives the file's size, so that offset_of(lines() + 1)
// is the end of a search. Otherwise it skips line feeds from the block's start: the third line of
// a block begins after the second feed.
off_t ReviewCopy::offset_of(std::uint64_t n, int& err) {
  struct stat st;
  if (n > lines()) {
    if (files_.fstat(fd_, &st) != 0) {
      err = errno;
      return -1;
    }
    return st.st_size;
  }
  const ReviewIndex::Block& block = index_.blocks()[(n - 1) / ReviewIndex::kBlockLines];
  std::uint64_t skip = (n - 1) % ReviewIndex::kBlockLines;
  off_t at = block.offset;
  buf_.resize(kChunk);
  while (skip > 0) {
    const ssize_t got = read_at(files_, fd_, at, buf_.data(), kChunk);
    if (got <= 0) {
      // The copy ended before the line the index has in it.
      err = got < 0 ? errno : EIO;
      return -1;
    }
    for (ssize_t i = 0; i < got; ++i)
      if (buf_[static_cast<std::size_t>(i)] == '\n' && --skip == 0) return at + i + 1;
    at += got;
  }
  return at;
}

std::uint64_t ReviewCopy::line_at(off_t offset, int& err) {
  const auto& blocks = index_.blocks();
  // The search finds the first block beyond the offset, and the one before it holds the offset.
  // With blocks at 0, 5000 and 9000, offset 5000 gives index 2, less one: block 1.
  auto it = std::upper_bound(blocks.begin(), blocks.end(), offset,
                             [](off_t o, const ReviewIndex::Block& b) { return o < b.offset; });
  const auto b = static_cast<std::uint64_t>(it - blocks.begin()) - 1;
  std::uint64_t feeds = 0;
  if (!count_lf(blocks[b].offset, offset, feeds, err)) return 0;
  return b * ReviewIndex::kBlockLines + 1 + feeds;
}

// Horspool's search, with ASCII case ignored: the text is looked for in
// large chunks of the copy, so a search through millions of lines takes a
// fraction of a second. No match spans two lines: the text holds no line
// end.
off_t ReviewCopy::search(const std::string& up, off_t from, off_t to, int& err) {
  // Needs a text that is not empty and already in upper case, as find passes it.
  const std::size_t m = up.size();
  std::array<std::size_t, 256> skip;
  skip.fill(m);
  // The last character is left out, so no shift is ever 0. For "ABCA" the shifts are 3 for A, 2
  // for B, 1 for C and 4 for the rest, lower case alike.
  for (std::size_t i = 0; i + 1 < m; ++i) {
    const auto u = static_cast<unsigned char>(up[i]);
    skip[u] = m - 1 - i;
    if (u >= 'A' && u <= 'Z') skip[u - 'A' + 'a'] = m - 1 - i;
  }
  buf_.resize(kChunk);
  for (off_t pos = from; pos + static_cast<off_t>(m) <= to;) {
    const std::size_t want = std::min<std::size_t>(kChunk, static_cast<std::size_t>(to - pos));
    const ssize_t got = read_at(files_, fd_, pos, buf_.data(), want);
    if (got < 0) {
      err = errno;
      return -1;
    }
    const auto n = static_cast<std::size_t>(got);
    if (n < m) break;
    const char* b = buf_.data();
    std::size_t i = 0;
    while (i + m <= n) {
      std::size_t j = m - 1;
      while (ascii_upper(b[i + j]) == up[j]) {
        if (j == 0) return pos + static_cast<off_t>(i);
        --j;
      }
      i += skip[static_cast<unsigned char>(b[i + m - 1])];
    }
    // Goes on from the first position not tried, so up to m - 1 bytes are read again and a match
    // across two chunks is found.
    pos += static_cast<off_t>(i);
  }
  return -1;
}

// Searches from the line after `after` to the end, then from the top through `after` itself. Both
// no match and a failure give 0; err is written only on failure and not cleared here, so the
// caller has to start it at 0.
std::uint64_t ReviewCopy::find(std::string_view text, std::uint64_t after, int& err) {
  if (text.empty() || lines() == 0) return 0;
  const std::string up = upcase_ascii(std::string(text));
  const off_t start = offset_of(after + 1, err);
  const off_t end = offset_of(lines() + 1, err);
  if (start < 0 || end < 0) return 0;
  off_t at = search(up, start, end, err);
  if (at < 0) at = search(up, 0, start, err);
  return at < 0 ? 0 : line_at(at, err);
}

std::uint64_t ReviewCopy::next_of(Category c, std::uint64_t after) const {
  const auto& blocks = index_.blocks();
  auto scan = [&](std::uint64_t from, std::uint64_t to) -> std::uint64_t {
    for (std::uint64_t n = from; n <= to;) {
      const ReviewIndex::Block& b = blocks[(n - 1) / ReviewIndex::kBlockLines];
      const std::uint64_t i = (n - 1) % ReviewIndex::kBlockLines;
      const std::uint64_t word = (c == kSelected ? b.selected : b.excluded)[i / 64] >> (i % 64);
      if (word != 0) {
        n += static_cast<std::uint64_t>(std::countr_zero(word));
        // The word may reach beyond the range, so a hit past `to` does not count.
        return n <= to ? n : 0;
      }
      // Moves to the start of the next word: from index 70 it adds 58 and comes to 128. This
      // relies on kBlockLines being a multiple of 64.
      n += 64 - i % 64;
    }
    return 0;
  };
  if (std::uint64_t n = scan(after + 1, lines())) return n;
  return scan(1, std::min(after, lines()));
}

// Overwrites single bytes in place, so the copy keeps its length and the index its offsets. It
// stops at the first failure, and the bytes written before it stay.
int ReviewCopy::put_marks(const std::vector<std::pair<off_t, char>>& marks) {
  for (const auto& [offset, byte] : marks) {
    if (files_.lseek(fd_, offset, SEEK_SET) != offset) return errno;
    if (!write_all(files_, fd_, std::string_view(&byte, 1))) return errno != 0 ? errno : EIO;
  }
  // These bytes were written after the pass started its own flush, so they need one of their own.
  return files_.fsync(fd_) == 0 ? 0 : errno;
}

}  // namespace vmsel
