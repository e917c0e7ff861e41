/*
 * Lets a reader page, search and re-decide a marked copy without holding its text: a few bits are
 * kept for each line and a file offset for each block of lines, and the rest is read from the file
 * when asked for. ReviewIndex and its Decisions are filled as sinks of the pass; CopyPlaces then
 * turns line numbers into offsets and back by counting line feeds from a block's start. ReviewCopy
 * builds on both, and holds at most one trial of added rules, which is either taken, replacing the
 * rules in force, or dropped.
 */
#include "listing/review/review_copy.h"

#include <algorithm>
#include <bit>
#include <cerrno>

#include "common/ascii.h"
#include "listing/decide/limits.h"
#include "listing/review/decide_again.h"

namespace vmsel {

namespace {

constexpr std::size_t kChunk = 1 << 20;
// A block of lines is found in a few of these: most blocks are smaller.
constexpr std::size_t kPlacesChunk = 1 << 16;

// Column 1 of each line read again as the pass decided it: the lines it
// marked get their byte from before the mark back.
class AsDecided : public FirstColumn {
 public:
  // before is the number of lines ahead of the block being read, so the first line read is before
  // + 1.
  AsDecided(const ReviewIndex& index, std::uint64_t before) : index_(index), n_(before) {}
  void read(char& first, std::string_view) override {
    // Noted before the byte is put back, so that a row can show what the copy really has in column
    // 1.
    in_copy = first;
    if (const char c = index_.before_mark(++n_); c != 0) first = c;
  }
  char in_copy = 0;  // column 1 of the line last read, as the copy holds it

 private:
  const ReviewIndex& index_;
  std::uint64_t n_;
};

// Keeps the rows asked for, as the loop decides them again, each at the
// place the copy has it.
class RowSink : public LineSink {
 public:
  // starts holds the offset of line first + k at index k, and its size is also the number of rows
  // wanted.
  RowSink(std::uint64_t first, const std::vector<off_t>& starts, const AsDecided& read, const ReviewCopy::Explained& ex,
          const Tally& tally, std::vector<ReviewRow>& out)
      : first_(first), starts_(starts), read_(read), ex_(ex), tally_(tally), out_(out) {}

  bool on_line(LineView& line, const Verdict& v, std::uint32_t size) override {
    // Lines of the block ahead of the first one wanted are still decided by the loop, because the
    // sums the limits look at must run up to it; they just give no row.
    if (line.number < first_) return true;
    ReviewRow row;
    row.number = line.number;
    row.offset = starts_[line.number - first_];
    row.in_copy = read_.in_copy;
    std::string_view text = line.text;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    row.text = std::string(text.substr(0, ReviewCopy::kShownBytes));
    row.verdict = v;
    row.size = size;
    // The loop reads the size after it marks the line, so a selected line's size already is the
    // marked one.
    row.size_marked = v.category == kSelected ? size : size_when_marked(line.text, ex_.rules.P_SIZE);
    explain_line(row.reason, ex_.rules, ex_.origins, ex_.rules_name, line.text, v, size, tally_);
    if (const std::string rule = rule_cited(ex_.origins, ex_.rules_name, v);
        !rule.empty() && row.reason.ends_with(rule)) {
      // Counted from the end, which is why the reason must end with the citation: a reason of 40
      // bytes with a rule of 12 gives 28.
      row.rule_at = row.reason.size() - rule.size();
      row.rule_size = rule.size();
      row.name_size = ex_.rules_name.size();
    }
    out_.push_back(std::move(row));
    return line.number - first_ + 1 < starts_.size();
  }

