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
#include <climits>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <string>

#include "common/file_ops.h"
#include "common/locale_charset.h"
#include "common/shell_line.h"
#include "console/colours.h"
#include "console/headless_device.h"
#include "console/keyboard.h"
#include "console/keys.h"
#include "console/look.h"
#include "console/signal_restore.h"

namespace vmsel {

namespace {

constexpr long long kPushGapMs = 20;    // at most ~50 pushes a second
constexpr long long kBlinkHalfMs = 250;  // two blink cycles a second
constexpr long long kSliceMs = 50;       // how often a wait looks for a resize

// A terminfo string as it is written, for the restore after a signal.
std::string cap_bytes(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return without_padding(s);
}

long long now_us() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}
long long now_ms() { return now_us() / 1000; }

// Blinking cells show as blanks in every other quarter second; tying the
// phase to the clock keeps it steady across back-to-back short waits.
bool blink_off_at(long long t) { return (t / kBlinkHalfMs) % 2 == 1; }
long long ms_to_toggle(long long t) { return kBlinkHalfMs - t % kBlinkHalfMs; }

// Empty when the terminal can show the screen, else why it cannot.
// Defined at the end of the file.
std::string why_no_screen();

// The common convention: a NO_COLOR that is set and not empty asks for no
// colours.
bool no_color_asked() {
  const char* v = std::getenv("NO_COLOR");
  return v != nullptr && *v != '\0';
}

// The notice over the top row while the terminal is too small.
constexpr int kNoticeAttr = attribute(kWhite, kRed);
// The fewest rows that show the screen without the notice: 24 is the most
// common default size, and the screen's last row is blank during a run.
constexpr int kLeastRows = TextScreen::kHeight - 1;

// The curses attributes for a look.
attr_t curses_attrs(unsigned look) {
  attr_t a = A_NORMAL;
  if ((look & kBold) != 0) a |= A_BOLD;
  if ((look & kDim) != 0) a |= A_DIM;
  if ((look & kUnderline) != 0) a |= A_UNDERLINE;
  if ((look & kReverse) != 0) a |= A_REVERSE;
  return a;
}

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
      note_write(STDOUT_FILENO, "\a", out_err_);
    }
  }
  void delay(unsigned ms, const TextScreen& s) override;
  int getch(const TextScreen& s) override;
  int read_key(const TextScreen& s) override;
  int poll_key(const TextScreen& s) override;
  void drop_typed_ahead() override {
    if (state_ == kOn && input_tty_) flushinp();
  }
  Size terminal_size() override;
  bool can_show_screen() override;
  void changed(const TextScreen& s) override;
  void write_stdout(std::string_view bytes) override {
    if (state_ == kOn) {
      held_stdout_.append(bytes);
    } else {
      put_stdout(bytes);
    }
  }
  void write_stderr(std::string_view bytes) override {
    if (state_ == kOn) {
      hold_stderr(bytes);
    } else {
      end_open_line();
      note_write(STDERR_FILENO, bytes, err_err_);
    }
  }
  int stdout_error() const override { return out_err_; }
  int stderr_error() const override { return err_err_; }
  void finish(const TextScreen& s) override { finish_mode(&s); }
  bool shows_screen() const override { return state_ == kOn; }
  bool shows_messages() const override { return state_ == kOn || state_ == kIdle; }
  bool draw_due() const override { return state_ != kOn || !pushed_any_ || now_ms() - pushed_ms_ >= kPushGapMs; }
  bool utf8_locale() const override { return user_charset_ == Charset::kUtf8; }

 private:
  enum State { kIdle, kOn, kUnavailable, kDone };

  bool full_screen_from_first_drawing(bool drawn);
  bool start();
  void choose_locale();
  void init_colours();
  void init_glyphs();
  void put_cell(int row, int col, const Cell& cell, bool hide);
  void show_size_notice();
  void push(const TextScreen& s, bool blink_off);
  void sync(const TextScreen& s, bool blink_off);
  bool size_changed();
  bool input_ended(long long asked_ms, long long waited_ms);
  int key_byte(int ch);
  std::string take_sequence_rest();
  int next_key(const TextScreen& s, std::string& rest, bool resize_is_key = false);
  bool size_unreported() const { return reported_.width > 0 && (reported_.width != COLS || reported_.height != LINES); }
  void finish_mode(const TextScreen* s);
  void put_stdout(std::string_view bytes);
  void end_open_line();


  State state_ = kIdle;
  SCREEN* term_ = nullptr;
  std::string saved_locale_;
  const Charset user_charset_;
  bool narrow_ = false;  // the locale's charset is neither UTF-8 nor plain ASCII taken as UTF-8
  bool mono_ = false;    // attributes stand for the colours
  bool input_tty_ = false;
  unsigned looks_[256] = {};  // LookFlag bits for each attribute
  short pairs_[256] = {};
  GlyphChoice glyphs_[256] = {};
  std::uint64_t pushed_version_ = 0;
  bool pushed_any_ = false;
  long long pushed_ms_ = 0;
  bool shown_blink_off_ = false;  // the blinking cells were last shown blank
  int cursor_shown_ = -1;
  bool needs_clear_ = true;
  std::string held_stdout_;  // standard output held back while full-screen
  bool stdout_line_open_ = false;  // the last byte out on standard output ended no line
  int out_err_ = 0, err_err_ = 0;  // the first write error on each stream
  Size reported_{0, 0};  // by terminal_size(); 0 x 0 while it has not been asked
};

