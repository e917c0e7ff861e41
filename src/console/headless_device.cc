#include "console/headless_device.h"

#include <unistd.h>

#include <cerrno>

#include "common/file_ops.h"
#include "console/keyboard.h"

namespace vmsel {

void HeadlessDevice::delay(unsigned ms, const TextScreen&) { sleep_ms(ms); }
int HeadlessDevice::getch(const TextScreen&) { return read_key_raw(STDIN_FILENO); }
void HeadlessDevice::write_stdout(std::string_view bytes) { write_all(real_files(), STDOUT_FILENO, bytes); }
void HeadlessDevice::write_stderr(std::string_view bytes) { write_all(real_files(), STDERR_FILENO, bytes); }

}  // namespace vmsel
