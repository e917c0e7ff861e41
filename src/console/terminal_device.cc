// The only file that includes <curses.h>: its macros (getch, move, clear,
// erase, timeout, ...) would clash with the program's own names anywhere
// else. <term.h> (which defines bell, cursor_visible, lines, ...) comes
// only at the very end, for the one function that needs it.
#include "console/terminal_device.h"

#include <curses.h>
#undef getch

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>

#include "console/colours.h"
#include "console/cp437.h"
#include "common/file_ops.h"
#include "common/locale_charset.h"
#include "console/headless_device.h"
#include "console/keyboard.h"

namespace vmsel {

namespace {

constexpr long long kPushGapMs = 20;    // at most ~50 pushes a second
constexpr long long kBlinkHalfMs = 250;  // two blink cycles a second
constexpr long long kSliceMs = 50;       // how often a wait looks for a resize

// What the signal path needs, prepared when full-screen mode starts, so the
// handler has no allocation, stdio or terminfo to do.
// Standard error held back while full-screen lives here too, so a signal
// that ends the run still leaves the lines in the shell.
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

// Holds bytes for standard error. What does not fit is cut from the middle,
// so the line keeps its end (the reason and the line feed).
void queue_stderr(std::string_view bytes) {
  const std::size_t used = static_cast<std::size_t>(g_restore.err_len);
  const std::size_t room = sizeof g_restore.err - used;
  char* at = g_restore.err + used;
  std::size_t n = bytes.size();
  if (n <= room) {
    std::memcpy(at, bytes.data(), n);
  } else {
    constexpr std::string_view kCut = "...";
    const std::size_t tail = std::min<std::size_t>(256, room / 2);
    if (room < tail + kCut.size()) return;
    const std::size_t head = room - tail - kCut.size();
    std::memcpy(at, bytes.data(), head);
    std::memcpy(at + head, kCut.data(), kCut.size());
    std::memcpy(at + head + kCut.size(), bytes.data() + bytes.size() - tail, tail);
    n = room;
  }
  g_restore.err_len = static_cast<std::sig_atomic_t>(used + n);
}

// Raw writes: this runs in a signal handler too.
void write_raw(int fd, const char* p, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    ssize_t n = write(fd, p + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

void write_queued_stderr() {
  std::size_t len = static_cast<std::size_t>(g_restore.err_len);
  g_restore.err_len = 0;
  write_raw(STDERR_FILENO, g_restore.err, len);
}

// Appends a terminfo string without its padding ($<..>), which only tputs
// would understand.
void append_cap(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
  for (; *s != '\0'; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      if (const char* end = std::strchr(s, '>')) {
        s = end;
        continue;
      }
    }
    if (g_restore.len < sizeof g_restore.seq) g_restore.seq[g_restore.len++] = *s;
  }
}

long long now_us() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}
long long now_ms() { return now_us() / 1000; }

// Blinking cells show as blanks in every other quarter second; tying the
// phase to the clock keeps it steady across back-to-back short waits.
bool blank_phase(long long t) { return (t / kBlinkHalfMs) % 2 == 1; }
long long ms_to_toggle(long long t) { return kBlinkHalfMs - t % kBlinkHalfMs; }

// PC colour numbers have red in bit 2 and blue in bit 0; ANSI the other way.
short ansi_colour(int pc) { return static_cast<short>((pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2)); }

// Empty when the terminal can show the screen, else why it cannot.
// Defined at the end of the file.
std::string why_no_screen();

// The common convention: a NO_COLOR that is set and not empty asks for no
// colours.
bool no_color_asked() {
  const char* v = std::getenv("NO_COLOR");
  return v != nullptr && *v != '\0';
}

// Without colours each part of the screen gets attributes of its own (the
// README's table), so the four kinds of line, the title and the bar's two
// parts still differ; blink is drawn by the device as ever. Any other
// attribute: a coloured background reverses, bright text is bold, dark
// gray is dim.
attr_t mono_look(int a) {
  switch (a & 0x7F) {
    case kLightGray | kBlack << 4: return A_NORMAL;
    case kYellow | kBlue << 4: return A_REVERSE;                 // title bar, footer
    case kBlue | kCyan << 4: return A_BOLD;                      // the name, the imported message
    case kRed | kBlack << 4: return A_NORMAL;                    // double lines, the panel's box
    case kBlack | kLightGray << 4: return A_NORMAL;              // list window, R-lines
    case kBlue | kLightGray << 4: return A_BOLD;                 // selected lines
    case kRed | kLightGray << 4: return A_UNDERLINE;             // excluded lines
    case kWhite | kLightGray << 4: return A_BOLD | A_UNDERLINE;  // short lines
    case kDarkGray | kLightGray << 4: return A_DIM;              // shadow
    case kLightGreen | kBlack << 4: return A_NORMAL;             // the bar's rest
    case kLightRed | kBlack << 4: return A_REVERSE;              // the bar's selected share
    case kYellow | kMagenta << 4: return A_REVERSE | A_BOLD;     // the Get: figure
    default: break;
  }
  int fg = a & 0x0F, bg = (a >> 4) & 7;
  attr_t look = bg != kBlack && bg != kLightGray ? A_REVERSE : A_NORMAL;
  if (fg == kDarkGray) look |= A_DIM;
  else if (fg > kDarkGray) look |= A_BOLD;
  return look;
}

// The notice over the top row while the terminal is too small.
constexpr int kNoticeAttr = kWhite | kRed << 4;

bool blank_glyph(unsigned char ch) { return ch == 0x00 || ch == ' ' || ch == 0xFF; }
bool shade_glyph(unsigned char ch) { return ch >= 0xB0 && ch <= 0xB2; }

// Whether the locale's charset has c as one narrow character.
bool representable(char32_t c) {
  char buf[MB_LEN_MAX];
  std::mbstate_t st{};
  auto w = static_cast<wchar_t>(c);
  return std::wcrtomb(buf, w, &st) != static_cast<std::size_t>(-1) && wcwidth(w) == 1;
}

class TerminalDevice final : public Device {
 public:
  // The screen may be gone by now, so nothing more is drawn; the terminal
  // is still given back.
  ~TerminalDevice() override { finish_mode(nullptr); }
  TerminalDevice() : user_charset_(user_charset()) {}

