#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_text.h"
#include "common/file_ops.h"
#include "common/outcome.h"
#include "listing/decide/classify.h"
#include "listing/decide/explain.h"
#include "listing/files/listing_file.h"
#include "listing/pass/line_reader.h"
#include "listing/decide/tally.h"
#include "listing/pass/walk.h"
#include "rules/rules.h"

namespace vmsel {

// One line of the marked copy as the review shows it.
struct ReviewRow {
  std::uint64_t number = 0;  // from 1
  off_t offset = 0;          // where it starts in the copy
  char in_copy = 0;          // its column 1 as the copy holds it
  std::string text;          // its first bytes as in the copy, without the line feed
  Verdict verdict;
  std::uint32_t size = 0;         // as the sums count it
  std::uint32_t size_marked = 0;  // as they would count it marked
  std::string reason;             // why, as the dry run says it
  // Where reason names the rules-file line that decided it ("B.CFG:9
  // 'T>WX'", always its end): from rule_at, rule_size bytes, of which the
  // rules file's name takes the first name_size. rule_size is 0 where no
  // line did.
  std::size_t rule_at = 0, rule_size = 0, name_size = 0;
};

// Told, during a long read of the copy, how many of its bytes are read of
// how many there are to read; false stops the read.
using ReadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// What the rules decided of each line, noted as the lines go by, in
// memory that grows by a few bits a line: for each block of kBlockLines
// lines the sums and so the budget as they stood before it, and a bit a
// line for the lines selected and for the lines excluded. A new rule
// decides every line again into a new one of these.
class Decisions : public LineSink {
 public:
  static constexpr std::uint64_t kBlockLines = 256;
  using Bits = std::array<std::uint64_t, kBlockLines / 64>;
  struct Block {
    std::uint64_t getBYTES = 0, totBYTES = 0;
    Bits selected{}, excluded{};
  };

  bool on_line(LineView& line, const Verdict& verdict, std::uint32_t size) override;

  std::uint64_t lines() const { return lines_; }
  const std::deque<Block>& blocks() const { return blocks_; }
  // The sums over every line.
  const Tally& sums() const { return sums_; }
  // kSelected or kExcluded as the rules decided line n (from 1); kRLine for
  // a line that is neither (an R-line or a short line).
  Category category_of(std::uint64_t n) const;
  // Lets the memory go.
  void clear();

  static bool bit(const Bits& bits, std::uint64_t i) { return (bits[i / 64] >> (i % 64) & 1) != 0; }

 private:
  static void set(Bits& bits, std::uint64_t i) { bits[i / 64] |= std::uint64_t{1} << (i % 64); }

  std::deque<Block> blocks_;  // grows without a second copy of itself
  Tally sums_;
  std::uint64_t lines_ = 0;
};

// What the pass leaves for the review, noted as the lines go by, in
// memory that grows by a few bytes a line: for each block of kBlockLines
// lines where its first line starts in the copy (as the copy's writer
// counted it), a bit a line for those the pass marked (their column 1
// before the mark is a blank, or, where a field of the column table
// begins in column 1, kept), and what the rules decided (Decisions). No
// text of the listing is kept. A sink after the copy's.
class ReviewIndex : public LineSink, public FirstColumn {
 public:
  static constexpr std::uint64_t kBlockLines = Decisions::kBlockLines;

  // fresh: a '*' of an earlier run is taken as a blank (as FreshMarks).
  ReviewIndex(const Rules& rules, bool fresh);

  void read(char& first, std::string_view before) override;
  bool on_line(LineView& line, const Verdict& verdict, std::uint32_t size) override;

  std::uint64_t lines() const { return lines_; }
  // Column 1 of line n (from 1) as it was decided, where the pass marked
  // it; 0 where it did not.
  char before_mark(std::uint64_t n) const;

  struct Block {
    off_t offset = 0;  // of its first line's column 1: after a byte-order mark in the first block
    Decisions::Bits marked{};
    std::uint32_t first_kept = 0;  // index in kept_ of its first line's byte
  };
  const std::deque<Block>& blocks() const { return blocks_; }
  // What the pass's rules decided; cleared once a new rule decides instead.
  Decisions& decisions() { return decided_; }
  const Decisions& decisions() const { return decided_; }

