// The terminal device against a real terminal: term_probe draws a known
// screen inside a private tmux server, and what tmux holds afterwards is
// compared cell by cell with the model the probe wrote.
#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/cp437.h"

namespace vmsel {
namespace {

// ---------------------------------------------------------------- CP437

TEST(Cp437, KnownGlyphs) {
  struct Case {
    unsigned char byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x02, U'☻'}, {0x07, U'•'}, {0x0A, U'◙'}, {0x0D, U'♪'},
      {0x1B, U'←'}, {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'},
      {0x80, U'Ç'}, {0x9E, U'₧'}, {0xB0, U'░'}, {0xB1, U'▒'}, {0xB2, U'▓'}, {0xB3, U'│'},
      {0xC4, U'─'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xBA, U'║'}, {0xDB, U'█'}, {0xDC, U'▄'},
      {0xDF, U'▀'}, {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cp437_to_unicode(c.byte), c.glyph) << "byte 0x" << std::hex << int{c.byte};
}

TEST(Cp437, AsciiIsItselfAndNothingIsAControl) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    char32_t u = cp437_to_unicode(static_cast<unsigned char>(b));
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(u, static_cast<char32_t>(b));
    }
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << "byte " << b;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 255u) << "only 0x00 and 0x20 may share a glyph";
}

// glibc's IBM437 table is an independent source for the upper half.
TEST(Cp437, UpperHalfAgreesWithIconv) {
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    GTEST_SKIP() << "no IBM437 in iconv";
  }
  for (int b = 0x80; b < 0x100; ++b) {
    char in = static_cast<char>(b);
    char32_t out = 0;
    char* ip = &in;
    char* op = reinterpret_cast<char*>(&out);
    std::size_t il = 1, ol = sizeof out;
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1));
    EXPECT_EQ(cp437_to_unicode(static_cast<unsigned char>(b)), out) << "byte 0x" << std::hex << b;
  }
  iconv_close(cd);
}

// ---------------------------------------------------------- screen reading

// One cell as tmux holds it: colours -1 for the terminal's default.
struct Shown {
  char32_t glyph = U' ';
  int fg = -1, bg = -1;
  bool bold = false, blink = false;
};
using ShownScreen = std::vector<std::vector<Shown>>;

struct Sgr {
  int fg = -1, bg = -1;
  bool bold = false, blink = false;
};

void apply_sgr(Sgr& st, const std::string& params) {
  std::vector<int> p;
  std::stringstream in(params);
  for (std::string part; std::getline(in, part, ';');) p.push_back(part.empty() ? 0 : std::stoi(part));
  if (p.empty()) p.push_back(0);
  for (std::size_t i = 0; i < p.size(); ++i) {
    int v = p[i];
    if (v == 0) st = Sgr{};
    else if (v == 1) st.bold = true;
    else if (v == 22) st.bold = false;
    else if (v == 5) st.blink = true;
    else if (v == 25) st.blink = false;
    else if (v >= 30 && v <= 37) st.fg = v - 30;
    else if (v == 39) st.fg = -1;
    else if (v >= 40 && v <= 47) st.bg = v - 40;
    else if (v == 49) st.bg = -1;
    else if (v >= 90 && v <= 97) st.fg = v - 90 + 8;
    else if (v >= 100 && v <= 107) st.bg = v - 100 + 8;
    else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (v == 38 ? st.fg : st.bg) = p[i + 2];
      i += 2;
    } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
      (v == 38 ? st.fg : st.bg) = 1000;  // true colour: never what we asked for
      i += 4;
    }
  }
}

// Decodes `capture-pane -p -e -N` output; tmux carries the attributes
// from one line to the next, so the state does too.
ShownScreen parse_capture(const std::string& text) {
  ShownScreen rows(1);
  Sgr st;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = text.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') apply_sgr(st, text.substr(i + 2, end - i - 2));
      i = end + 1;
    } else {
      int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      char32_t u = len == 1 ? c : c & (0x7F >> len);
      for (int k = 1; k < len && i + k < text.size(); ++k) u = u << 6 | (text[i + k] & 0x3F);
      rows.back().push_back(Shown{u, st.fg, st.bg, st.bold, st.blink});
      i += static_cast<std::size_t>(len);
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

struct Model {
  int cx = 0, cy = 0;
  bool cursor_visible = false;
  unsigned char ch[25][80] = {}, attr[25][80] = {};
};

bool read_model(const std::string& path, Model& m) {
  std::ifstream in(path);
  std::string word;
  if (!(in >> word >> m.cx >> m.cy >> m.cursor_visible) || word != "cursor") return false;
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 80; ++x) {
      unsigned c = 0, a = 0;
      if (!(in >> word) || std::sscanf(word.c_str(), "%x:%x", &c, &a) != 2) return false;
      m.ch[y][x] = static_cast<unsigned char>(c);
      m.attr[y][x] = static_cast<unsigned char>(a);
    }
  }
  return true;
}