 private:
  std::uint64_t first_;
  const std::vector<off_t>& starts_;
  const AsDecided& read_;
  const ReviewCopy::Explained& ex_;
  const Tally& tally_;  // as the loop counts it: an excluded line is in no sum
  std::vector<ReviewRow>& out_;
};

}  // namespace

bool Decisions::on_line(LineView&, const Verdict& v, std::uint32_t size) {
  const std::uint64_t i = lines_ % kBlockLines;
  if (i == 0) {
    Block b;
    // Stored before this line is counted: a block carries the sums of the lines ahead of it, from
    // which rows() can start its tally in the middle of the copy.
    b.getBYTES = sums_.getBYTES;
    b.totBYTES = sums_.totBYTES;
    blocks_.push_back(b);
  }
  Block& b = blocks_.back();
  if (v.category == kSelected) set(b.selected, i);
  if (v.category == kExcluded) set(b.excluded, i);
  count_line(sums_, v.category, size);
  ++lines_;
  return true;
}

// Two bits cannot tell the other categories apart, so a short line, like a number out of range,
// comes back as kRLine.
Category Decisions::category_of(std::uint64_t n) const {
  if (n < 1 || n > lines_) return kRLine;
  const Block& b = blocks_[(n - 1) / kBlockLines];
  const std::uint64_t i = (n - 1) % kBlockLines;
  if (bit(b.selected, i)) return kSelected;
  return bit(b.excluded, i) ? kExcluded : kRLine;
}

void Decisions::clear() {
  // Swapping with an empty deque gives the memory back, which a plain clear() need not do.
  std::deque<Block>().swap(blocks_);
  sums_ = {};
  lines_ = 0;
}

// The byte under a mark can matter to a list only when one of these fields starts in column 1.
// Otherwise none is stored, and before_mark answers with a blank.
ReviewIndex::ReviewIndex(const Rules& r, bool fresh)
    : fresh_(fresh),
      column_one_(r.P_FLAG == 1 || r.P_TO == 1 || r.P_AD == 1 || r.P_FROM == 1 || r.P_REM == 1) {}

void ReviewIndex::read(char& first, std::string_view before) {
  if (fresh_) FreshMarks().read(first, before);
  // Taken after an earlier run's mark was blanked, so this is the byte the line is decided on. It
  // has to last until on_line is called for the same line.
  seen_ = first;
}

bool ReviewIndex::on_line(LineView& line, const Verdict& v, std::uint32_t size) {
  const std::uint64_t i = lines_ % kBlockLines;
  if (i == 0) {
    Block b;
    // copy_at is filled in by the sink that writes the copy, so this sink must stand after that
    // one; ahead of it every block would start at 0.
    b.offset = static_cast<off_t>(line.copy_at);
    b.first_kept = static_cast<std::uint32_t>(kept_.size());
    blocks_.push_back(b);
  }
  // A line selected for its earlier mark alone had its '*' before the pass, so there is no byte to
  // put back.
  if (v.category == kSelected && v.reason != Reason::kMarked) {
    blocks_.back().marked[i / 64] |= std::uint64_t{1} << (i % 64);
    if (column_one_) kept_ += seen_;
  }
  decided_.on_line(line, v, size);
  ++lines_;
  return true;
}

// Gives the byte the pass replaced with a mark, or 0 where it made none. kept_ has one byte for
// each marked line, in line order, so the place is first_kept plus the marked lines ahead in the
// block. For i = 70, with five bits set in word 0 and bits 2 and 6 in word 1, the mask covers bits
// 0 to 5 and the place is first_kept + 5 + 1.
char ReviewIndex::before_mark(std::uint64_t n) const {
  if (n < 1 || n > lines_) return 0;
  const Block& b = blocks_[(n - 1) / kBlockLines];
  const std::uint64_t i = (n - 1) % kBlockLines;
  if (!Decisions::bit(b.marked, i)) return 0;
  if (!column_one_) return ' ';
  std::uint64_t k = b.first_kept;
  for (std::uint64_t w = 0; w < i / 64; ++w) k += static_cast<std::uint64_t>(std::popcount(b.marked[w]));
  k += static_cast<std::uint64_t>(std::popcount(b.marked[i / 64] & ((std::uint64_t{1} << (i % 64)) - 1)));
  return kept_[k];
}


// May give fewer bytes than asked for, since the buffer sets the limit; the callers go on from
// where the bytes they got end.
ssize_t CopyPlaces::read_at(off_t offset, std::size_t n) {
  buf_.resize(kPlacesChunk);
  return vmsel::read_at(files_, fd_, offset, buf_.data(), std::min(n, kPlacesChunk));
}

Outcome CopyPlaces::starts(std::uint64_t first, std::uint64_t count, std::vector<off_t>& out) {
  out.clear();
  if (first < 1 || first > index_.lines() || count == 0) return {};
  count = std::min(count, index_.lines() - first + 1);
  const std::uint64_t b = (first - 1) / ReviewIndex::kBlockLines;
  // Line feeds to pass before the first line wanted.
  std::uint64_t skip = first - 1 - b * ReviewIndex::kBlockLines;
  off_t at = index_.blocks()[b].offset;
  if (skip == 0) out.push_back(at);
  while (out.size() < count) {
    const ssize_t got = read_at(at, kPlacesChunk);
    // The copy ends before its lines: it is not as the pass wrote it.
    if (got <= 0) return unreadable(got < 0 ? errno : EIO);
    for (ssize_t i = 0; i < got && out.size() < count; ++i) {
      if (buf_[static_cast<std::size_t>(i)] != '\n') continue;
      // The feed that brings skip to 0 ends the line just ahead of the first one wanted, so it
      // falls through and its next byte is stored. For the third line of a block skip is 2: the
      // first feed is passed, the second gives the start.
      if (skip > 0 && --skip > 0) continue;
      out.push_back(at + i + 1);
    }
    at += got;
  }
  return {};
}

Outcome CopyPlaces::start_of(std::uint64_t n, off_t& at) {
  if (n > index_.lines()) {
    struct stat st;
    if (files_.fstat(fd_, &st) != 0) return unreadable(errno);
    at = st.st_size;
    return {};
  }
  std::vector<off_t> one;
  if (Outcome o = starts(n, 1, one); o.failed()) return o;
  if (one.empty()) return unreadable(EIO);
  at = one.front();
  return {};
}

Outcome CopyPlaces::line_at(off_t offset, std::uint64_t& n) {
  const auto& blocks = index_.blocks();
  n = 0;
  if (blocks.empty()) return {};
  auto it = std::upper_bound(blocks.begin(), blocks.end(), offset,
                             [](off_t o, const ReviewIndex::Block& b) { return o < b.offset; });
  n = 1;
  if (it == blocks.begin()) return {};
  const auto b = static_cast<std::uint64_t>(it - blocks.begin()) - 1;
  std::uint64_t feeds = 0;
  for (off_t from = blocks[b].offset; from < offset;) {
    // Asks for no byte at or past the offset: a line feed standing there belongs to the line
    // sought and must not be counted.
    const ssize_t got = read_at(from, static_cast<std::size_t>(offset - from));
    if (got <= 0) return unreadable(got < 0 ? errno : EIO);
    feeds += static_cast<std::uint64_t>(std::count(buf_.data(), buf_.data() + got, '\n'));
    from += got;
  }
  n = std::min(index_.lines(), b * ReviewIndex::kBlockLines + 1 + feeds);
  return {};
}

// All that one set of rules decides with, kept as a unit. It is held through a pointer, so taking
// a trial does not move the rules its classifier was made from.
struct ReviewCopy::Deciding {
  Rules rules;
  RuleOrigins origins;
  std::unique_ptr<Classifier> classifier;
  Decisions decisions;
};

ReviewCopy::ReviewCopy(FileOps& files, int fd, ReviewIndex& index, const Classifier& classifier,
                       Explained explained, ReadAgain again)
    : files_(files), fd_(fd), index_(index), classifier_(classifier), explained_(std::move(explained)),
      again_(again), reader_(files, fd), places_(files, fd, index) {}

// Defined here because deleting a Deciding needs the complete type.
ReviewCopy::~ReviewCopy() = default;

// These switch to a taken trial together: with a mix, a line would be explained by rules other
// than those that decided it.
const Classifier& ReviewCopy::classifier() const { return now_ ? *now_->classifier : classifier_; }
const Decisions& ReviewCopy::decisions() const { return now_ ? now_->decisions : index_.decisions(); }
const Rules& ReviewCopy::rules() const { return now_ ? now_->rules : explained_.rules; }
const RuleOrigins& ReviewCopy::origins() const { return now_ ? now_->origins : explained_.origins; }
ReviewCopy::Explained ReviewCopy::explained() const { return {rules(), origins(), explained_.rules_name}; }

Category ReviewCopy::category_of(std::uint64_t n, bool trial) const {
  // Asked for the trial when none is held, this answers from the decisions in force.
  return (trial && trial_ ? trial_->decisions : decisions()).category_of(n);
}

Tally ReviewCopy::sums() const { return decisions().sums(); }

namespace {

// The last line added alone, with the columns of the rules: what it would
// exclude of a line if nothing else stood in the way. Null for a line
// that excludes nothing by a list.
std::unique_ptr<Rules> alone(const Rules& with, std::string_view line) {
  const KeyRow* key = rule_key_of(line);
  if (key == nullptr || key->role != Role::kExclude || key->list < 0) return nullptr;
  // Starts from rules with no entries of the others, so that no keep or other exclusion can decide
  // in place of the added line.
  auto r = std::make_unique<Rules>();
  for (const ColumnRow& c : kColumns) r.get()->*c.at = with.*c.at;
  r->PERSONAL = 1;
  apply_rules_line(line, *r);
  return r;
}

// How many of a list's bits are set in `now` and not in `before`.
std::uint64_t gained(const Decisions::Bits& now, const Decisions::Bits& before) {
  std::uint64_t n = 0;
  // A line that lost its bit is not subtracted: from 0110 to 1100 one line is gained, though the
  // number of set bits is unchanged.
  for (std::size_t w = 0; w < now.size(); ++w) n += static_cast<std::uint64_t>(std::popcount(now[w] & ~before[w]));
  return n;
}

}  // namespace

Outcome ReviewCopy::try_rules(const std::vector<std::string>& added, const ReadProgress& progress, RulesTrial& trial) {
  trial = {};
  // The last trial goes before anything can fail, so after a failure or a stop there is none to
  // take by mistake.
  trial_.reset();
  if (again_.listing == nullptr) return failure(Outcome::kListingUnreadable, 0, "the listing cannot be read again");
  auto d = std::make_unique<Deciding>();
  // Built on the rules the review opened with, not on those of a trial taken since, so added must
  // list every line added so far, the taken ones too.
  d->rules = explained_.rules;
  d->origins = explained_.origins;
  for (std::size_t i = 0; i < added.size(); ++i) {
    const LineEffect e = apply_rules_line(added[i], d->rules);
    note_origin(d->origins, again_.first_added_line + static_cast<int>(i), added[i], e);
  }
  d->classifier = std::make_unique<Classifier>(d->rules);
  const std::unique_ptr<Rules> last = added.empty() ? nullptr : alone(d->rules, added.back());
  const std::unique_ptr<Classifier> last_alone = last ? std::make_unique<Classifier>(*last) : nullptr;
  AgainCounts counts;
  if (Outcome o = decide_again(*again_.listing, again_.fresh, *d->classifier, last_alone.get(), lines(), progress,
                               d->decisions, counts);
      o.failed())
    return o;
  if (counts.stopped) {
    trial.stopped = true;
    return {};
  }
  // The comparison is with the decisions in force, which may be those of an earlier trial. Both
  // sides cut the lines into blocks alike, so block b holds the same lines in each.
  const auto& before = decisions().blocks();
  const auto& now = d->decisions.blocks();
  for (std::size_t b = 0; b < now.size() && b < before.size(); ++b) {
    trial.now_excluded += gained(now[b].excluded, before[b].excluded);
    trial.now_selected += gained(now[b].selected, before[b].selected);
  }
  trial.marked_found = counts.marked_found;
  trial.sums = d->decisions.sums();
  trial_ = std::move(d);
  return {};
}

void ReviewCopy::take_trial() {
  if (!trial_) return;
  // A set taken earlier is freed here. The index stays in use after this for its block offsets and
  // for the bytes under the marks.
  now_ = std::move(trial_);
  // The pass's decisions are not looked at again.
  index_.decisions().clear();
}

void ReviewCopy::drop_trial() { trial_.reset(); }

// Rows are decided again and not looked up, because the index keeps neither the reason nor the
// size. Reading starts at the head of the block with the first row, with the sums, the line number
// and the bytes under the marks set as they stood there, so that the limits fall on the same lines
// as in the full walk.
Outcome ReviewCopy::rows(std::uint64_t first, std::uint64_t count, std::vector<ReviewRow>& out) {
  out.clear();
  if (first < 1 || first > lines() || count == 0) return {};
  // Comes first because the sink needs an offset for each row, and because a copy that has become
  // too short is found here.
  if (Outcome o = places_.starts(first, count, starts_); o.failed()) return o;
  const std::uint64_t b = (first - 1) / ReviewIndex::kBlockLines;
  const ReviewIndex::Block& block = index_.blocks()[b];
  const Decisions::Block& decided = decisions().blocks()[b];
  if (!reader_.seek(block.offset)) return unreadable(reader_.error());
  // Read from a block's first line on, never from the file's start: three
  // bytes EF BB BF there are a line's text.
  AsDecided as_decided(index_, b * ReviewIndex::kBlockLines);
  LineReader lines(reader_, &as_decided, false);
  Tally tally;
  tally.getBYTES = decided.getBYTES;
  tally.totBYTES = decided.totBYTES;
  LineCounts counts;
  // The loop numbers lines from this count, so the first line it reads in block 2 is 2 *
  // kBlockLines + 1.
  counts.lines = b * ReviewIndex::kBlockLines;
  const Explained ex = explained();
  RowSink sink(first, starts_, as_decided, ex, tally, out);
  // kRule, because the explanation names the rule behind the decision and not just the category.
  walk_listing(lines, classifier(), Decide::kRule, sink, tally, counts);
  if (reader_.failed()) return unreadable(reader_.error());
  return {};
}

namespace {

// Horspool's search, with ASCII case ignored, for an upper-case text: the
// copy is read in large chunks, so a search through millions of lines
// takes a fraction of a second. No match spans two lines: the text holds
// no line end.
class Horspool {
 public:
  // The text must have at least one byte and must outlive the object, which keeps a reference to
  // it.
  explicit Horspool(const std::string& up) : up_(up) {
    const std::size_t m = up.size();
    skip_.fill(m);
    // The last byte is left out, or its own skip would be 0 and the search would stand still. For
    // "ABCB" the skips are A 3, B 2, C 1 and any other byte 4.
    for (std::size_t i = 0; i + 1 < m; ++i) {
      const auto u = static_cast<unsigned char>(up[i]);
      skip_[u] = m - 1 - i;
      // The chunk is not turned to upper case, so the small letter needs the same skip as the
      // capital.
      if (u >= 'A' && u <= 'Z') skip_[u - 'A' + 'a'] = m - 1 - i;
    }
  }

