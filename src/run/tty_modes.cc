#include "run/tty_modes.h"

#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace vmsel {

namespace {

struct SavedModes {
  bool have = false;
  termios modes{};
};
SavedModes g_modes[3];

}  // namespace

void save_tty_modes() {
  for (int fd = 0; fd < 3; ++fd) g_modes[fd].have = isatty(fd) != 0 && tcgetattr(fd, &g_modes[fd].modes) == 0;
}

// Only modes the run changed are set, so a terminal another program has set
// meanwhile is left as it is.
void restore_tty_modes() {
  for (int fd = 0; fd < 3; ++fd) {
    if (!g_modes[fd].have) continue;
    termios now{};
    if (tcgetattr(fd, &now) == 0 && std::memcmp(&now, &g_modes[fd].modes, sizeof now) == 0) continue;
    tcsetattr(fd, TCSANOW, &g_modes[fd].modes);
  }
}

}  // namespace vmsel
