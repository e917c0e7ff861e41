// The terminal device against a real terminal: term_probe draws a known
// screen inside a private tmux server, and what tmux holds afterwards is
// compared cell by cell with the model the probe wrote.
#include <gtest/gtest.h>
#include <iconv.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../support/tmux_screen.h"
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

// Every glyph but the blank of 0x00 comes back to its byte.
TEST(Cp437, UnicodeBackToTheByte) {
  for (int b = 1; b < 256; ++b) {
    char32_t u = cp437_to_unicode(static_cast<unsigned char>(b));
    EXPECT_EQ(unicode_to_cp437(u), b) << "byte 0x" << std::hex << b;
  }
  EXPECT_EQ(unicode_to_cp437(U' '), 0x20);
  EXPECT_EQ(unicode_to_cp437(U'ö'), 0x94);
  EXPECT_EQ(unicode_to_cp437(U'ß'), 0xE1);
  for (char32_t none : {U'\0', U'\a', U'\n', U'\x7F', U'\x80', U'€', U'õ', U'日', U'\U0001F600'})
    EXPECT_EQ(unicode_to_cp437(none), -1) << "U+" << std::hex << static_cast<unsigned>(none);
}

// For a charset without them: every line, corner, tee, shade and block has
// its line-drawing key, double lines as single ones; nothing else has one.
TEST(Cp437, LineDrawingStandsInForLinesAndBlocks) {
  struct Case {
    unsigned char byte;
    char key;
  } cases[] = {
      {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xBF, 'k'}, {0xBB, 'k'},
      {0xC0, 'm'}, {0xC8, 'm'}, {0xD9, 'j'}, {0xBC, 'j'}, {0xC3, 't'}, {0xCC, 't'}, {0xB4, 'u'}, {0xB9, 'u'},
      {0xC2, 'w'}, {0xCB, 'w'}, {0xC1, 'v'}, {0xCA, 'v'}, {0xC5, 'n'}, {0xCE, 'n'}, {0xB0, 'h'}, {0xB1, 'a'},
      {0xB2, 'a'}, {0xDB, '0'}, {0xFE, '0'}, {0xDF, 'o'}, {0xDC, 's'},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_line_drawing(c.byte), c.key) << "byte 0x" << std::hex << int{c.byte};
  const std::string keys = "hajklmnoqstuvwx0";
  for (int b = 0; b < 256; ++b) {
    char key = cp437_line_drawing(static_cast<unsigned char>(b));
    bool drawn = (b >= 0xB0 && b <= 0xDF) || b == 0xFE;
    EXPECT_EQ(key != 0, drawn) << "byte 0x" << std::hex << b;
    if (key != 0) {
      EXPECT_NE(keys.find(key), std::string::npos) << "byte 0x" << std::hex << b;
    }
  }
}

TEST(Cp437, AsciiStandIns) {
  struct Case {
    unsigned char byte;
    char ascii;
  } cases[] = {
      {0x00, ' '}, {0x41, 'A'}, {0x7E, '~'}, {0x7F, '^'}, {0x10, '>'}, {0x18, '^'}, {0x80, 'C'}, {0x82, 'e'},
      {0x94, 'o'}, {0x99, 'O'}, {0xA8, '?'}, {0xAE, '<'}, {0xB2, '#'}, {0xC9, '+'}, {0xCD, '='}, {0xC4, '-'},
      {0xBA, '|'}, {0xDB, '#'}, {0xE3, 'p'}, {0xF1, '+'}, {0xFD, '2'}, {0xFF, ' '},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_ascii(c.byte), c.ascii) << "byte 0x" << std::hex << int{c.byte};
  for (int b = 0; b < 256; ++b) {
    char a = cp437_ascii(static_cast<unsigned char>(b));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "byte 0x" << std::hex << b;
  }
}

// ------------------------------------------------------ the probe's side

using testing::BlinkWatch;
using testing::compare;
using testing::first_few;
using testing::Model;
using testing::Palette;
using testing::PaneState;
using testing::Phase;
using testing::poll_until;
using testing::shell_quote;
using testing::Shown;
using testing::ShownScreen;
using testing::TmuxSession;
using testing::visibly_blinking_cells;

// The probe's model file: "cursor X Y VISIBLE", then 25 rows of 80
// "ch:attr" hex pairs.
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