  void sound(unsigned) override { bell(); }
  void nosound() override {}
  void bell() override {
    if (state_ == kOn) {
      ::beep();
    } else {
      write_all(real_files(), STDOUT_FILENO, "\a");
    }
  }
  void delay(unsigned ms, const TextScreen& s) override;
  int getch(const TextScreen& s) override;
  void changed(const TextScreen& s) override;
  void write_stdout(std::string_view bytes) override {
    if (state_ == kOn) {
      queued_.append(bytes);
    } else {
      put_stdout(bytes);
    }
  }
  void write_stderr(std::string_view bytes) override {
    if (state_ == kOn) {
      queue_stderr(bytes);
    } else {
      end_open_line();
      write_all(real_files(), STDERR_FILENO, bytes);
    }
  }
  void finish(const TextScreen& s) override { finish_mode(&s); }
  bool shows_screen() const override { return state_ == kOn; }
  bool draw_due() const override { return state_ != kOn || !pushed_any_ || now_ms() - pushed_ms_ >= kPushGapMs; }
  bool utf8_locale() const override { return user_charset_ == Charset::kUtf8; }

 private:
  enum State { kIdle, kOn, kUnavailable, kDone };

  bool on(bool draws);
  bool start();
  void choose_locale();
  void init_colours();
  void init_glyphs();
  void put_cell(int row, int col, const Cell& cell, bool hide);
  void show_size_notice();
  void push(const TextScreen& s, bool blank);
  void sync(const TextScreen& s, bool blank);
  bool size_changed();
  bool input_ended(long long asked_ms, long long waited_ms);
  int key_byte(int ch);
  void take_sequence_rest();
  void finish_mode(const TextScreen* s);
  void put_stdout(std::string_view bytes);
  void end_open_line();

