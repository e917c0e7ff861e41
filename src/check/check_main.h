#pragma once

#include <cstddef>

#include "check/bars.h"
#include "check/text_out.h"
#include "common/file_ops.h"

namespace vmsel::check {

// vmsel-check's whole run: the arguments, the rules check and, with a
// listing, the dry run. Returns the exit status: for the rules file alone
// 0 when it has no warning, 1 when it has; for a dry run 0 when it ran,
// warnings or not; 2 when a file cannot be read or the arguments are wrong
// (with one line on err), or when out or err cannot be written. Names are
// written with their control bytes escaped, and bars drawn in block
// characters, for a UTF-8 locale where utf8; bars and the picture of the
// sizes fill width columns.
int check_main(int argc, const char* const* argv, FileOps& files, TextOut& out, TextOut& err, bool utf8,
               std::size_t width = kPlainWidth);

}  // namespace vmsel::check