// ------------------------------------------------------- what to expect

// 16 colours: bright text as colours 8-15. 8 colours: bright text as bold,
// and light grey on black is the terminal's default pair.
enum class Palette { k16, k8 };

int ansi(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

enum class Phase { kText, kBlank, kEither };

// Empty when the cell shows as the model says; else what is wrong.
std::string check_cell(const Shown& got, unsigned char ch, unsigned char attr, Palette pal, Phase phase) {
  int fg = ansi(attr & 7) + (pal == Palette::k16 && (attr & 8) ? 8 : 0);
  int bg = ansi((attr >> 4) & 7);
  bool bold = pal == Palette::k8 && (attr & 8);
  bool default_pair = pal == Palette::k8 && fg == 7 && bg == 0;
  bool blinking = (attr & 0x80) != 0;
  auto bg_ok = [&] { return got.bg == bg || (default_pair && got.bg == -1); };
  auto text_ok = [&] {
    return got.glyph == cp437_to_unicode(ch) && bg_ok() && got.bold == bold &&
           (got.fg == fg || (default_pair && got.fg == -1));
  };
  auto blank_ok = [&] { return got.glyph == U' ' && bg_ok(); };
  bool ok = !got.blink;  // the device blinks by itself, not through the terminal
  if (!blinking || phase == Phase::kText) ok = ok && text_ok();
  else if (phase == Phase::kBlank) ok = ok && blank_ok();
  else ok = ok && (text_ok() || blank_ok());
  if (ok) return {};
  std::ostringstream o;
  o << "cell ch=0x" << std::hex << int{ch} << " attr=0x" << int{attr} << std::dec << ": shown U+"
    << std::hex << static_cast<unsigned>(got.glyph) << std::dec << " fg=" << got.fg << " bg=" << got.bg
    << " bold=" << got.bold << " blink=" << got.blink << "; want fg=" << fg << " bg=" << bg
    << " bold=" << bold;
  return o.str();
}

// Compares the top-left of a pane with the model; cells beyond the model
// must be blank (ncurses may clear them in the default colours or in
// black, which is what it takes pair 0 to be).
std::vector<std::string> compare(const ShownScreen& shown, const Model& m, Palette pal, Phase phase, int width,
                                 int height) {
  std::vector<std::string> bad;
  if (static_cast<int>(shown.size()) != height) bad.push_back("rows: " + std::to_string(shown.size()));
  for (int y = 0; y < static_cast<int>(shown.size()) && y < height; ++y) {
    if (static_cast<int>(shown[y].size()) != width)
      bad.push_back("row " + std::to_string(y + 1) + " has " + std::to_string(shown[y].size()) + " cells");
    for (int x = 0; x < static_cast<int>(shown[y].size()) && x < width; ++x) {
      const Shown& got = shown[y][x];
      std::string why;
      if (y < 25 && x < 80) {
        why = check_cell(got, m.ch[y][x], m.attr[y][x], pal, phase);
      } else if (got.glyph != U' ' || (got.bg != -1 && got.bg != 0)) {
        why = "outside the 80x25 screen: not blank";
      }
      if (!why.empty()) bad.push_back("(" + std::to_string(x + 1) + "," + std::to_string(y + 1) + ") " + why);
    }
  }
  return bad;
}

std::string first_few(const std::vector<std::string>& bad) {
  std::string s = std::to_string(bad.size()) + " mismatches:";
  for (std::size_t i = 0; i < bad.size() && i < 8; ++i) s += "\n  " + bad[i];
  return s;
}

// Blinking cells whose text differs from a blank: the ones that show a phase.
int visibly_blinking_cells(const Model& m) {
  int n = 0;
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x)
      if ((m.attr[y][x] & 0x80) && cp437_to_unicode(m.ch[y][x]) != U' ' && m.ch[y][x] != 0xFF) ++n;
  return n;
}

// ------------------------------------------------------------- tmux

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string run_shell(const std::string& cmd) {
  std::string out;
  if (std::FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

bool poll_until(const std::function<bool()>& done, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return done();
}

std::vector<std::string> plain_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string l; std::getline(in, l);) {
    l.erase(l.find_last_not_of(' ') + 1);
    lines.push_back(l);
  }
  return lines;
}