  // How a code-page-437 byte is written: a line-drawing key (see
  // cp437_line_drawing) or else a character of the locale.
  struct Glyph {
    char acs = 0;
    wchar_t wide = L' ';
  };

  State state_ = kIdle;
  SCREEN* term_ = nullptr;
  std::string saved_locale_;
  const Charset user_charset_;
  bool narrow_ = false;  // the locale's charset is neither UTF-8 nor plain ASCII taken as UTF-8
  bool mono_ = false;    // attributes stand for the colours
  bool input_tty_ = false;
  attr_t attrs_[256] = {};
  short pairs_[256] = {};
  Glyph glyphs_[256] = {};
  std::uint64_t pushed_version_ = 0;
  bool pushed_any_ = false;
  long long pushed_ms_ = 0;
  bool shown_blank_ = false;
  int cursor_shown_ = -1;
  bool needs_clear_ = true;
  std::string queued_;  // standard output held back while full-screen
  bool stdout_line_open_ = false;  // the last byte out on standard output ended no line
};

// Full-screen mode starts with the first drawing, so usage text and early
// errors stay on the normal screen.
bool TerminalDevice::on(bool draws) {
  if (state_ == kIdle && draws) start();
  return state_ == kOn;
}

// A terminal that cannot show the screen gets the run without it, as
// standard output to a file does, and one line on standard error, before
// the pause, so the user knows why nothing is drawn.
bool TerminalDevice::start() {
  state_ = kUnavailable;
  if (isatty(STDOUT_FILENO) == 0) return false;
  if (std::string why = why_no_screen(); !why.empty()) {
    write_all(real_files(), STDERR_FILENO, "VMSEL41b: " + why + "\n");
    return false;
  }
  termios modes{};
  bool have_modes = tcgetattr(STDOUT_FILENO, &modes) == 0;
  choose_locale();
  std::fflush(stdout);
  term_ = newterm(nullptr, stdout, stdin);
  if (term_ == nullptr) {
    std::setlocale(LC_CTYPE, saved_locale_.c_str());
    const char* name = std::getenv("TERM");
    write_all(real_files(), STDERR_FILENO, std::string("VMSEL41b: the terminal '") + (name != nullptr ? name : "") +
                                 "' cannot be set up, so the screen cannot be shown; working without it\n");
    return false;
  }
  set_term(term_);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // ncurses would otherwise put off refreshing while keys wait unread (and
  // /dev/null always looks readable); keys typed ahead must not hold the
  // screen back.
  typeahead(-1);
  set_escdelay(kSequenceGapMs);
  mono_ = !has_colors() || no_color_asked();
  init_colours();
  init_glyphs();
  input_tty_ = isatty(STDIN_FILENO) != 0;

  g_restore.len = 0;
  for (const char* cap : {"sgr0", "rmacs", "op", "cnorm", "rmkx", "rmcup"}) append_cap(cap);
  g_restore.modes = modes;
  g_restore.have_modes = have_modes;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_restore.active = 1;
  state_ = kOn;
  return true;
}

// ncursesw writes characters in the LC_CTYPE encoding, so that becomes
// the user's; the other categories stay as they are. A UTF-8 locale has
// every glyph, and so has the plain C/POSIX one taken as C.UTF-8, as
// terminals left at C nearly always are. Any other charset keeps its
// own bytes: lines and blocks come from the terminal's line-drawing set.
void TerminalDevice::choose_locale() {
  const char* cur = std::setlocale(LC_CTYPE, nullptr);
  saved_locale_ = cur != nullptr ? cur : "C";
  const char* user = std::setlocale(LC_CTYPE, "");
  narrow_ = false;
  if (user != nullptr && ctype_is_utf8()) return;
  // C or POSIX, or a locale the machine lacks whose name says UTF-8 or
  // nothing of its character set.
  const bool plain = user_charset_ != Charset::kOther;
  if (plain && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && ctype_is_utf8()) return;
  if (plain) std::setlocale(LC_CTYPE, "C");
  narrow_ = true;
}

// In a narrow charset: lines, shades and blocks by line drawing, then the
// glyph itself where the charset has it, then an ASCII stand-in.
void TerminalDevice::init_glyphs() {
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    char32_t u = cp437_to_unicode(byte);
    Glyph& g = glyphs_[b];
    g = Glyph{};
    if (!narrow_) {
      g.wide = static_cast<wchar_t>(u);
    } else if (char key = cp437_line_drawing(byte)) {
      g.acs = key;
    } else {
      g.wide = representable(u) ? static_cast<wchar_t>(u) : static_cast<wchar_t>(cp437_ascii(byte));
    }
  }
}

// One pair per text/background combination; with only 8 colours the bright
// text colours become bold, and light grey on black takes pair 0 so the 64
// combinations fit a terminal with 64 pairs.
void TerminalDevice::init_colours() {
  if (mono_) {
    for (int a = 0; a < 256; ++a) {
      attrs_[a] = mono_look(a);
      pairs_[a] = 0;
    }
    return;
  }
  bool colour = start_color() != ERR;
  bool bright = colour && COLORS >= 16 && COLOR_PAIRS > 128;
  auto pair8 = [](int fg, int bg) {
    int idx = bg * 8 + fg;
    return idx == 7 ? 0 : idx == 0 ? 7 : idx;
  };
  if (bright) {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg) init_pair(static_cast<short>(1 + bg * 16 + fg), fg, bg);
  } else if (colour) {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg) {
        int p = pair8(fg, bg);
        if (p != 0 && p < COLOR_PAIRS) init_pair(static_cast<short>(p), fg, bg);
      }
  }
  for (int a = 0; a < 256; ++a) {
    int fg = ansi_colour(a & 7), bg = ansi_colour((a >> 4) & 7);
    bool hi = (a & 8) != 0;
    attrs_[a] = hi && !bright ? A_BOLD : A_NORMAL;
    if (bright) {
      pairs_[a] = static_cast<short>(1 + bg * 16 + fg + (hi ? 8 : 0));
    } else if (colour) {
      int p = pair8(fg, bg);
      pairs_[a] = static_cast<short>(p < COLOR_PAIRS ? p : 0);
    }
  }
}