 private:
  bool fresh_;
  bool column_one_;  // a field of the column table begins in column 1
  char seen_ = ' ';  // column 1 of the line being read, as decided
  std::deque<Block> blocks_;
  std::string kept_;  // column 1 of the marked lines, only with column_one_
  Decisions decided_;
  std::uint64_t lines_ = 0;
};

// A mark the review writes: column 1 of the line at offset, which held
// `was` when the review read it, becomes `now`.
struct ColumnOne {
  off_t offset;
  char was, now;
  bool operator==(const ColumnOne&) const = default;
};

// Where each line lies in the marked copy: its block's start from the
// index, then, within the block, after as many line feeds of the copy as
// lines before it (every line there ends CR LF; a byte-order mark can only
// stand before the first block). The one place the review's rows, its
// search and its marks take a line's offset from.
class CopyPlaces {
 public:
  CopyPlaces(FileOps& files, int fd, const ReviewIndex& index) : files_(files), fd_(fd), index_(index) {}

  // Where lines first to first + count - 1 start, as far as there are;
  // kCopyUnreadable when the copy cannot be read or ends before them.
  Outcome starts(std::uint64_t first, std::uint64_t count, std::vector<off_t>& out);
  // Where line n starts; past the last line, the copy's end.
  Outcome start_of(std::uint64_t n, off_t& at);
  // The line that holds the byte at offset (one before the first line: the
  // first).
  Outcome line_at(off_t offset, std::uint64_t& n);

  // Sets column 1 of each line (at the offset start_of or a row gave it)
  // to its byte, then flushes the copy to disk. Each byte is written only
  // where it still lands on column 1 of that line as the review read it:
  // the byte before is a line feed, the file's start, or the end of a
  // byte-order mark that begins the file, and the byte there is the one
  // the line held. Anything else stops the marking there:
  // kListingUnwritable, saying so.
  Outcome put_marks(const std::vector<ColumnOne>& marks);

 private:
  // Reads up to n bytes at offset into buf_; how many, or -1.
  ssize_t read_at(off_t offset, std::size_t n);
  // kDone when the byte at offset is column 1 of a line holding `was`
  // there.
  Outcome at_column_one(off_t offset, char was);

  FileOps& files_;
  int fd_;
  const ReviewIndex& index_;
  std::vector<char> buf_;
};

// What deciding every line again with rules lines added found.
struct RulesTrial {
  bool stopped = false;  // told to stop: nothing changed
  // Lines whose category by the rules changed, each way.
  std::uint64_t now_excluded = 0, now_selected = 0;
  // Lines an earlier run marked that the last line added, an exclusion,
  // would have excluded: a mark in column 1 keeps a line selected.
  std::uint64_t marked_found = 0;
  Tally sums;  // of every line, as the trial decides them
};

// Where the lines are read again to be decided by rules added: the
// listing, still open as the pass read it.
struct ReadAgain {
  const ListingFile* listing = nullptr;
  bool fresh = false;        // as the pass took a '*' of an earlier run
  int first_added_line = 1;  // in the rules file, of the first line added
};

// What the review asks of the marked copy.
class ReviewSource {
 public:
  virtual ~ReviewSource() = default;
  virtual std::uint64_t lines() const = 0;
  // Lines first to first + count - 1, as far as there are;
  // kCopyUnreadable when the copy cannot be read.
  virtual Outcome rows(std::uint64_t first, std::uint64_t count, std::vector<ReviewRow>& out) = 0;
  // In found, the first line after line `after` that holds text, ASCII
  // case ignored, going on from line 1 past the end, to `after` itself; 0
  // when none does, or when progress stopped the search.
  virtual Outcome find(std::string_view text, std::uint64_t after, std::uint64_t& found,
                       const ReadProgress& progress = {}) = 0;
  // The same backwards: the last line before line `before`, going on from
  // the last line back, to `before` itself.
  virtual Outcome find_back(std::string_view text, std::uint64_t before, std::uint64_t& found,
                            const ReadProgress& progress = {}) = 0;
  // The same for the first line of category c (kSelected or kExcluded) as
  // the rules decided it.
  virtual std::uint64_t next_of(Category c, std::uint64_t after) const = 0;