// A tmux server of its own per test (own socket directory and name), with
// one detached 80x25 session running term_probe from a shell.
class TmuxTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(TMUX_PROGRAM).empty()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/vmsel_term_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    static int serial = 0;
    socket_ = "vt" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("TMUX");
  }

  void TearDown() override {
    if (started_) tmux("kill-server");
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  std::string tmux(const std::string& args) {
    return run_shell("TMUX_TMPDIR=" + shell_quote(dir_) + " timeout 10 " + TMUX_PROGRAM + " -u -L " + socket_ +
               " -f /dev/null " + args);
  }

  // Runs the probe in a fresh session; stdin is /dev/null unless keys are
  // to be typed. The shell prints a line before and the exit status after.
  void start(const std::string& term, const std::string& probe_args, bool stdin_tty = false) {
    std::string probe = std::string("LANG=C.UTF-8 ") + TERM_PROBE + " --model " + shell_quote(model_path()) +
                        " --log " + shell_quote(log_path()) + " " + probe_args + (stdin_tty ? "" : " </dev/null");
    std::string shell = "printf 'SHELL-BEFORE\\n'; " + probe + "; echo PROBE-EXIT=$?; stty -a > " +
                        shell_quote(dir_ + "/stty") + "; exec sleep 60";
    tmux("start-server \\; set-option -g default-terminal " + term +
         " \\; set-option -g default-shell /bin/sh \\; new-session -d -s t -x 80 -y 25 " + shell_quote(shell));
    started_ = true;
  }

  std::string model_path() const { return dir_ + "/model"; }
  std::string log_path() const { return dir_ + "/log"; }
  ShownScreen capture() { return parse_capture(tmux("capture-pane -p -e -N -t t")); }
  std::vector<std::string> text() { return plain_lines(tmux("capture-pane -p -N -t t")); }

  // cursor x, y (0-based), cursor shown, alternate screen on
  std::vector<int> cursor() {
    std::stringstream in(tmux("display -p -t t '#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on}'"));
    std::vector<int> v(4, -1);
    for (int& x : v) in >> x;
    return v;
  }

  // Waits until the model is written and the pane shows it (blinking cells
  // in either phase); false with the last differences in `bad`.
  bool wait_drawn(Model& m, Palette pal, int w, int h, std::vector<std::string>& bad, int ms = 8000) {
    return poll_until(
        [&] {
          if (!read_model(model_path(), m)) return false;
          bad = compare(capture(), m, pal, Phase::kEither, w, h);
          return bad.empty();
        },
        ms);
  }

  bool wait_exit(int ms = 15000) {
    return poll_until(
        [&] {
          for (const std::string& l : text())
            if (l.rfind("PROBE-EXIT=", 0) == 0) return true;
          return false;
        },
        ms);
  }

  // The probe's log as "what a b" lines.
  std::vector<std::vector<long>> log_of(const std::string& what) {
    std::vector<std::vector<long>> out;
    std::ifstream in(log_path());
    std::string w;
    long a, b;
    while (in >> w >> a >> b)
      if (w == what) out.push_back({a, b});
    return out;
  }

  // During a wait, blinking cells alternate (all together) between their
  // text and blanks; every capture is right in one phase or the other.
  void expect_both_blink_phases(const Model& m, Palette pal) {
    ASSERT_GT(visibly_blinking_cells(m), 100);
    bool seen_text = false, seen_blank = false;
    poll_until(
        [&] {
          ShownScreen s = capture();
          std::vector<std::string> any = compare(s, m, pal, Phase::kEither, 80, 25);
          EXPECT_TRUE(any.empty()) << first_few(any);
          seen_text = seen_text || compare(s, m, pal, Phase::kText, 80, 25).empty();
          seen_blank = seen_blank || compare(s, m, pal, Phase::kBlank, 80, 25).empty();
          return !any.empty() || (seen_text && seen_blank);
        },
        1500);
    EXPECT_TRUE(seen_text) << "blinking cells never showed their text";
    EXPECT_TRUE(seen_blank) << "blinking cells never went blank";
  }

  // After the probe: normal screen back, cursor shown, shell's tty modes.
  void expect_terminal_given_back() {
    std::vector<int> c = cursor();
    EXPECT_EQ(c[3], 0) << "still on the alternate screen";
    EXPECT_EQ(c[2], 1) << "cursor left hidden";
    std::ifstream in(dir_ + "/stty");
    std::set<std::string> modes;
    for (std::string w; in >> w;) modes.insert(w);
    EXPECT_TRUE(modes.count("icanon") && modes.count("echo")) << "tty modes not restored";
  }

  std::string dir_, socket_;
  bool started_ = false;
};