// A tmux server of its own per test, with one detached 80x25 session
// running term_probe from a shell.
class TmuxTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(TMUX_PROGRAM).empty()) GTEST_SKIP() << "tmux is not installed";
    session_ = std::make_unique<TmuxSession>(TMUX_PROGRAM);
    dir_ = session_->dir();
    ASSERT_FALSE(dir_.empty());
  }

  void TearDown() override { session_.reset(); }

  std::string tmux(const std::string& args) { return session_->tmux(args); }

  // Runs the probe in a fresh session; stdin is /dev/null unless keys are
  // to be typed. The shell prints a line before and the exit status after.
  void start(const std::string& term, const std::string& probe_args, bool stdin_tty = false) {
    std::string probe = std::string("LANG=C.UTF-8 ") + TERM_PROBE + " --model " + shell_quote(model_path()) +
                        " --log " + shell_quote(log_path()) + " " + probe_args + (stdin_tty ? "" : " </dev/null");
    std::string shell = "printf 'SHELL-BEFORE\\n'; " + probe + "; echo PROBE-EXIT=$?; " +
                        session_->record_tty_modes() + "; exec sleep 60";
    session_->start(term, shell);
  }

  std::string model_path() const { return dir_ + "/model"; }
  std::string log_path() const { return dir_ + "/log"; }
  ShownScreen capture() { return session_->capture(); }
  std::vector<std::string> text() { return session_->text(); }
  PaneState cursor() { return session_->pane(); }

  // Waits until the model is written and the pane shows it (blinking cells
  // in either phase); false with the last differences in `bad`.
  // From first_row on: a smaller terminal has its notice above.
  bool wait_drawn(Model& m, Palette pal, int w, int h, std::vector<std::string>& bad, int ms = 8000,
                  int first_row = 0) {
    return poll_until(
        [&] {
          if (!read_model(model_path(), m)) return false;
          bad = compare(capture(), m, pal, Phase::kEither, w, h, first_row);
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
    BlinkWatch w = testing::watch_blink(*session_, m, pal, 1500);
    EXPECT_TRUE(w.bad.empty()) << first_few(w.bad);
    EXPECT_TRUE(w.text) << "blinking cells never showed their text";
    EXPECT_TRUE(w.blank) << "blinking cells never went blank";
  }

  // After the probe: normal screen back, cursor shown, shell's tty modes.
  void expect_terminal_given_back() { session_->expect_terminal_given_back(); }

  std::unique_ptr<TmuxSession> session_;
  std::string dir_;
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

  PaneState c = cursor();
  EXPECT_EQ(c.alternate_on, 1) << "not on the alternate screen";
  EXPECT_EQ(c.cursor_shown, m.cursor_visible ? 1 : 0);
  if (m.cursor_visible) {
    EXPECT_EQ(c.x, m.cx - 1);
    EXPECT_EQ(c.y, m.cy - 1);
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

// A smaller terminal shows what fits under a notice on the top row, in
// white on red; one of 24 rows the screen without its last row; a larger
// one the screen at the top left with blanks around it; every size
// redraws during a wait. The probe has its own SIGWINCH handler, so
// ncurses cannot notice the resize by itself.
TEST_F(TmuxTerminal, RedrawsOnResize) {
  start("tmux-256color", "--wait 8000 --plain 1 --own-winch 1");
  Model m;
  std::vector<std::string> bad;
  ASSERT_TRUE(wait_drawn(m, Palette::k16, 80, 25, bad)) << first_few(bad);

  struct Small {
    int w, h;
    const char* notice;
  } smalls[] = {{60, 20, "needs 80x24, this terminal is 60x20"},
                {100, 23, "needs 80x24, this terminal is 100x23"},
                {79, 30, "needs 80x24, this terminal is 79x30"},
                {20, 5, "needs 80x24, this te"}};
  for (const Small& sm : smalls) {
    tmux("resize-window -t t -x " + std::to_string(sm.w) + " -y " + std::to_string(sm.h));
    EXPECT_TRUE(wait_drawn(m, Palette::k16, sm.w, sm.h, bad, 3000, 1)) << sm.notice << ": " << first_few(bad);
    ShownScreen s = capture();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(testing::shown_text(s, 0), sm.notice);
    ASSERT_EQ(static_cast<int>(s[0].size()), sm.w) << "the notice fills the row";
    EXPECT_EQ(s[0][0].fg, 15);
    EXPECT_EQ(s[0][sm.w - 1].bg, 1);
    PaneState c = cursor();
    EXPECT_EQ(c.x, std::min(m.cx, sm.w) - 1);
    EXPECT_EQ(c.y, std::min(m.cy, sm.h) - 1) << "the cursor stays on the screen that fits";
  }

  // One row short, the most common default size: the screen's first 24
  // rows as they are, with no notice.
  for (int w : {80, 100}) {
    tmux("resize-window -t t -x " + std::to_string(w) + " -y 24");
    EXPECT_TRUE(wait_drawn(m, Palette::k16, w, 24, bad, 3000)) << w << "x24: " << first_few(bad);
  }

  tmux("resize-window -t t -x 100 -y 30");
  EXPECT_TRUE(wait_drawn(m, Palette::k16, 100, 30, bad, 3000)) << first_few(bad);
  PaneState c = cursor();
  EXPECT_EQ(c.x, m.cx - 1);
  EXPECT_EQ(c.y, m.cy - 1);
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

// changed() after every write to the model is throttled, and the screen
// still ends up right; what it costs is printed, not judged.
TEST_F(TmuxTerminal, AMillionChangesEndOnTheRightScreen) {
  start("tmux-256color", "--wait 3000 --bench 1000000");
  Model m;
  std::vector<std::string> bad;
  EXPECT_TRUE(wait_drawn(m, Palette::k16, 80, 25, bad, 30000)) << first_few(bad);
  ASSERT_TRUE(wait_exit(30000));
  auto bench = log_of("bench");
  ASSERT_EQ(bench.size(), 1u);
  std::cout << "a million changes: " << bench[0][1] << " ms\n";
}

}  // namespace
}  // namespace vmsel
