#include "run/program.h"

#include <unistd.h>

#include <memory>

#include "common/scratch_files.h"
#include "console/console.h"
#include "console/headless_device.h"
#include "console/terminal_device.h"
#include "run/run.h"
#include "run/signals.h"

namespace vmsel {

int program(int argc, char** argv, FileOps& files) {
  static ScratchFiles scratch;
  save_tty_modes();
  install_signal_handlers(scratch);
  install_out_of_memory_exit();

  std::unique_ptr<Device> dev;
  if (isatty(STDOUT_FILENO))
    dev = make_terminal_device();
  else
    dev = std::make_unique<HeadlessDevice>();

  Console con(*dev);
  const int status = run(argc, argv, con, files, scratch);
  dev->finish(con.screen);
  restore_tty_modes();
  return with_output_checked(*dev, status);
}

}  // namespace vmsel