// ------------------------------------------------------------- the cases

struct DrawCase {
  const char* name;
  const char* term;
  Palette palette;
  const char* cursor;  // "show" or "hide"
  int cx, cy;
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class DrawsTheModel : public TmuxTerminal, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawsTheModel, CellByCellWithBlinkCursorAndCleanExit) {
  const DrawCase& dc = GetParam();
  start(dc.term, std::string("--wait 2500 --keys 1 --cursor ") + dc.cursor + " --at " + std::to_string(dc.cx) +
                     "," + std::to_string(dc.cy));
  Model m;
  std::vector<std::string> bad;
  ASSERT_TRUE(wait_drawn(m, dc.palette, 80, 25, bad)) << first_few(bad);
  ASSERT_EQ(m.cx, dc.cx);

  std::vector<int> c = cursor();
  EXPECT_EQ(c[3], 1) << "not on the alternate screen";
  EXPECT_EQ(c[2], m.cursor_visible ? 1 : 0);
  if (m.cursor_visible) {
    EXPECT_EQ(c[0], m.cx - 1);
    EXPECT_EQ(c[1], m.cy - 1);
  }

  expect_both_blink_phases(m, dc.palette);

  ASSERT_TRUE(wait_exit());
  std::vector<std::string> lines = text();
  lines.resize(4);
  EXPECT_EQ(lines, (std::vector<std::string>{"SHELL-BEFORE", "PROBE-BEFORE", "PROBE-AFTER", "PROBE-EXIT=0"}))
      << "output held back while full-screen belongs after the restored screen";
  expect_terminal_given_back();

  auto delays = log_of("delay");
  ASSERT_EQ(delays.size(), 1u);
  EXPECT_GE(delays[0][1], 2500) << "delay must really wait";
  EXPECT_LT(delays[0][1], 3500);
  auto keys = log_of("key");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0][0], -1) << "no key can come from /dev/null";
  EXPECT_LT(keys[0][1], 300) << "getch must not wait on /dev/null";
}

INSTANTIATE_TEST_SUITE_P(Terminals, DrawsTheModel,
                         ::testing::Values(DrawCase{"Colours16", "tmux-256color", Palette::k16, "show", 37, 22},
                                           DrawCase{"HiddenCursor", "tmux-256color", Palette::k16, "hide", 5, 3},
                                           DrawCase{"Colours8BottomRight", "screen", Palette::k8, "show", 80, 25}),
                         [](const auto& info) { return std::string(info.param.name); });

// A smaller terminal shows what fits, a larger one the screen at the top
// left with blanks around it; both redraw during a wait. The probe has its
// own SIGWINCH handler, so ncurses cannot notice the resize by itself.
TEST_F(TmuxTerminal, RedrawsOnResize) {
  start("tmux-256color", "--wait 8000 --plain 1 --own-winch 1");
  Model m;
  std::vector<std::string> bad;
  ASSERT_TRUE(wait_drawn(m, Palette::k16, 80, 25, bad)) << first_few(bad);

  tmux("resize-window -t t -x 60 -y 20");
  EXPECT_TRUE(wait_drawn(m, Palette::k16, 60, 20, bad, 3000)) << first_few(bad);
  std::vector<int> c = cursor();
  EXPECT_EQ(c[0], m.cx - 1);
  EXPECT_EQ(c[1], 19) << "the cursor stays on the screen that fits";

  tmux("resize-window -t t -x 100 -y 30");
  EXPECT_TRUE(wait_drawn(m, Palette::k16, 100, 30, bad, 3000)) << first_few(bad);
  c = cursor();
  EXPECT_EQ(c[0], m.cx - 1);
  EXPECT_EQ(c[1], m.cy - 1);
}

