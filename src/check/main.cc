/*
 * Starts the check with the system's real file calls, an output for each standard stream, whether
 * the user's charset is UTF-8, and the width for bars.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "check/bars.h"
#include "check/check_main.h"
#include "check/text_out.h"
#include "common/file_ops.h"
#include "common/locale_charset.h"

namespace {

// The terminal's width where standard output is one, so that bars fit it.
std::size_t output_width() {
  winsize size{};
  // A terminal can report 0 columns when its size is unknown; the plain width is used then too.
  if (isatty(STDOUT_FILENO) == 1 && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
  return vmsel::check::kPlainWidth;
}

}  // namespace

int main(int argc, char** argv) {
  vmsel::check::TextOut out(vmsel::real_files(), STDOUT_FILENO);
  vmsel::check::TextOut err(vmsel::real_files(), STDERR_FILENO);
  return vmsel::check::check_main(argc, argv, vmsel::real_files(), out, err,
                                   vmsel::user_charset() == vmsel::Charset::kUtf8, output_width());
}
