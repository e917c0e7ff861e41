#include "console/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace vmsel {

namespace {

void drain(int fd) {
  unsigned char rest[64];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 30) > 0 && (p.revents & POLLIN)) {
    if (read(fd, rest, sizeof rest) <= 0) break;
  }
}

}  // namespace

int read_key_raw(int fd) {
  if (!isatty(fd)) return -1;
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return -1;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
  unsigned char key = 0;
  ssize_t got;
  do {
    got = read(fd, &key, 1);
  } while (got < 0 && errno == EINTR);
  if (got == 1) drain(fd);
  tcsetattr(fd, TCSANOW, &saved);
  return got == 1 ? key : -1;
}

void sleep_ms(unsigned ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace vmsel
