#include <unistd.h>

#include "check/check_main.h"
#include "check/text_out.h"
#include "common/file_ops.h"
#include "common/locale_charset.h"

int main(int argc, char** argv) {
  vmsel::check::TextOut out(vmsel::real_files(), STDOUT_FILENO);
  vmsel::check::TextOut err(vmsel::real_files(), STDERR_FILENO);
  return vmsel::check::check_main(argc, argv, vmsel::real_files(), out, err,
                                   vmsel::user_charset() == vmsel::Charset::kUtf8);
}
