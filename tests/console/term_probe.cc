// Shows a known screen through the terminal device, so the terminal tests
// can compare what a real terminal (tmux) ends up showing with the model.
//
//   term_probe [--model FILE] [--log FILE] [--wait MS] [--cursor show|hide]
//              [--at X,Y] [--keys N] [--bench N] [--alarm MS] [--busy MS]
//              [--then-busy MS] [--cycles N] [--plain 1] [--own-winch 1]
//
// --model writes the expected screen: "cursor X Y VISIBLE", then 25 rows of
// 80 "ch:attr" hex pairs. --log gets one line per measured event. --busy
// spends MS without calling the device before the wait, as a long
// computation does, and --then-busy after it; --cycles repeats the wait and
// what follows it, logging each busy stretch in steady-clock ms. --plain
// drops every blink bit. --own-winch catches SIGWINCH before the device
// starts, as a program with its own handler would (ncurses then leaves it).
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/signal_restore.h"
#include "console/terminal_device.h"
#include "console/text_screen.h"

namespace {

using vmsel::Cell;
using vmsel::TextScreen;

struct Options {
  std::string model, log;
  unsigned wait_ms = 2000;
  bool cursor = true;
  int cx = 37, cy = 22;
  int keys = 0;
  long bench = 0;
  int alarm_ms = 0;
  unsigned busy_ms = 0, then_busy_ms = 0;
  int cycles = 1;
  bool plain = false, own_winch = false;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    const char* v = argv[i + 1];
    if (k == "--model") o.model = v;
    else if (k == "--log") o.log = v;
    else if (k == "--wait") o.wait_ms = static_cast<unsigned>(std::atoi(v));
    else if (k == "--cursor") o.cursor = std::strcmp(v, "hide") != 0;
    else if (k == "--at") std::sscanf(v, "%d,%d", &o.cx, &o.cy);
    else if (k == "--keys") o.keys = std::atoi(v);
    else if (k == "--bench") o.bench = std::atol(v);
    else if (k == "--alarm") o.alarm_ms = std::atoi(v);
    else if (k == "--busy") o.busy_ms = static_cast<unsigned>(std::atoi(v));
    else if (k == "--then-busy") o.then_busy_ms = static_cast<unsigned>(std::atoi(v));
    else if (k == "--cycles") o.cycles = std::atoi(v);
    else if (k == "--own-winch") o.own_winch = std::atoi(v) != 0;
    else if (k == "--plain") o.plain = std::atoi(v) != 0;
  }
  return o;
}

void put_text(TextScreen& s, int x, int y, const char* text, std::uint8_t attr) {
  for (; *text != '\0' && x <= TextScreen::kWidth; ++text, ++x)
    s.at(x, y) = Cell{static_cast<std::uint8_t>(*text), attr};
}

// Every text colour on every background, plain (columns 1-64, four cells
// each) and blinking (columns 65-80); every glyph twice, once plain and
// once light on blue with some blinking; a busy bottom row whose last cell
// is the one terminals find hardest to write.
void build(TextScreen& s, const Options& o) {
  const std::uint8_t kinds[4] = {'A', 'a', '0', 0xDB};
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      auto attr = static_cast<std::uint8_t>(bg << 4 | fg);
      for (int k = 0; k < 4; ++k) {
        std::uint8_t ch = k < 3 ? static_cast<std::uint8_t>(kinds[k] + (k == 2 ? fg % 10 : fg)) : kinds[3];
        s.at(1 + fg * 4 + k, 1 + bg) = Cell{ch, attr};
      }
      s.at(65 + fg, 1 + bg) = Cell{static_cast<std::uint8_t>('A' + fg), static_cast<std::uint8_t>(attr | 0x80)};
    }
  }
  for (int i = 0; i < 256; ++i) {
    auto ch = static_cast<std::uint8_t>(i);
    s.at(1 + i % 64, 10 + i / 64) = Cell{ch, 0x07};
    s.at(1 + i % 64, 15 + i / 64) = Cell{ch, static_cast<std::uint8_t>(i % 5 == 0 ? 0x9F : 0x1F)};
  }
  put_text(s, 3, 21, "term_probe: colours, blink, glyphs", 0x4E);
  for (int x = 1; x <= 80; ++x) s.at(x, 25) = Cell{static_cast<std::uint8_t>('a' + x % 26), 0x30};
  s.at(80, 25) = Cell{'Z', 0x2F};
  if (o.plain)
    for (int y = 1; y <= TextScreen::kHeight; ++y)
      for (int x = 1; x <= TextScreen::kWidth; ++x) s.at(x, y).attr &= 0x7F;
  s.cx = o.cx;
  s.cy = o.cy;
  s.cursor_visible = o.cursor;
  ++s.version;
}

