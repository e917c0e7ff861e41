#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/dos_text.h"
#include "common/file_ops.h"
#include "common/utf8.h"

namespace vmsel {

// What a listing holds besides its lines: a byte-order mark before them, a
// Ctrl-Z that ends them before the file ends.

// A Ctrl-Z followed by bytes other than line ends: the line it stands on
// (from 1) and the bytes after it, dropped with it; line 0 when there is
// none.
struct CtrlZCut {
  std::uint64_t line = 0;
  std::uint64_t bytes_after = 0;
};

// Once reader, on fd, has read the file to its end in lines_read lines:
// the Ctrl-Z that ended it, when bytes other than line ends follow. The
// file is read past the Ctrl-Z, and back to the line end before it.
CtrlZCut ctrl_z_cut(FileOps& files, int fd, DosReader& reader, std::uint64_t lines_read);

// "a Ctrl-Z at line 12 ends the listing; the 5,102,336 bytes after it are
// dropped"
std::string ctrl_z_text(const CtrlZCut& cut);

}  // namespace vmsel