// Full-screen mode starts with the first drawing, so usage text and early
// errors stay on the normal screen. Whether it is on.
bool TerminalDevice::full_screen_from_first_drawing(bool drawn) {
  if (state_ == kIdle && drawn) start();
  return state_ == kOn;
}

// A terminal that cannot show the screen gets the run without it, as
// standard output to a file does, and one line on standard error, before
// the pause, so the user knows why nothing is drawn.
bool TerminalDevice::start() {
  state_ = kUnavailable;
  if (isatty(STDOUT_FILENO) == 0) return false;
  if (std::string why = why_no_screen(); !why.empty()) {
    write_all(real_files(), STDERR_FILENO, shell_line(why));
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
    write_all(real_files(), STDERR_FILENO, shell_line(std::string("the terminal '") + (name != nullptr ? name : "") +
                                                      "' cannot be set up, so the screen cannot be shown; working without it"));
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

  std::string leave;
  for (const char* cap : {"sgr0", "rmacs", "op", "cnorm", "rmkx", "rmcup"}) leave += cap_bytes(cap);
  arm_signal_restore(leave, have_modes ? &modes : nullptr);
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

void TerminalDevice::init_glyphs() {
  for (int b = 0; b < 256; ++b) glyphs_[b] = glyph_for(static_cast<unsigned char>(b), narrow_, representable);
}

// One pair per text/background combination the terminal can take.
void TerminalDevice::init_colours() {
  if (mono_) {
    for (int a = 0; a < 256; ++a) {
      looks_[a] = mono_look(a);
      pairs_[a] = 0;
    }
    return;
  }
  const bool started = start_color() != ERR;
  const ColourDepth depth = colour_depth(started, COLORS, COLOR_PAIRS);
  const int texts = depth == ColourDepth::kSixteen ? 16 : 8;
  if (depth != ColourDepth::kNone)
    for (int back = 0; back < 8; ++back)
      for (int text = 0; text < texts; ++text) {
        const short p = colour_pair(text, back, depth);
        if (p != 0 && p < COLOR_PAIRS) init_pair(p, static_cast<short>(text), static_cast<short>(back));
      }
  for (int a = 0; a < 256; ++a) {
    const ColourLook look = colour_look(a, depth, COLOR_PAIRS);
    looks_[a] = look.bold ? kBold : kPlain;
    pairs_[a] = look.pair;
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
void TerminalDevice::push(const TextScreen& s, bool blink_off) {
  size_changed();
  if (needs_clear_) {
    werase(stdscr);
    clearok(curscr, TRUE);
    needs_clear_ = false;
  }
  int rows = std::min(LINES, s.height), cols = std::min(COLS, s.width);
  const bool small = LINES < kLeastRows || COLS < TextScreen::kWidth;
  const bool keep = (small || LINES < s.height) && s.keep_top > 0 && s.keep_bottom >= s.keep_top;
  // The screen row shown on the terminal's top row. One row short, the
  // screen loses its last row, blank during a run, or an error screen its
  // first, so that its message on the last row stays in view.
  int first = 1;
  if (keep && small) {
    first = std::max(s.keep_top, s.keep_bottom - LINES + 1);
    rows = std::min(LINES, s.keep_bottom - first + 1);
  } else if (keep) {
    first = std::max(1, s.keep_bottom - LINES + 1);
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const Cell& cell = s.at(c + 1, first + r);
      put_cell(r, c, cell, blink_off && (cell.attr & 0x80) != 0);
    }
  }
  if (keep && small) {
    for (int r = rows; r < LINES; ++r) {
      wmove(stdscr, r, 0);
      wclrtoeol(stdscr);
    }
  } else if (small) {
    show_size_notice();
  }
  if (rows > 0 && cols > 0) wmove(stdscr, std::clamp(s.cy - first + 1, 1, rows) - 1, std::clamp(s.cx, 1, cols) - 1);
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
  shown_blink_off_ = blink_off;
}

void TerminalDevice::put_cell(int row, int col, const Cell& cell, bool hide) {
  unsigned char ch = hide ? ' ' : cell.ch;
  unsigned flags = looks_[cell.attr];
  if (mono_) {
    const MonoCell shown = mono_cell(ch, flags);
    ch = shown.ch;
    flags = shown.look;
  }
  const attr_t look = curses_attrs(flags);
  const short pair = pairs_[cell.attr];
  const GlyphChoice& g = glyphs_[ch];
  if (g.acs != 0) {
    mvwaddch(stdscr, row, col, NCURSES_ACS(g.acs) | look | static_cast<chtype>(COLOR_PAIR(pair)));
    return;
  }
  wchar_t text[2] = {static_cast<wchar_t>(g.text), L'\0'};
  cchar_t cc;
  setcchar(&cc, text, look, pair, nullptr);
  mvwadd_wch(stdscr, row, col, &cc);
}

// Over the top row, for as long as the terminal is smaller than the screen.
void TerminalDevice::show_size_notice() {
  std::string text = "needs 80x" + std::to_string(kLeastRows) + ", this terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES);
  text.resize(static_cast<std::size_t>(std::max(COLS, 0)), ' ');
  wattr_set(stdscr, curses_attrs(looks_[kNoticeAttr]), pairs_[kNoticeAttr], nullptr);
  mvwaddnstr(stdscr, 0, 0, text.c_str(), COLS);
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
}

// During a wait: pushes when anything visible is due to change.
void TerminalDevice::sync(const TextScreen& s, bool blink_off) {
  bool resized = size_changed();
  if (resized || needs_clear_ || !pushed_any_ || s.version != pushed_version_ || blink_off != shown_blink_off_)
    push(s, blink_off);
}

void TerminalDevice::changed(const TextScreen& s) {
  if (state_ != kOn && !full_screen_from_first_drawing(true)) return;
  // A throttled call skips a state; finish() draws the last one.
  if (pushed_any_ && s.version == pushed_version_) return;
  if (pushed_any_ && now_ms() - pushed_ms_ < kPushGapMs) return;
  push(s, false);
}

void TerminalDevice::delay(unsigned ms, const TextScreen& s) {
  if (!full_screen_from_first_drawing(s.version != 0)) {
    sleep_ms(ms);
    return;
  }
  // Microseconds, so rounding never makes the wait short.
  long long end = now_us() + ms * 1000LL;
  for (;;) {
    long long us = now_us(), t = us / 1000;
    sync(s, blink_off_at(t));
    if (us >= end) break;
    long long left = (end - us + 999) / 1000;
    sleep_ms(static_cast<unsigned>(std::min({left, ms_to_toggle(t), kSliceMs})));
  }
  if (shown_blink_off_) push(s, false);
}

int TerminalDevice::getch(const TextScreen& s) {
  if (!full_screen_from_first_drawing(s.version != 0)) return read_key_raw(STDIN_FILENO);
  if (!input_tty_) {
    sync(s, false);
    return -1;
  }
  std::string rest;
  const int ch = next_key(s, rest);
  return ch < 0 ? -1 : key_byte(ch);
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
std::string TerminalDevice::take_sequence_rest() {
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
  return rest;
}

// A key ncurses decoded, or one whose sequence it did not know (an ESC and
// the rest), as read_key gives it; an ESC alone is the Esc key.
int decoded_key(int ch, const std::string& rest) {
  switch (ch) {
    case KEY_UP: return kKeyUp;
    case KEY_DOWN: return kKeyDown;
    case KEY_PPAGE: return kKeyPageUp;
    case KEY_NPAGE: return kKeyPageDown;
    case KEY_HOME: return kKeyHome;
    case KEY_END: return kKeyEnd;
    case KEY_LEFT: return kKeyLeft;
    case KEY_RIGHT: return kKeyRight;
    case KEY_F(1): return kKeyF1;
    case KEY_ENTER: return '\r';
    case KEY_BACKSPACE: return 8;
    default: break;
  }
  if (ch >= 256) return kKeyOther;
  if (ch != 27 || rest.empty()) return ch;
  static const struct {
    const char* seq;
    int key;
  } kSequences[] = {{"[A", kKeyUp},   {"OA", kKeyUp},     {"[B", kKeyDown},   {"OB", kKeyDown},
                    {"[5~", kKeyPageUp}, {"[6~", kKeyPageDown}, {"[H", kKeyHome}, {"OH", kKeyHome},
                    {"[1~", kKeyHome}, {"[7~", kKeyHome}, {"[F", kKeyEnd},   {"OF", kKeyEnd},
                    {"[4~", kKeyEnd},  {"[8~", kKeyEnd},     {"[D", kKeyLeft},   {"OD", kKeyLeft},
                    {"[C", kKeyRight}, {"OC", kKeyRight},   {"OP", kKeyF1},   {"[11~", kKeyF1}};
  for (const auto& s : kSequences)
    if (rest == s.seq) return s.key;
  return kKeyOther;
}

int TerminalDevice::read_key(const TextScreen& s) {
  if (!full_screen_from_first_drawing(s.version != 0) || !input_tty_) return getch(s);
  std::string rest;
  const int ch = next_key(s, rest, true);
  if (ch == KEY_RESIZE) return kKeyResize;
  return ch < 0 ? -1 : decoded_key(ch, rest);
}

// A key typed ahead, or none; the end of input shows at the next read_key.
int TerminalDevice::poll_key(const TextScreen& s) {
  if (state_ != kOn || !input_tty_) return kKeyNone;
  wtimeout(stdscr, 0);
  const int ch = wgetch(stdscr);
  if (ch == KEY_RESIZE) needs_clear_ = true;
  if (ch == ERR || ch == KEY_RESIZE) return kKeyNone;
  std::string rest;
  if (ch == 27) rest = take_sequence_rest();
  sync(s, false);
  return decoded_key(ch, rest);
}

Device::Size TerminalDevice::terminal_size() {
  if (state_ != kOn) return {};
  size_changed();
  reported_ = {COLS, LINES};
  return reported_;
}

// Waits for a key, drawing the screen (and its blink) meanwhile and
// clearing after a resize: the key, with the rest of an escape sequence
// in rest; -1 at the end of input. With resize_is_key, a size other than
// the one terminal_size() gave ends the wait as KEY_RESIZE.
int TerminalDevice::next_key(const TextScreen& s, std::string& rest, bool resize_is_key) {
  for (;;) {
    long long t = now_ms();
    sync(s, blink_off_at(t));
    if (resize_is_key && size_unreported()) return KEY_RESIZE;
    long long ask = std::min(ms_to_toggle(t), kSliceMs);
    wtimeout(stdscr, static_cast<int>(ask));
    int ch = wgetch(stdscr);
    if (ch == KEY_RESIZE) {
      needs_clear_ = true;
      continue;
    }
    if (ch == ERR && !input_ended(ask, now_ms() - t)) continue;
    if (ch == 27) rest = take_sequence_rest();
    if (shown_blink_off_) push(s, false);
    return ch == ERR ? -1 : ch;
  }
}

// Asked before the first drawing, so it looks without starting the screen.
bool TerminalDevice::can_show_screen() {
  if (state_ == kOn) return input_tty_;
  if (state_ != kIdle) return false;
  return isatty(STDOUT_FILENO) != 0 && isatty(STDIN_FILENO) != 0 && why_no_screen().empty();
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
    // Keys pressed while the run read none (during the pause) would
    // otherwise reach the shell.
    if (input_tty_) tcflush(STDIN_FILENO, TCIFLUSH);
    disarm_signal_restore();
    std::setlocale(LC_CTYPE, saved_locale_.c_str());
  }
  state_ = kDone;
  put_stdout(held_stdout_);
  held_stdout_.clear();
  if (stderr_held()) end_open_line();
  if (const int err = write_held_stderr(); err != 0 && err_err_ == 0) err_err_ = err;
}

void TerminalDevice::put_stdout(std::string_view bytes) {
  note_write(STDOUT_FILENO, bytes, out_err_);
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