// Keys typed during a delay wait for the next getch (and do not stop the
// screen from being drawn meanwhile); a key sending an escape sequence is
// one press, whether ncurses knows the sequence or not.
TEST_F(TmuxTerminal, KeysAreKeptAndCountedAsPresses) {
  start("tmux-256color", "--wait 2500 --keys 4", /*stdin_tty=*/true);
  Model m;
  std::vector<std::string> bad;
  ASSERT_TRUE(wait_drawn(m, Palette::k16, 80, 25, bad)) << first_few(bad);
  auto shows = [&](const std::string& what) {
    return poll_until(
        [&] {
          std::vector<std::string> l = text();
          return l.size() > 22 && l[22].find(what) != std::string::npos;
        },
        5000);
  };
  tmux("send-keys -t t -l a");  // during the delay
  expect_both_blink_phases(m, Palette::k16);
  ASSERT_TRUE(shows("keys 1"));
  tmux("send-keys -t t Up");
  ASSERT_TRUE(shows("keys 2"));
  tmux("send-keys -t t -H 1b 5b 39 39 7e");  // ESC [ 9 9 ~: no such key in terminfo
  ASSERT_TRUE(shows("keys 3"));
  tmux("send-keys -t t -l b");
  ASSERT_TRUE(wait_exit());

  auto keys = log_of("key");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0][0], 'a');
  EXPECT_EQ(keys[1][0], 27) << "an arrow key is the first byte of its sequence";
  EXPECT_EQ(keys[2][0], 27);
  EXPECT_EQ(keys[3][0], 'b') << "the rest of a sequence must not count as keys";
  auto delays = log_of("delay");
  ASSERT_EQ(delays.size(), 1u);
  EXPECT_GE(delays[0][1], 2500) << "a key must not cut a delay short";
  expect_terminal_given_back();
}

// What main's signal handler does: the terminal comes back even though
// the device never got to finish. The probe never waits here, so the
// screen is on show from changed() alone.
TEST_F(TmuxTerminal, RestoresAfterFatalSignal) {
  start("tmux-256color", "--busy 20000 --cursor hide --alarm 1500");
  Model m;
  std::vector<std::string> bad;
  ASSERT_TRUE(wait_drawn(m, Palette::k16, 80, 25, bad)) << first_few(bad);
  ASSERT_TRUE(wait_exit(8000));
  std::vector<std::string> lines = text();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "SHELL-BEFORE");
  EXPECT_EQ(lines[1], "PROBE-BEFORE");
  EXPECT_EQ(lines[2], "PROBE-EXIT=142");
  expect_terminal_given_back();
  ShownScreen s = capture();
  ASSERT_GE(s.size(), 3u);
  for (const Shown& cell : s[2]) {
    EXPECT_EQ(cell.fg, -1) << "colours left on";
    EXPECT_EQ(cell.bg, -1) << "colours left on";
    EXPECT_FALSE(cell.bold);
  }
}

// Outside waits blinking cells show their text: a wait that ends in the
// blank phase must not leave them blank. Several waits, so some end there.
TEST_F(TmuxTerminal, BlinkingCellsShowTheirTextOutsideWaits) {
  start("tmux-256color", "--wait 300 --then-busy 500 --cycles 6");
  Model m;
  std::vector<std::string> bad;
  ASSERT_TRUE(wait_drawn(m, Palette::k16, 80, 25, bad)) << first_few(bad);
  struct Shot {
    long from, to;
    bool text;
  };
  std::vector<Shot> shots;
  auto clock_ms = [] {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count());
  };
  poll_until(
      [&] {
        long from = clock_ms();
        ShownScreen s = capture();
        shots.push_back({from, clock_ms(), compare(s, m, Palette::k16, Phase::kText, 80, 25).empty()});
        return log_of("busy").size() == 6;
      },
      15000);
  auto busy = log_of("busy");
  ASSERT_EQ(busy.size(), 6u);
  int checked = 0;
  for (const Shot& shot : shots) {
    for (const auto& b : busy) {
      // Allow tmux a moment to take in the last drawing of the wait.
      if (shot.from < b[0] + 150 || shot.to > b[1]) continue;
      ++checked;
      EXPECT_TRUE(shot.text) << "blank blinking cells at " << shot.from - b[0] << " ms into a busy stretch";
    }
  }
  EXPECT_GT(checked, 20);
}

// changed() after every write to the model must cost next to nothing,
// and the screen still ends up right.
TEST_F(TmuxTerminal, AMillionChangesAreCheap) {
  start("tmux-256color", "--wait 3000 --bench 1000000");
  Model m;
  std::vector<std::string> bad;
  EXPECT_TRUE(wait_drawn(m, Palette::k16, 80, 25, bad, 30000)) << first_few(bad);
  ASSERT_TRUE(wait_exit(30000));
  auto bench = log_of("bench");
  ASSERT_EQ(bench.size(), 1u);
  EXPECT_LT(bench[0][1], 2000) << "ms for a million changes";
}

}  // namespace
}  // namespace vmsel
