#include "listing/files/rules_file.h"

#include <algorithm>
#include <cerrno>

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

// The bytes the reader reads: those before the first Ctrl-Z.
std::string_view read_part(std::string_view bytes) { return bytes.substr(0, bytes.find(kCtrlZ)); }

// The lines of what the reader reads, after the byte-order mark.
std::string_view lines_part(std::string_view text) {
  return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

std::string_view line_end_of(std::string_view text) {
  const std::size_t lf = text.find('\n');
  return lf != std::string_view::npos && (lf == 0 || text[lf - 1] != '\r') ? "\n" : "\r\n";
}

bool last_line_unended(std::string_view lines) { return !lines.empty() && lines.back() != '\n'; }

bool read_all(FileOps& files, int fd, std::string& out) {
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = files.read(fd, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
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

// The new bytes in a file of the run's own beside the rules file, whole
// and on disk before it is named, then put in its place.
Outcome write_beside(ListingFile& l, ScratchFiles& scratch, std::string_view bytes) {
  FileOps& files = l.files;
  const Place beside{l.dir.get(), dir_of(l.path), nullptr, ScratchFiles::kNewRules};
  OwnFile out(files);
  if (Outcome o = make_own_file(files, scratch, beside, O_WRONLY, false, out, Outcome::kRulesUnwritable); o.failed())
    return o;
  const int fd = out.fd.get();
  if (!write_all(files, fd, bytes) || !take_over_mode(files, fd, l.read_as) || files.fsync(fd) != 0)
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

std::string rules_with_lines(std::string_view bytes, const std::vector<std::string>& lines) {
  if (lines.empty()) return std::string(bytes);
  const std::string_view text = read_part(bytes);
  const std::string_view lines_text = lines_part(text);
  const std::string_view end = line_end_of(text);
  std::string out(text);
  // A carriage return alone at the end is half a CR LF.
  if (last_line_unended(lines_text)) out += lines_text.back() == '\r' ? "\n" : end;
  for (const std::string& line : lines) {
    out += line;
    out += end;
  }
  out += bytes.substr(text.size());
  return out;
}

int next_rules_line(std::string_view bytes) {
  const std::string_view lines = lines_part(read_part(bytes));
  const auto feeds = std::count(lines.begin(), lines.end(), '\n');
  return 1 + static_cast<int>(feeds) + (last_line_unended(lines) ? 1 : 0);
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
  std::string bytes;
  if (!read_all(files, l.fd.get(), bytes)) return failure(Outcome::kRulesUnwritable, errno);
  remove_dead_runs_copies(l);
  if (Outcome o = write_beside(l, scratch, rules_with_lines(bytes, lines)); o.failed()) return o;
  sync_dir(files, l.dir.get());
  return {};
}

}  // namespace vmsel
