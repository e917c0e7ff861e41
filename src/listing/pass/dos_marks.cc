#include "listing/pass/dos_marks.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "listing/decide/figures.h"

namespace vmsel {

namespace {

constexpr std::size_t kBlock = 1 << 16;

// Whether a byte other than a carriage return or a line feed stands in
// the file from offset on.
bool more_than_line_ends(FileOps& files, int fd, off_t offset) {
  if (files.lseek(fd, offset, SEEK_SET) != offset) return false;
  std::vector<char> buf(kBlock);
  for (;;) {
    const ssize_t n = files.read(fd, buf.data(), buf.size());
    if (n <= 0) return false;
    if (std::any_of(buf.data(), buf.data() + n, [](char c) { return c != '\r' && c != '\n'; })) return true;
  }
}

// Whether the bytes before offset end a line: the last of them that is no
// carriage return (which reading drops) is a line feed, or there is none.
bool line_ended_before(FileOps& files, int fd, off_t offset) {
  std::vector<char> buf(kBlock);
  while (offset > 0) {
    const off_t from = std::max<off_t>(0, offset - static_cast<off_t>(buf.size()));
    const auto want = static_cast<std::size_t>(offset - from);
    if (files.lseek(fd, from, SEEK_SET) != from || files.read(fd, buf.data(), want) != static_cast<ssize_t>(want))
      return false;
    for (std::size_t i = want; i-- > 0;)
      if (buf[i] != '\r') return buf[i] == '\n';
    offset = from;
  }
  return true;
}

}  // namespace

CtrlZCut ctrl_z_cut(FileOps& files, int fd, DosReader& reader, std::uint64_t lines_read) {
  if (!reader.bytes_after_ctrl_z()) return {};
  const off_t at = reader.tell();  // where the Ctrl-Z stands: the reading stopped there
  struct stat st;
  if (files.fstat(fd, &st) != 0 || st.st_size <= at + 1 || !more_than_line_ends(files, fd, at + 1)) return {};
  // The text before a Ctrl-Z on its line was read as a last line.
  const bool own_line = lines_read == 0 || line_ended_before(files, fd, at);
  return {lines_read + (own_line ? 1 : 0), static_cast<std::uint64_t>(st.st_size - at - 1)};
}

std::string ctrl_z_text(const CtrlZCut& cut) {
  return "a Ctrl-Z at line " + std::to_string(cut.line) + " ends the listing; the " + grouped(cut.bytes_after) +
         (cut.bytes_after == 1 ? " byte after it is dropped" : " bytes after it are dropped");
}

}  // namespace vmsel