// Picks up a new terminal size; the next push then redraws everything.
bool TerminalDevice::size_changed() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  if (ws.ws_row == LINES && ws.ws_col == COLS) return false;
  resizeterm(ws.ws_row, ws.ws_col);
  needs_clear_ = true;
  return true;
}

// Copies the model into ncurses, which works out what the terminal needs.
void TerminalDevice::push(const TextScreen& s, bool blank) {
  size_changed();
  if (needs_clear_) {
    werase(stdscr);
    clearok(curscr, TRUE);
    needs_clear_ = false;
  }
  int rows = std::min(LINES, TextScreen::kHeight), cols = std::min(COLS, TextScreen::kWidth);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const Cell& cell = s.at(c + 1, r + 1);
      put_cell(r, c, cell, blank && (cell.attr & 0x80) != 0);
    }
  }
  if (LINES < TextScreen::kHeight || COLS < TextScreen::kWidth) show_size_notice();
  if (rows > 0 && cols > 0) wmove(stdscr, std::clamp(s.cy, 1, rows) - 1, std::clamp(s.cx, 1, cols) - 1);
  int want = s.cursor_visible ? 1 : 0;
  if (want != cursor_shown_) {
    curs_set(want);
    cursor_shown_ = want;
  }
  wnoutrefresh(stdscr);
  doupdate();
  pushed_version_ = s.version;
  pushed_any_ = true;
  pushed_ms_ = now_ms();
  shown_blank_ = blank;
}

