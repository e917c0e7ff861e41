#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_ops.h"
#include "common/outcome.h"
#include "common/scratch_files.h"

namespace vmsel {

// The rules file's bytes with the lines (given without line ends) added
// at its end, everything else kept as it is: each line ends as the file's
// lines do (CR LF, or LF where its first line ends in a lone LF; CR LF in
// a file with no line end), a last line without a line feed gets one
// first, and the new lines go before the Ctrl-Z that ends the file, which
// stays with every byte after it. A line must hold no line feed, carriage
// return, Ctrl-Z or NUL byte (add_rules_lines refuses one that does).
// No lines: the bytes as they are.
std::string rules_with_lines(std::string_view bytes, const std::vector<std::string>& lines);

// The line number the first line added to these bytes gets, as the rules
// reader counts lines: by line feeds, from 1, up to the Ctrl-Z that ends
// the file; a byte-order mark is no line.
int next_rules_line(std::string_view bytes);

// What adding lines needs to know of a rules file, told its bytes piece by
// piece, so a file of any size is read in a little memory: where the text
// the reader reads ends (at its first Ctrl-Z, or the file's end), the
// line end its lines take, what goes before the new lines, and the number
// of the first one. rules_with_lines and next_rules_line are made of it.
class RulesEnding {
 public:
  void feed(std::string_view piece);

  std::uint64_t text_end() const { return text_size_; }
  std::string_view line_end() const { return lf_only_ ? "\n" : "\r\n"; }
  // A line end for a last line without one (a lone CR at its end is half
  // a CR LF: only the LF); nothing where it has one.
  std::string_view before_lines() const;
  int next_line() const;

 private:
  bool lines_unended() const;

  std::uint64_t fed_ = 0, text_size_ = 0, line_feeds_ = 0;
  bool ended_ = false;  // a Ctrl-Z was fed
  bool seen_lf_ = false, lf_only_ = false;
  char last_ = 0;    // of the text
  std::string head_;  // the text's first bytes, as far as a byte-order mark's
};

// The file open on fd, from its start, told to ending; false with errno.
bool read_ending(FileOps& files, int fd, RulesEnding& ending);

// What the run noted of the rules file when it read it: its name as it
// was opened, and fstat of the descriptor it read.
struct RulesRead {
  std::string name;
  struct stat read_as;
};

// Adds the lines at the end of the rules file, as rules_with_lines does,
// only to the file that was read and only while it is as it was read. The
// file is never written in place: the new bytes go to a new file of the
// run's own beside it, with its mode and owner, flushed to disk, and the
// two names are exchanged as the listing's are, so the rules file's name
// leads at every instant to the old file or the new one, whole; the old
// file is then under the new one's short name, recorded in
// ScratchFiles::kNewRules for the run's end to remove. No lines: kDone,
// nothing touched. The file changed or replaced since it was read is
// kRulesChangedSinceRead; any other failure (another run holding the
// rules file, a read-only one, a file call that failed, another's hand on
// the new file, a line that cannot be a rules line) is kRulesUnwritable.
// Either way nothing is replaced.
Outcome add_rules_lines(FileOps& files, ScratchFiles& scratch, const RulesRead& read,
                        const std::vector<std::string>& lines);

}  // namespace vmsel
