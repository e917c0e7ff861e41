/*
 * Sets up signal and memory handling, picks a terminal or headless device, makes the run on it and
 * returns the exit status.
 */
#include "run/program.h"

#include <unistd.h>

#include <memory>

#include "common/scratch_files.h"
#include "common/signals.h"
#include "console/console.h"
#include "console/headless_device.h"
#include "console/signal_restore.h"
#include "console/terminal_device.h"
#include "run/out_of_memory.h"
#include "run/run.h"
#include "run/tty_modes.h"

namespace vmsel {

int program(int argc, char** argv, FileOps& files) {
  static ScratchFiles scratch;
  // Saved before the handlers are installed, since they give these modes back.
  save_tty_modes();
  handle_signals(scratch, {.give_back_terminal = restore_terminal_after_signal, .give_back_tty_modes = restore_tty_modes});
  install_out_of_memory_exit();

  std::unique_ptr<Device> dev;
  if (isatty(STDOUT_FILENO))
    dev = make_terminal_device();
  else
    dev = std::make_unique<HeadlessDevice>();

  Console con(*dev);
  const RunEnd end = run_to_end(argc, argv, con, files, scratch);
  dev->finish(con.screen);
  restore_tty_modes();
  // Comes after finish, so an output error met there still makes the status 1.
  return with_output_checked(*dev, end);
}

}  // namespace vmsel
