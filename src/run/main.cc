#include <unistd.h>

#include <memory>

#include "common/file_ops.h"
#include "common/scratch_files.h"
#include "console/console.h"
#include "console/headless_device.h"
#include "console/terminal_device.h"
#include "run/run.h"
#include "run/signals.h"

int main(int argc, char** argv) {
  static vmsel::ScratchFiles scratch;
  vmsel::save_tty_modes();
  vmsel::install_signal_handlers(scratch);
  vmsel::install_out_of_memory_exit();

  std::unique_ptr<vmsel::Device> dev;
  if (isatty(STDOUT_FILENO))
    dev = vmsel::make_terminal_device();
  else
    dev = std::make_unique<vmsel::HeadlessDevice>();

  vmsel::Console con(*dev);
  const int status = vmsel::run(argc, argv, con, vmsel::real_files(), scratch);
  dev->finish(con.screen);
  vmsel::restore_tty_modes();
  return status;
}
