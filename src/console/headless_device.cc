#include "console/headless_device.h"

#include <unistd.h>

#include <cerrno>

#include "console/keyboard.h"

namespace vmsel {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void HeadlessDevice::delay(unsigned ms, const TextScreen&) { sleep_ms(ms); }
int HeadlessDevice::getch(const TextScreen&) { return read_key_raw(STDIN_FILENO); }
void HeadlessDevice::write_stdout(std::string_view bytes) { write_all(STDOUT_FILENO, bytes); }
void HeadlessDevice::write_stderr(std::string_view bytes) { write_all(STDERR_FILENO, bytes); }

}  // namespace vmsel