void write_model(const TextScreen& s, const std::string& path) {
  std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "w");
  if (f == nullptr) return;
  std::fprintf(f, "cursor %d %d %d\n", s.cx, s.cy, s.cursor_visible ? 1 : 0);
  for (int y = 1; y <= TextScreen::kHeight; ++y) {
    for (int x = 1; x <= TextScreen::kWidth; ++x)
      std::fprintf(f, "%s%02x:%02x", x > 1 ? " " : "", s.at(x, y).ch, s.at(x, y).attr);
    std::fputc('\n', f);
  }
  std::fclose(f);
  std::rename(tmp.c_str(), path.c_str());  // the test never sees half a file
}

std::FILE* g_log = nullptr;

void log_line(const char* what, long a, long b) {
  if (g_log == nullptr) return;
  std::fprintf(g_log, "%s %ld %ld\n", what, a, b);
  std::fflush(g_log);
}

long ms_since(std::chrono::steady_clock::time_point t0) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - t0)
                               .count());
}

long clock_ms() {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
}

extern "C" void on_winch(int) {}

extern "C" void on_alarm(int sig) {
  vmsel::restore_terminal_after_signal();
  _exit(128 + sig);
}

void arm_alarm(int ms) {
  std::signal(SIGALRM, on_alarm);
  itimerval t{};
  t.it_value.tv_sec = ms / 1000;
  t.it_value.tv_usec = (ms % 1000) * 1000;
  setitimer(ITIMER_REAL, &t, nullptr);
}

// A million model changes, as a busy listing pass makes them; only the
// time is logged, the device decides how often it really draws.
void bench(vmsel::Device& dev, TextScreen& s, long n) {
  Cell saved[TextScreen::kWidth];
  for (int x = 1; x <= TextScreen::kWidth; ++x) saved[x - 1] = s.at(x, 24);
  auto t0 = std::chrono::steady_clock::now();
  for (long i = 0; i < n; ++i) {
    s.at(1 + static_cast<int>(i % 80), 24) = Cell{static_cast<std::uint8_t>('0' + i % 10), 0x0A};
    ++s.version;
    dev.changed(s);
  }
  log_line("bench", n, ms_since(t0));
  for (int x = 1; x <= TextScreen::kWidth; ++x) s.at(x, 24) = saved[x - 1];
  ++s.version;
  dev.changed(s);
}

void read_keys(vmsel::Device& dev, TextScreen& s, int n) {
  for (int i = 1; i <= n; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    int key = dev.getch(s);
    log_line("key", key, ms_since(t0));
    char text[32];
    std::snprintf(text, sizeof text, "keys %d", i);
    put_text(s, 60, 23, text, 0x0F);
    ++s.version;
    dev.changed(s);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  if (!o.log.empty()) g_log = std::fopen(o.log.c_str(), "w");
  if (o.alarm_ms > 0) arm_alarm(o.alarm_ms);
  if (o.own_winch) std::signal(SIGWINCH, on_winch);

  auto dev = vmsel::make_terminal_device();
  dev->write_stdout("PROBE-BEFORE\n");  // still the normal screen: written at once
  TextScreen s;
  build(s, o);
  dev->changed(s);
  dev->write_stdout("PROBE-AFTER\n");  // full-screen now: held until finish
  if (o.bench > 0) bench(*dev, s, o.bench);
  if (!o.model.empty()) write_model(s, o.model);
  if (o.busy_ms > 0) usleep(o.busy_ms * 1000);

  for (int i = 0; i < o.cycles; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    dev->delay(o.wait_ms, s);
    log_line("delay", o.wait_ms, ms_since(t0));
    if (o.then_busy_ms == 0) continue;
    long from = clock_ms();
    usleep(o.then_busy_ms * 1000);
    log_line("busy", from, clock_ms());
  }
  read_keys(*dev, s, o.keys);
  dev->finish(s);
  log_line("finished", 0, 0);
  if (g_log != nullptr) std::fclose(g_log);
  return 0;
}
