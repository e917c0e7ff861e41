#include "console/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "common/eintr.h"
#include "common/signals.h"

namespace vmsel {

namespace {

// One byte that arrives within the gap; false if none does.
bool byte_soon(int fd, unsigned char& b) {
  pollfd p{fd, POLLIN, 0};
  const int r = retry_on_eintr([&] { return poll(&p, 1, kSequenceGapMs); });
  if (r <= 0 || (p.revents & POLLIN) == 0) return false;
  return read(fd, &b, 1) == 1;
}

// Waits for the first byte in the given modes. A stop and a continue
// (Ctrl-Z, then fg) let the shell put its own modes on the terminal
// meanwhile, so each continue puts these back.
ssize_t first_byte(int fd, const termios& modes, unsigned char& b) {
  const ContinueWakes wakes;
  ssize_t got = -1;
  for (;;) {
    tcsetattr(fd, TCSANOW, &modes);
    pollfd p{fd, POLLIN, 0};
    if (ppoll(&p, 1, nullptr, wakes.waiting()) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got = read(fd, &b, 1);
    if (got >= 0 || errno != EINTR) break;
  }
  return got;
}

void take_sequence_rest(int fd) {
  std::string rest;
  for (unsigned char b; !escape_sequence_done(rest) && byte_soon(fd, b);) rest.push_back(static_cast<char>(b));
}

}  // namespace

// CSI is ESC [, parameters and one final byte from @ to ~; SS3 is ESC O and
// one byte; any other byte after ESC is Alt with that key.
bool escape_sequence_done(std::string_view after_esc) {
  if (after_esc.empty()) return false;
  if (after_esc.size() >= kSequenceMax) return true;
  const auto last = static_cast<unsigned char>(after_esc.back());
  switch (after_esc[0]) {
    case 'O': return after_esc.size() == 2;
    case '[': return after_esc.size() > 1 && last >= 0x40 && last <= 0x7E;
    default: return true;
  }
}

int read_key_raw(int fd) {
  if (!isatty(fd)) return -1;
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return -1;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  unsigned char key = 0;
  const ssize_t got = first_byte(fd, raw, key);
  if (got == 1 && key == 27) take_sequence_rest(fd);
  tcsetattr(fd, TCSANOW, &saved);
  return got == 1 ? key : -1;
}

// To a deadline, so signals that interrupt the sleep, however many, cannot
// stretch it.
void sleep_ms(unsigned ms) {
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += static_cast<time_t>(ms / 1000);
  until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace vmsel