// Without colours, underlining marks text, not the blanks around it (a
// listing line's blanks carry the attribute of the line before), and a
// reversed shade is solid, so the bar's two parts differ with any glyphs.
void TerminalDevice::put_cell(int row, int col, const Cell& cell, bool hide) {
  unsigned char ch = hide ? ' ' : cell.ch;
  attr_t look = attrs_[cell.attr];
  short pair = pairs_[cell.attr];
  if (mono_ && (look & A_REVERSE) != 0 && shade_glyph(ch)) ch = ' ';
  if (mono_ && blank_glyph(ch)) look &= ~A_UNDERLINE;
  const Glyph& g = glyphs_[ch];
  if (g.acs != 0) {
    mvwaddch(stdscr, row, col, NCURSES_ACS(g.acs) | look | static_cast<chtype>(COLOR_PAIR(pair)));
    return;
  }
  wchar_t text[2] = {g.wide, L'\0'};
  cchar_t cc;
  setcchar(&cc, text, look, pair, nullptr);
  mvwadd_wch(stdscr, row, col, &cc);
}

// Over the top row, for as long as the terminal is smaller than the screen.
void TerminalDevice::show_size_notice() {
  std::string text = "needs 80x25, this terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES);
  text.resize(static_cast<std::size_t>(std::max(COLS, 0)), ' ');
  wattr_set(stdscr, attrs_[kNoticeAttr], pairs_[kNoticeAttr], nullptr);
  mvwaddnstr(stdscr, 0, 0, text.c_str(), COLS);
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
}

// During a wait: pushes when anything visible is due to change.
void TerminalDevice::sync(const TextScreen& s, bool blank) {
  bool resized = size_changed();
  if (resized || needs_clear_ || !pushed_any_ || s.version != pushed_version_ || blank != shown_blank_)
    push(s, blank);
}

void TerminalDevice::changed(const TextScreen& s) {
  if (state_ != kOn && !on(true)) return;
  // A throttled call skips a state; finish() draws the last one.
  if (pushed_any_ && s.version == pushed_version_) return;
  if (pushed_any_ && now_ms() - pushed_ms_ < kPushGapMs) return;
  push(s, false);
}

void TerminalDevice::delay(unsigned ms, const TextScreen& s) {
  if (!on(s.version != 0)) {
    sleep_ms(ms);
    return;
  }
  // Microseconds, so rounding never makes the wait short.
  long long end = now_us() + ms * 1000LL;
  for (;;) {
    long long us = now_us(), t = us / 1000;
    sync(s, blank_phase(t));
    if (us >= end) break;
    long long left = (end - us + 999) / 1000;
    sleep_ms(static_cast<unsigned>(std::min({left, ms_to_toggle(t), kSliceMs})));
  }
  if (shown_blank_) push(s, false);
}

int TerminalDevice::getch(const TextScreen& s) {
  if (!on(s.version != 0)) return read_key_raw(STDIN_FILENO);
  if (!input_tty_) {
    sync(s, false);
    return -1;
  }
  for (;;) {
    long long t = now_ms();
    sync(s, blank_phase(t));
    long long ask = std::min(ms_to_toggle(t), kSliceMs);
    wtimeout(stdscr, static_cast<int>(ask));
    int ch = wgetch(stdscr);
    if (ch == KEY_RESIZE) {
      needs_clear_ = true;
      continue;
    }
    if (ch == ERR && !input_ended(ask, now_ms() - t)) continue;
    if (ch == 27) take_sequence_rest();
    if (shown_blank_) push(s, false);
    return ch == ERR ? -1 : key_byte(ch);
  }
}

