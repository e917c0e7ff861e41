/*
 * Passes waits and key reads to the keyboard functions and output to the standard streams, with a
 * separate first error for each.
 */
#include "console/headless_device.h"

#include <unistd.h>

#include <cerrno>

#include "common/file_ops.h"
#include "console/keyboard.h"

namespace vmsel {

void note_write(int fd, std::string_view bytes, int& first_err) {
  // Later failures don't replace the first; EIO stands in for an errno of 0, which would read as
  // no failure.
  if (!write_all(real_files(), fd, bytes) && first_err == 0) first_err = errno != 0 ? errno : EIO;
}

void HeadlessDevice::delay(unsigned ms, const TextScreen&) { sleep_ms(ms); }
int HeadlessDevice::getch(const TextScreen&) { return read_key_raw(STDIN_FILENO); }
void HeadlessDevice::write_stdout(std::string_view bytes) { note_write(STDOUT_FILENO, bytes, out_err_); }
void HeadlessDevice::write_stderr(std::string_view bytes) { note_write(STDERR_FILENO, bytes, err_err_); }

}  // namespace vmsel
