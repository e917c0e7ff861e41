#include "listing/files/rules_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "common/signals.h"
#include "listing/files/listing_file.h"
#include "listing/files/own_file.h"
#include "listing/files/replace.h"

namespace vmsel {

namespace {

constexpr char kCtrlZ = '\x1a';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// What cannot stand in a rules line: it would end the line, the file, or
// the reading of every rule (a NUL byte).
constexpr std::string_view kNotInALine{"\n\r\x1a\0", 4};

constexpr HeldAs kHeldAsRules{
    Outcome::kRulesUnwritable,
    Outcome::kRulesChangedSinceRead,
    "the rules file was replaced since it was read",
    "the rules file's name now leads to another file",
    "the rules file was changed since it was read",
    "another run is using the rules file",
    "the new rules file beside it is no longer this run's file",
    "a file put in the rules file's place meanwhile is left under the new file's name",
};

// The new lines as they go between the text and the rest.
std::string added_text(const RulesEnding& ending, const std::vector<std::string>& lines) {
  std::string out(ending.before_lines());
  for (const std::string& line : lines) {
    out += line;
    out += ending.line_end();
  }
  return out;
}

// A failure the listing's machinery gave of the new file, as the rules'
// kind: only the kinds it can give are turned.
Outcome as_rules(Outcome o) {
  if (o.kind == Outcome::kListingUnwritable) o.kind = Outcome::kRulesUnwritable;
  if (o.kind == Outcome::kCopyChanged) {
    o = failure(Outcome::kRulesUnwritable, 0, "the new rules file beside it was changed by something else");
  }
  return o;
}

// Opened and locked under the name it was read by, and the file read, as
// it was read.
Outcome open_as_read(ListingFile& l, const RulesRead& read) {
  if (Outcome o = open_listing(l); o.failed()) {
    o.kind = Outcome::kRulesUnwritable;
    return o;
  }
  l.read_as = read.read_as;
  return check_unchanged(l);
}

// The rules file's bytes with the lines added, in a file of the run's own
// beside it, whole and on disk before it is named, then put in its place.
Outcome write_beside(ListingFile& l, ScratchFiles& scratch, const RulesEnding& ending,
                     const std::vector<std::string>& lines) {
  FileOps& files = l.files;
  const Place beside{l.dir.get(), dir_of(l.path), nullptr, ScratchFiles::kNewRules};
  OwnFile out(files);
  if (Outcome o = make_own_file(files, scratch, beside, O_WRONLY, false, out, Outcome::kRulesUnwritable); o.failed())
    return o;
  const int fd = out.fd.get();
  const int from = l.fd.get();
  const auto text_end = static_cast<off_t>(ending.text_end());
  if (!copy_range(files, from, 0, text_end, fd) || !write_all(files, fd, added_text(ending, lines)) ||
      !copy_range(files, from, text_end, std::numeric_limits<off_t>::max(), fd) ||
      !take_over_mode(files, fd, l.read_as) || files.fsync(fd) != 0)
    return failure(Outcome::kRulesUnwritable, errno);
  if (Outcome o = note_as_made(files, fd, out.as_made); o.failed()) return as_rules(o);
  if (Outcome o = check_unchanged(l); o.failed()) return o;
  // Named and put in place with nothing slow between, and the lock held
  // until it is done.
  SignalBlock hold;
  if (Outcome o = name_own_file(files, scratch, beside, out, Outcome::kRulesUnwritable); o.failed()) return o;
  // Naming it changed its status time.
  if (Outcome o = note_status_change(files, fd, out.as_made, out.path); o.failed()) return as_rules(o);
  return as_rules(put_in_place(l, scratch, ScratchFiles::kNewRules, out, fd, out.as_made));
}

}  // namespace

void RulesEnding::feed(std::string_view piece) {
  fed_ += piece.size();
  if (ended_) return;
  const std::size_t z = piece.find(kCtrlZ);
  const std::string_view text = piece.substr(0, z);
  ended_ = z != std::string_view::npos;
  if (text.empty()) return;
  if (!seen_lf_) {
    if (const std::size_t lf = text.find('\n'); lf != std::string_view::npos) {
      seen_lf_ = true;
      const char before = lf > 0 ? text[lf - 1] : last_;
      lf_only_ = (text_size_ == 0 && lf == 0) || before != '\r';
    }
  }
  line_feeds_ += static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  if (head_.size() < kByteOrderMark.size())
    head_ += text.substr(0, kByteOrderMark.size() - head_.size());
  last_ = text.back();
  text_size_ += text.size();
}

bool RulesEnding::lines_unended() const {
  const std::uint64_t mark = head_ == kByteOrderMark ? kByteOrderMark.size() : 0;
  return text_size_ > mark && last_ != '\n';
}

std::string_view RulesEnding::before_lines() const {
  if (!lines_unended()) return {};
  return last_ == '\r' ? "\n" : line_end();
}

int RulesEnding::next_line() const {
  return 1 + static_cast<int>(line_feeds_) + (lines_unended() ? 1 : 0);
}

std::string rules_with_lines(std::string_view bytes, const std::vector<std::string>& lines) {
  if (lines.empty()) return std::string(bytes);
  RulesEnding ending;
  ending.feed(bytes);
  const auto end = static_cast<std::size_t>(ending.text_end());
  return std::string(bytes.substr(0, end)) + added_text(ending, lines) + std::string(bytes.substr(end));
}

int next_rules_line(std::string_view bytes) {
  RulesEnding ending;
  ending.feed(bytes);
  return ending.next_line();
}

bool read_ending(FileOps& files, int fd, RulesEnding& ending) {
  std::string buf(1 << 16, '\0');
  for (off_t at = 0;;) {
    const ssize_t n = read_at(files, fd, at, buf.data(), buf.size());
    if (n < 0) return false;
    if (n == 0) return true;
    ending.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    at += n;
  }
}

Outcome add_rules_lines(FileOps& files, ScratchFiles& scratch, const RulesRead& read,
                        const std::vector<std::string>& lines) {
  if (lines.empty()) return {};
  for (const std::string& line : lines)
    if (line.find_first_of(kNotInALine) != std::string::npos)
      return failure(Outcome::kRulesUnwritable, EINVAL, "a new rule holds a line end, a Ctrl-Z or a NUL byte");
  ListingFile l(files, read.name);
  l.held_as = &kHeldAsRules;
  if (Outcome o = open_as_read(l, read); o.failed()) return o;
  if (kept_read_only(l)) return failure(Outcome::kRulesUnwritable, EACCES, "it is read-only");
  RulesEnding ending;
  if (!read_ending(files, l.fd.get(), ending)) return failure(Outcome::kRulesUnwritable, errno);
  remove_dead_runs_copies(l);
  if (Outcome o = write_beside(l, scratch, ending, lines); o.failed()) return o;
  sync_dir(files, l.dir.get());
  return {};
}

}  // namespace vmsel