  // The rules the lines are decided by, with where each came from; the
  // rules-file line the first rule added gets.
  virtual const Rules& rules() const = 0;
  virtual const RuleOrigins& origins() const = 0;
  virtual int first_added_line() const = 0;
  // Whether the listing can be read again, as rules added need.
  virtual bool can_add_rules() const = 0;
  // Decides every line again as the rules file with `added` at its end
  // would: the trial, held until take_trial or drop_trial. A listing that
  // is no longer as the pass read it is kListingUnreadable.
  virtual Outcome try_rules(const std::vector<std::string>& added, const ReadProgress& progress,
                            RulesTrial& trial) = 0;
  // The trial's rules become the ones the lines are decided by.
  virtual void take_trial() = 0;
  virtual void drop_trial() = 0;
  // Line n as the rules now decide it, or as the trial does.
  virtual Category category_of(std::uint64_t n, bool trial = false) const = 0;
  // The sums of every line as the rules now decide them.
  virtual Tally sums() const = 0;
};

// The marked copy, open on fd, read back through the index: each line as
// shown is decided again by the one loop, from the sums of its block, with
// column 1 as it was decided.
class ReviewCopy : public ReviewSource {
 public:
  struct Explained {
    const Rules& rules;
    const RuleOrigins& origins;
    std::string rules_name;
  };
  ReviewCopy(FileOps& files, int fd, ReviewIndex& index, const Classifier& classifier, Explained explained,
             ReadAgain again = {});
  ~ReviewCopy() override;

  std::uint64_t lines() const override { return index_.lines(); }
  Outcome rows(std::uint64_t first, std::uint64_t count, std::vector<ReviewRow>& out) override;
  Outcome find(std::string_view text, std::uint64_t after, std::uint64_t& found,
               const ReadProgress& progress = {}) override;
  Outcome find_back(std::string_view text, std::uint64_t before, std::uint64_t& found,
                    const ReadProgress& progress = {}) override;
  std::uint64_t next_of(Category c, std::uint64_t after) const override;
  const Rules& rules() const override;
  const RuleOrigins& origins() const override;
  int first_added_line() const override { return again_.first_added_line; }
  bool can_add_rules() const override { return again_.listing != nullptr; }
  Outcome try_rules(const std::vector<std::string>& added, const ReadProgress& progress, RulesTrial& trial) override;
  void take_trial() override;
  void drop_trial() override;
  Category category_of(std::uint64_t n, bool trial = false) const override;
  Tally sums() const override;

  // The marks put into the copy, as CopyPlaces::put_marks puts them.
  Outcome put_marks(const std::vector<ColumnOne>& marks) { return places_.put_marks(marks); }

  // Of each row, as much as a wide terminal shows after a few steps
  // sideways.
  static constexpr std::size_t kShownBytes = 4096;

  // How far a search has come, told to its progress.
  struct Reading {
    const ReadProgress& progress;
    std::uint64_t done = 0, total = 0;
    bool stopped = false;
    // Counts n more bytes read; false once progress says stop.
    bool read(std::uint64_t n);
  };

 private:
  // In at, the first (backward: the last) offset in [from, to) where the
  // (upper-case) text starts, or -1.
  Outcome search(const std::string& up, off_t from, off_t to, off_t& at, Reading& reading);
  Outcome search_back(const std::string& up, off_t from, off_t to, off_t& at, Reading& reading);
  // Where the copy's lines end.
  Outcome copy_end(off_t& end) { return places_.start_of(lines() + 1, end); }

  // A set of rules the lines are decided by: the pass's, or with lines
  // added.
  struct Deciding;
  const Classifier& classifier() const;
  const Decisions& decisions() const;
  Explained explained() const;

  FileOps& files_;
  int fd_;
  ReviewIndex& index_;
  const Classifier& classifier_;
  Explained explained_;
  ReadAgain again_;
  std::unique_ptr<Deciding> now_, trial_;  // now_ null: the pass's rules
  DosReader reader_;
  CopyPlaces places_;
  std::vector<char> buf_;
  std::vector<off_t> starts_;
};

}  // namespace vmsel
