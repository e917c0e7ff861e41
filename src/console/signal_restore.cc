#include "console/signal_restore.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace vmsel {

namespace {

// A signal handler can reach these only through a global; main's run has
// one terminal.
struct SignalRestore {
  volatile std::sig_atomic_t active = 0;
  char seq[256] = {};
  std::size_t len = 0;
  termios modes{};
  bool have_modes = false;
  char err[65536] = {};
  volatile std::sig_atomic_t err_len = 0;
};
SignalRestore g_restore;

// Raw writes: this runs in a signal handler too. 0, or the errno of the
// failure.
int write_raw(int fd, const char* p, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    ssize_t n = write(fd, p + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

std::size_t append_keeping_end(char* buf, std::size_t cap, std::size_t used, std::string_view bytes) {
  const std::size_t room = cap - used;
  char* at = buf + used;
  if (bytes.size() <= room) {
    std::memcpy(at, bytes.data(), bytes.size());
    return used + bytes.size();
  }
  constexpr std::string_view kCut = "...";
  const std::size_t tail = std::min<std::size_t>(256, room / 2);
  if (room < tail + kCut.size()) return used;
  const std::size_t head = room - tail - kCut.size();
  std::memcpy(at, bytes.data(), head);
  std::memcpy(at + head, kCut.data(), kCut.size());
  std::memcpy(at + head + kCut.size(), bytes.data() + bytes.size() - tail, tail);
  return cap;
}

std::string without_padding(std::string_view cap) {
  std::string out;
  for (std::size_t i = 0; i < cap.size(); ++i) {
    if (cap.compare(i, 2, "$<") == 0) {
      if (std::size_t end = cap.find('>', i); end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out.push_back(cap[i]);
  }
  return out;
}

void arm_signal_restore(std::string_view leave, const termios* modes) {
  g_restore.len = std::min(leave.size(), sizeof g_restore.seq);
  std::memcpy(g_restore.seq, leave.data(), g_restore.len);
  g_restore.have_modes = modes != nullptr;
  if (modes != nullptr) g_restore.modes = *modes;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_restore.active = 1;
}

void disarm_signal_restore() { g_restore.active = 0; }

void hold_stderr(std::string_view bytes) {
  const auto used = static_cast<std::size_t>(g_restore.err_len);
  g_restore.err_len = static_cast<std::sig_atomic_t>(append_keeping_end(g_restore.err, sizeof g_restore.err, used, bytes));
}

bool stderr_held() { return g_restore.err_len > 0; }

int write_held_stderr() {
  const auto len = static_cast<std::size_t>(g_restore.err_len);
  g_restore.err_len = 0;
  return write_raw(STDERR_FILENO, g_restore.err, len);
}

// Raw write and tcsetattr, not the file layer: only async-signal-safe calls
// may run in a signal handler.
void restore_terminal_after_signal() {
  if (g_restore.active != 0) {
    g_restore.active = 0;
    (void)write_raw(STDOUT_FILENO, g_restore.seq, g_restore.len);
    if (g_restore.have_modes) tcsetattr(STDOUT_FILENO, TCSANOW, &g_restore.modes);
    // Keys typed ahead are the run's, not the shell's.
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
  (void)write_held_stderr();
}

}  // namespace vmsel