  // The first match in b[from, n), or npos; in next, where the search
  // would go on.
  std::size_t first(const char* b, std::size_t from, std::size_t n, std::size_t& next) const {
    const std::size_t m = up_.size();
    std::size_t i = from;
    while (i + m <= n) {
      std::size_t j = m - 1;
      while (ascii_upper(b[i + j]) == up_[j]) {
        // Tested before the decrement, as j is unsigned and would wrap below 0.
        if (j == 0) {
          next = i + 1;
          return i;
        }
        --j;
      }
      i += skip_[static_cast<unsigned char>(b[i + m - 1])];
    }
    // The first place where a match could still begin: fewer bytes than the text are left from
    // here, so the caller must read on from it.
    next = i;
    return std::string::npos;
  }

  std::size_t last(const char* b, std::size_t n) const {
    std::size_t found = std::string::npos, next = 0;
    // Goes on one byte after each match, so of overlapping matches too the last is found.
    for (std::size_t at; (at = first(b, next, n, next)) != std::string::npos;) found = at;
    return found;
  }

 private:
  const std::string& up_;
  std::array<std::size_t, 256> skip_;
};

}  // namespace

bool ReviewCopy::Reading::read(std::uint64_t n) {
  // Both halves of a search that wraps share one Reading, so the count runs on from the first into
  // the second; it is capped because the halves can overlap or read a few bytes twice.
  done += n;
  if (progress && !progress(std::min(done, total), total)) stopped = true;
  return !stopped;
}

// Finds the first match lying wholly in [from, to). at stays -1 when there is none and also when
// the progress stopped the search, which reading.stopped tells apart.
Outcome ReviewCopy::search(const std::string& up, off_t from, off_t to, off_t& at, Reading& reading) {
  at = -1;
  const std::size_t m = up.size();
  const Horspool text(up);
  buf_.resize(kChunk);
  for (off_t pos = from; pos + static_cast<off_t>(m) <= to;) {
    const std::size_t want = std::min<std::size_t>(kChunk, static_cast<std::size_t>(to - pos));
    const ssize_t got = read_at(files_, fd_, pos, buf_.data(), want);
    if (got < 0) return unreadable(errno);
    const auto n = static_cast<std::size_t>(got);
    // The file ended short of the range. Going on would not move pos, because a chunk smaller than
    // the text gives next = 0.
    if (n < m) break;
    std::size_t next = 0;
    if (const std::size_t i = text.first(buf_.data(), 0, n, next); i != std::string::npos) {
      at = pos + static_cast<off_t>(i);
      return {};
    }
    // Steps back over the tail in which a match may have begun: for a text of 5 bytes and a full
    // chunk of 1,048,576, next is at least 1,048,572, so up to four bytes are read again.
    pos += static_cast<off_t>(next);
    if (!reading.read(next)) return {};
  }
  return {};
}

Outcome ReviewCopy::search_back(const std::string& up, off_t from, off_t to, off_t& at, Reading& reading) {
  at = -1;
  const auto m = static_cast<off_t>(up.size());
  const Horspool text(up);
  buf_.resize(kChunk);
  for (off_t end = to; end - from >= m;) {
    const off_t start = std::max<off_t>(from, end - static_cast<off_t>(kChunk));
    const ssize_t got = read_at(files_, fd_, start, buf_.data(), static_cast<std::size_t>(end - start));
    if (got < 0) return unreadable(errno);
    if (const std::size_t i = text.last(buf_.data(), static_cast<std::size_t>(got)); i != std::string::npos) {
      at = start + static_cast<off_t>(i);
      return {};
    }
    // The chunk that starts at from was the last one; without this the end would be set again to
    // from + m - 1.
    if (start == from) break;
    // The next chunk ends where a match across this one's start would.
    end = start + m - 1;
    // The m - 1 bytes shared with the next chunk are left out, since that chunk counts them. With
    // start 1000 and a text of 5 bytes it ends at 1004, which takes in a match at 999 but not one
    // at 1000 again.
    if (!reading.read(static_cast<std::uint64_t>(got - (m - 1)))) return {};
  }
  return {};
}

Outcome ReviewCopy::find(std::string_view text, std::uint64_t after, std::uint64_t& found,
                         const ReadProgress& progress) {
  found = 0;
  if (text.empty() || lines() == 0) return {};
  const std::string up = upcase_ascii(std::string(text));
  off_t start = 0, end = 0, at = -1;
  // The search begins on the line below after and wraps to the top, so the line after itself is
  // looked at in the second half and is found when no other line has the text. The split falls on
  // a line's start, and a text without a line end cannot match across it.
  if (Outcome o = places_.start_of(after + 1, start); o.failed()) return o;
  if (Outcome o = copy_end(end); o.failed()) return o;
  Reading reading{progress, 0, static_cast<std::uint64_t>(end)};
  if (Outcome o = search(up, start, end, at, reading); o.failed()) return o;
  if (at < 0 && !reading.stopped)
    if (Outcome o = search(up, 0, start, at, reading); o.failed()) return o;
  if (at < 0) return {};
  return places_.line_at(at, found);
}

Outcome ReviewCopy::find_back(std::string_view text, std::uint64_t before, std::uint64_t& found,
                              const ReadProgress& progress) {
  found = 0;
  if (text.empty() || lines() == 0) return {};
  const std::string up = upcase_ascii(std::string(text));
  off_t start = 0, end = 0, at = -1;
  if (Outcome o = places_.start_of(std::clamp<std::uint64_t>(before, 1, lines() + 1), start); o.failed()) return o;
  if (Outcome o = copy_end(end); o.failed()) return o;
  Reading reading{progress, 0, static_cast<std::uint64_t>(end)};
  if (Outcome o = search_back(up, 0, start, at, reading); o.failed()) return o;
  if (at < 0 && !reading.stopped)
    if (Outcome o = search_back(up, start, end, at, reading); o.failed()) return o;
  if (at < 0) return {};
  return places_.line_at(at, found);
}

std::uint64_t ReviewCopy::next_of(Category c, std::uint64_t after) const {
  const auto& blocks = decisions().blocks();
  auto scan = [&](std::uint64_t from, std::uint64_t to) -> std::uint64_t {
    for (std::uint64_t n = from; n <= to;) {
      const Decisions::Block& b = blocks[(n - 1) / ReviewIndex::kBlockLines];
      const std::uint64_t i = (n - 1) % ReviewIndex::kBlockLines;
      // The shift drops the lines ahead of n, so the trailing zeros are the distance to the next
      // hit: from i = 70, a bit at 75 gives 5. Any category but kSelected is looked for among the
      // excluded lines.
      const std::uint64_t word = (c == kSelected ? b.selected : b.excluded)[i / 64] >> (i % 64);
      if (word != 0) {
        n += static_cast<std::uint64_t>(std::countr_zero(word));
        // The word may reach past the range, so a hit beyond to counts as none.
        return n <= to ? n : 0;
      }
      // On to the next word's first bit: from i = 70 this adds 58 and gives 128.
      n += 64 - i % 64;
    }
    return 0;
  };
  if (std::uint64_t n = scan(after + 1, lines())) return n;
  return scan(1, std::min(after, lines()));
}

// Confirms, before a byte is written over, that it is still the expected one and that a line
// begins there.
Outcome CopyPlaces::at_column_one(off_t offset, char was) {
  const Outcome misplaced = unwritable(0, "a mark of the review would not fall on column 1 of its line in the copy");
  char bytes[kByteOrderMark.size() + 1];
  const bool after_mark = offset == static_cast<off_t>(kByteOrderMark.size());
  // One byte ahead is enough to see a line feed: offset 500 reads 499 and 500. Right behind a
  // possible byte-order mark the read starts at 0, to compare all of the mark.
  const off_t from = offset == 0 ? 0 : after_mark ? 0 : offset - 1;
  const std::size_t n = static_cast<std::size_t>(offset - from) + 1;
  const ssize_t got = vmsel::read_at(files_, fd_, from, bytes, n);
  if (got < 0) return unwritable(errno);
  if (static_cast<std::size_t>(got) != n || bytes[n - 1] != was) return misplaced;
  // The file's first byte is a line's only where no byte-order mark
  // stands before the first line.
  if (offset == 0) return index_.blocks().front().offset == 0 ? Outcome{} : misplaced;
  // Offset 0 has returned by now, so n is at least 2 and there is a byte ahead to look at.
  const bool line_start = bytes[n - 2] == '\n';
  const bool mark_start = after_mark && std::string_view(bytes, kByteOrderMark.size()) == kByteOrderMark &&
                          index_.blocks().front().offset == offset;
  return line_start || mark_start ? Outcome{} : misplaced;
}

Outcome CopyPlaces::put_marks(const std::vector<ColumnOne>& marks) {
  for (const ColumnOne& m : marks) {
    // Checked mark by mark, just before the write, so the first misplaced one ends the work with
    // the marks ahead of it already written.
    if (Outcome o = at_column_one(m.offset, m.was); o.failed()) return o;
    if (files_.lseek(fd_, m.offset, SEEK_SET) != m.offset || !write_all(files_, fd_, std::string_view(&m.now, 1)))
      return unwritable(errno != 0 ? errno : EIO);
  }
  // One flush after the last mark serves them all, and success is returned only once it is done.
  if (files_.fsync(fd_) != 0) return unwritable(errno);
  return {};
}

}  // namespace vmsel