// wgetch says ERR both for a timeout and for the end of input; an early ERR
// while the descriptor still reports something means the end.
bool TerminalDevice::input_ended(long long asked_ms, long long waited_ms) {
  if (waited_ms + 5 >= asked_ms) return false;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && p.revents != 0;
}

// A sequence ncurses does not know comes as its bytes, the first an ESC;
// the rest belong to the same key press, and nothing after them does.
void TerminalDevice::take_sequence_rest() {
  wtimeout(stdscr, kSequenceGapMs);
  std::string rest;
  while (!escape_sequence_done(rest)) {
    int ch = wgetch(stdscr);
    if (ch == KEY_RESIZE) {
      needs_clear_ = true;
      continue;
    }
    if (ch == ERR || ch >= 256) break;
    rest.push_back(static_cast<char>(ch));
  }
}

// The program expects bytes, as a raw read gives them: a key ncurses decoded
// counts as the first byte of the sequence it sent.
int TerminalDevice::key_byte(int ch) {
  if (ch >= 0 && ch < 256) return ch;
  int first = 27;
  if (char* seq = keybound(ch, 0)) {
    if (seq[0] != '\0') first = static_cast<unsigned char>(seq[0]);
    std::free(seq);
  }
  return first;
}

void TerminalDevice::finish_mode(const TextScreen* s) {
  if (state_ == kOn) {
    if (s != nullptr) push(*s, false);
    endwin();
    g_restore.active = 0;
    std::setlocale(LC_CTYPE, saved_locale_.c_str());
  }
  state_ = kDone;
  put_stdout(queued_);
  queued_.clear();
  if (g_restore.err_len > 0) end_open_line();
  write_queued_stderr();
}

void TerminalDevice::put_stdout(std::string_view bytes) {
  write_all(real_files(), STDOUT_FILENO, bytes);
  if (!bytes.empty()) stdout_line_open_ = bytes.back() != '\n';
}

// A message on standard output waits for its line end until after the key;
// a line for standard error on the same terminal starts on a line of its
// own meanwhile.
void TerminalDevice::end_open_line() {
  if (!stdout_line_open_) return;
  struct stat out, err;
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return;
  if (!S_ISCHR(out.st_mode) || !S_ISCHR(err.st_mode) || out.st_rdev != err.st_rdev) return;
  write_all(real_files(), STDERR_FILENO, "\n");
  stdout_line_open_ = false;
}

}  // namespace

std::unique_ptr<Device> make_terminal_device() { return std::make_unique<TerminalDevice>(); }

// Raw write and tcsetattr, not the file layer: only async-signal-safe calls
// may run in a signal handler.
void restore_terminal_after_signal() {
  if (g_restore.active != 0) {
    g_restore.active = 0;
    write_raw(STDOUT_FILENO, g_restore.seq, g_restore.len);
    if (g_restore.have_modes) tcsetattr(STDOUT_FILENO, TCSANOW, &g_restore.modes);
  }
  write_queued_stderr();
}

}  // namespace vmsel

// <term.h> last: its macros (bell, lines, columns, ...) reach nothing above.
#include <term.h>

namespace vmsel {
namespace {

// Looks the terminal up in terminfo without touching it: no TERM, no
// entry, or no way to put the cursor where a cell goes (TERM=dumb) leave
// the full screen out of reach.
std::string why_no_screen() {
  const std::string tail = ", so the screen cannot be shown; working without it";
  const char* name = std::getenv("TERM");
  if (name == nullptr || *name == '\0') return "TERM is not set" + tail;
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK)
    return std::string("terminfo has no entry for the terminal '") + name + "'" + tail;
  const char* cup = tigetstr("cup");
  bool addressable = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
  del_curterm(set_curterm(nullptr));
  if (!addressable) return std::string("the terminal '") + name + "' cannot move the cursor" + tail;
  return {};
}

}  // namespace
}  // namespace vmsel
