// The real binary's whole run on a real terminal. A private tmux server
// runs it from a shell; during the summary pause every cell must show what
// the same run draws in-process on the fake device, and afterwards the
// shell has its screen back and the files are what the in-process run left.
// The same for every kind of terminal: colours, monochrome, no cursor
// addressing, another character set, too small a pane.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/keys.h"
#include "run/run.h"
#include "screen/error_screen.h"
#include "support/fake_device.h"
#include "support/screen_picture.h"
#include "support/temp_dir.h"
#include "support/tmux_screen.h"

namespace vmsel::testing {
namespace {

namespace fs = std::filesystem;

// A listing line in the default columns (mark 1, number 5, flag 11, size
// 14-18, TO 20, AD 27, FROM 34, date 41, remark 48), CR LF ended.
std::string uls(char mark, int number, char flag, const char* size, const char* to, const char* ad,
                const char* from, const char* remark) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%c   %4d  %c  %5s %-6s %-6s %-6s 970105 %s\r\n", mark, number, flag, size, to,
                ad, from, remark);
  return buf;
}

const char kRules[] =
    "T>SYSOP\r\n"
    "A>NL\r\n"
    "F>XX9SPM\r\n"
    "R>sale\r\n";

// Every kind of line, after enough ordinary ones to scroll the list window
// full (every third of those from an excluded sender).
std::string board_listing() {
  std::string s;
  for (int i = 0; i < 14; ++i)
    s += uls(' ', 5101 + i, ' ', std::to_string(300 + 100 * i).c_str(), "ALL", "EU", i % 3 == 2 ? "XX9SPM" : "XX1AAA",
             ("Bulletin " + std::to_string(i + 1)).c_str());
  s += uls(' ', 5202, ' ', "20480", "ALL", "EU", "XX3GHI", "Caf\x82 antenna");    // selected, CP437 e-acute
  s += uls(' ', 5201, 'P', "1024", "XX0ABC", "ALL", "XX2DEF", "Private note");    // P flag
  s += uls('R', 5203, ' ', "6144", "ALL", "EU", "XX4JKL", "Contest log");         // R-line
  s += uls(' ', 5204, ' ', "2000", "SYSOP", "ALL", "XX5MNO", "Password");         // T> rule
  s += uls(' ', 5205, ' ', "800", "ALL", "WW", "XX7STU", "Rig for SALE");         // R> word
  s += uls(' ', 5206, ' ', "3000", "ALL", "NL", "XX6PQR", "Regional net");        // A> rule
  s += "short\r\n";                                                               // short line
  s += uls('*', 5200, ' ', "500", "ALL", "EU", "XX8VWX", "Read before");          // marked earlier
  return s;
}

// The 3 s pause leaves plenty of room: the screen is watched for at most
// this long after it first matched.
constexpr int kBlinkWatchMs = 1200;

// How the binary is started: TERM (unset_term leaves it out), more
// VAR=value words for its environment, the pane's size, and whether the
// bytes it writes are recorded (it then waits for the recording to start).
struct Launch {
  std::string term = "tmux-256color";
  bool unset_term = false;
  std::string env;
  int width = 80, height = 25;
  bool record_bytes = false;
  std::string options;  // before the listing's name
  bool keys = false;    // standard input is the terminal, for keys sent to it
};

class TmuxRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(TMUX_PROGRAM).empty()) GTEST_SKIP() << "tmux is not installed";
    session_ = std::make_unique<TmuxSession>(TMUX_PROGRAM);
    ASSERT_FALSE(session_->dir().empty());
    shown_dir_ = fs::path(session_->dir()) / "run";
    fs::create_directory(shown_dir_);
  }

  // The same file for the in-process run and for the binary.
  void write_both(const std::string& name, const std::string& data) {
    write_file(expected_.path() / name, data);
    write_file(shown_dir_ / name, data);
  }

  // In the TempDir, which is the current directory, as the program keeps
  // its temporary file there.
  void run_in_process(const char* listing, const char* rules, const std::string& err = "") {
    FakeDevice dev;
    Console con{dev};
    ScratchFiles scratch;
    const char* argv[] = {"VMSEL41b", listing, rules};
    ASSERT_EQ(vmsel::run(3, argv, con, real_files(), scratch), 0);
    EXPECT_EQ(dev.out, "") << "the shell's screen would show it after the run";
    EXPECT_EQ(dev.err, err);
    const TextScreen* pause = dev.pause_screen();
    ASSERT_NE(pause, nullptr);
    pause_ = *pause;
    want_ = model_of(*pause);
  }

  std::string file_in_session(const char* name) const { return session_->dir() + "/" + name; }

  // The binary from a shell, with the same arguments (the title bar shows
  // the listing's name as given). The shell notes the tty modes before and
  // after, the clock around the run, and the program's standard error.
  void start_binary(const char* listing, const char* rules, const Launch& how = {}) {
    std::string term = how.unset_term ? "env -u TERM " : "env TERM=" + shell_quote(how.term) + " ";
    std::string go = file_in_session("go");
    std::string cmd = "printf 'RUN-BEFORE\\n'; " + session_->record_tty_modes_before() + "; " +
                      (how.record_bytes ? "while [ ! -e " + shell_quote(go) + " ]; do sleep 0.05; done; " : "") +
                      "date +%s%N > " + shell_quote(file_in_session("t0")) + "; " + term + "LANG=C.UTF-8 " +
                      how.env + " " + shell_quote(VMSEL_BINARY) + " " + how.options + " " + shell_quote(listing) +
                      " " + shell_quote(rules) + (how.keys ? "" : " </dev/null") + " 2>" +
                      shell_quote(file_in_session("stderr")) +
                      "; echo EXIT=$?; date +%s%N > " + shell_quote(file_in_session("t1")) + "; " +
                      session_->record_tty_modes() + "; exec sleep 60";
    session_->start("tmux-256color", cmd, shown_dir_.string(), how.width, how.height);
    if (how.record_bytes) {
      session_->tmux("pipe-pane -t t -o " + shell_quote("cat >> " + shell_quote(file_in_session("bytes"))));
      write_file(go, "");
    }
  }

  bool exited() {
    for (const std::string& l : session_->text())
      if (l.rfind("EXIT=", 0) == 0) return true;
    return false;
  }

  // The summary panel is on the screen: the pause has begun.
  bool panel_shown() {
    for (const std::string& l : session_->text())
      if (l.find("Get:") != std::string::npos) return true;
    return false;
  }

  // The screen is drawn as the listing goes by, so the pause is the first
  // moment it matches; giving up once the shell shows the exit status. A
  // failure tells the differences of the closest capture.
  // A terminal without a way to hide the cursor (hides_cursor) shows it.
  void expect_pause_shown(Palette pal = Palette::k16, bool alternate = true, bool hides_cursor = true) {
    std::vector<std::string> bad, closest;
    bool ended = false, any = false;
    poll_until(
        [&] {
          ShownScreen s = session_->capture();
          for (std::size_t r = 0; r < s.size() && !ended; ++r) ended = shown_text(s, r).rfind("EXIT=", 0) == 0;
          if (ended) return true;
          bad = compare(s, want_, pal, Phase::kEither);
          if (!any || bad.size() < closest.size()) closest = bad;
          any = true;
          return bad.empty();
        },
        15000);
    ASSERT_TRUE(any && closest.empty()) << (ended ? "ended before the screen matched; " : "")
                                        << (any ? first_few(closest) : "never captured") << "\nwanted:\n"
                                        << picture(pause_);

    PaneState p = session_->pane();
    EXPECT_EQ(p.alternate_on, alternate ? 1 : 0) << "alternate screen";
    EXPECT_EQ(p.cursor_shown, want_.cursor_visible || !hides_cursor ? 1 : 0);
    EXPECT_TRUE(poll_until([&] { return session_->pane().bell == 1; }, 1000)) << "no beep reached the terminal";

    // Blinking cells all in one phase or the other, and both phases seen,
    // with the rest of the screen holding still.
    ASSERT_GT(visibly_blinking_cells(want_), 0);
    BlinkWatch w = watch_blink(*session_, want_, pal, kBlinkWatchMs);
    EXPECT_TRUE(w.bad.empty()) << "the screen changed during the pause: " << first_few(w.bad);
    EXPECT_TRUE(w.text) << "blinking cells never showed their text";
    EXPECT_TRUE(w.blank) << "blinking cells never went blank";
  }

  // The shell's screen back as it was, with the exit status under the
  // marker and nothing coloured left behind. A terminal without an
  // alternate screen is left cleared, with the status below.
  void expect_screen_given_back(bool alternate = true) {
    ASSERT_TRUE(poll_until([&] { return exited(); }, 10000)) << "no exit status";
    std::vector<std::string> lines = session_->text();
    ASSERT_GE(lines.size(), 2u);
    std::vector<std::string> want_lines(lines.size());
    if (alternate) {
      want_lines[0] = "RUN-BEFORE";
      want_lines[1] = "EXIT=0";
    } else {
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "EXIT=0") want_lines[i] = "EXIT=0";
    }
    EXPECT_EQ(lines, want_lines);
    ShownScreen s = session_->capture();
    for (std::size_t r = 0; r < s.size(); ++r)
      for (std::size_t c = 0; c < s[r].size(); ++c) {
        const Shown& cell = s[r][c];
        if (cell.fg != -1 || cell.bg != -1 || cell.bold || cell.blink || cell.dim || cell.underline || cell.reverse)
          ADD_FAILURE() << "attributes left on at (" << c + 1 << "," << r + 1 << ")";
      }
    session_->expect_terminal_given_back();
  }

  // Both runs leave the same files behind, byte for byte.
  void expect_same_files() {
    EXPECT_EQ(names_in(shown_dir_), names_in(expected_.path()));
    for (const auto& e : fs::directory_iterator(expected_.path())) {
      std::string name = e.path().filename().string();
      EXPECT_EQ(read_file(shown_dir_ / name), read_file(e.path())) << name;
    }
  }

  std::string program_stderr() { return read_file(file_in_session("stderr")); }

  // From the shell's clock: how long the program ran.
  long run_ms() {
    long long t0 = std::atoll(read_file(file_in_session("t0")).c_str());
    long long t1 = std::atoll(read_file(file_in_session("t1")).c_str());
    return static_cast<long>((t1 - t0) / 1000000);
  }

  TempDir expected_;
  std::unique_ptr<TmuxSession> session_;
  fs::path shown_dir_;
  TextScreen pause_;
  Model want_;
};

TEST_F(TmuxRun, WholeRunDrawsFrameListingAndPanelThenGivesTheScreenBack) {
  const std::string listing = board_listing();
  write_both("board.uls", listing);
  write_both("board.cfg", kRules);
  ASSERT_NO_FATAL_FAILURE(run_in_process("board.uls", "board.cfg"));

  // The screen to compare holds every line colour and the blinking figure,
  // so a wrong colour anywhere on the way shows.
  std::set<int> attrs;
  for (int y = 3; y <= 22; ++y) attrs.insert(pause_.at(1, y).attr);
  for (int a : {0x71, 0x70, 0x74, 0x7F}) EXPECT_TRUE(attrs.count(a)) << "no line in attribute 0x" << std::hex << a;
  EXPECT_EQ(pause_.at(13, 12).attr, 0xDE) << "the Get: figure";

  start_binary("board.uls", "board.cfg");
  ASSERT_NO_FATAL_FAILURE(expect_pause_shown());
  ASSERT_NO_FATAL_FAILURE(expect_screen_given_back());

  expect_same_files();
  std::string rewritten = read_file(shown_dir_ / "board.uls");
  EXPECT_NE(rewritten.find("*   5202"), std::string::npos) << "selected lines are marked in the listing";
}

TEST_F(TmuxRun, MissingListingShowsFileNotFound) {
  write_both("board.cfg", kRules);
  const std::string said = "VMSEL41b: missing.uls: cannot open the listing (No such file or directory)";
  ASSERT_NO_FATAL_FAILURE(run_in_process("missing.uls", "board.cfg", said + "\n"));
  ASSERT_EQ(row_text(pause_, 13).substr(4, 20), "+=File not found=+==");

  start_binary("missing.uls", "board.cfg");
  ASSERT_NO_FATAL_FAILURE(expect_pause_shown());
  ASSERT_NO_FATAL_FAILURE(expect_screen_given_back());
  EXPECT_EQ(program_stderr(), said + "\n") << "written once the terminal is given back";
  expect_same_files();
  EXPECT_EQ(names_in(shown_dir_), "board.cfg") << "nothing made for a listing that is not there";
}

// ------------------------------------------------------------ every TERM

struct TermCase {
  const char* name;
  const char* term;  // nullptr: TERM unset
  bool screen;       // false: nothing is drawn
  Palette palette;
  bool alternate;     // the terminal has an alternate screen
  bool hides_cursor;  // and a way to hide the cursor
  std::string err;    // the line on standard error
};

void PrintTo(const TermCase& c, std::ostream* os) { *os << c.name; }

class EveryTerm : public TmuxRun, public ::testing::WithParamInterface<TermCase> {};

// Exit status, the screen at the pause and its 3 s (or that nothing is
// drawn and nothing waits), the line on standard error, and the terminal as
// it was afterwards.
TEST_P(EveryTerm, ScreenOrItsAbsenceAndTheTerminalAfterwards) {
  const TermCase& tc = GetParam();
  write_both("board.uls", board_listing());
  write_both("board.cfg", kRules);
  ASSERT_NO_FATAL_FAILURE(run_in_process("board.uls", "board.cfg"));

  Launch how;
  how.unset_term = tc.term == nullptr;
  if (tc.term != nullptr) how.term = tc.term;
  start_binary("board.uls", "board.cfg", how);

  if (tc.screen) {
    ASSERT_NO_FATAL_FAILURE(expect_pause_shown(tc.palette, tc.alternate, tc.hides_cursor));
    ASSERT_NO_FATAL_FAILURE(expect_screen_given_back(tc.alternate));
    EXPECT_GE(run_ms(), 3000) << "the pause must really wait";
  } else {
    std::vector<std::string> seen;
    bool done = poll_until(
        [&] {
          bool over = exited();
          for (const std::string& l : session_->text())
            if (!l.empty() && l != "RUN-BEFORE" && l.rfind("EXIT=", 0) != 0) seen.push_back(l);
          return over;
        },
        10000);
    ASSERT_TRUE(done) << "no exit status";
    EXPECT_TRUE(seen.empty()) << "drawn on a terminal that cannot show the screen: " << seen.front();
    EXPECT_LT(run_ms(), 3000) << "a pause that nobody can see";
    EXPECT_EQ(session_->pane().bell, 0) << "a beep without the screen";
    std::vector<std::string> lines = session_->text();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "RUN-BEFORE");
    EXPECT_EQ(lines[1], "EXIT=0");
    session_->expect_terminal_given_back();
  }
  EXPECT_EQ(program_stderr(), tc.err);
  expect_same_files();
}

const std::string kNoScreen = ", so the screen cannot be shown; working without it\n";

INSTANTIATE_TEST_SUITE_P(
    Terminals, EveryTerm,
    ::testing::Values(
        TermCase{"Xterm256Colours", "xterm-256color", true, Palette::k16, true, true, ""},
        TermCase{"Xterm8Colours", "xterm", true, Palette::k8, true, true, ""},
        TermCase{"XtermMono", "xterm-mono", true, Palette::kMono, true, false, ""},
        TermCase{"Vt100", "vt100", true, Palette::kMono, false, false, ""},
        TermCase{"Linux", "linux", true, Palette::k8, false, true, ""},
        TermCase{"Dumb", "dumb", false, Palette::kMono, false, false,
                 "VMSEL41b: the terminal 'dumb' cannot move the cursor" + kNoScreen},
        TermCase{"Unknown", "vmsel-no-such-term", false, Palette::kMono, false, false,
                 "VMSEL41b: terminfo has no entry for the terminal 'vmsel-no-such-term'" + kNoScreen},
        TermCase{"Unset", nullptr, false, Palette::kMono, false, false, "VMSEL41b: TERM is not set" + kNoScreen}),
    [](const auto& info) { return std::string(info.param.name); });

// NO_COLOR on a colour terminal: no colour anywhere, the monochrome scheme
// instead (this terminal has dim, so the shadow is dim).
TEST_F(TmuxRun, NoColorDrawsWithAttributesOnly) {
  write_both("board.uls", board_listing());
  write_both("board.cfg", kRules);
  ASSERT_NO_FATAL_FAILURE(run_in_process("board.uls", "board.cfg"));
  Launch how;
  how.env = "NO_COLOR=1";
  start_binary("board.uls", "board.cfg", how);
  ASSERT_NO_FATAL_FAILURE(expect_pause_shown(Palette::kMonoDim));
  std::string raw = session_->tmux("capture-pane -p -e -N -t t");
  for (std::size_t i = raw.find("\033["); i != std::string::npos; i = raw.find("\033[", i + 2)) {
    std::size_t end = raw.find('m', i);
    ASSERT_NE(end, std::string::npos);
    std::stringstream params(raw.substr(i + 2, end - i - 2));
    for (std::string p; std::getline(params, p, ';');) {
      int v = p.empty() ? 0 : std::atoi(p.c_str());
      EXPECT_FALSE((v >= 30 && v <= 38) || (v >= 40 && v <= 48) || (v >= 90 && v <= 107))
          << "colour attribute " << v << " in the capture";
    }
  }
  ASSERT_NO_FATAL_FAILURE(expect_screen_given_back());
  EXPECT_EQ(program_stderr(), "");
}

// A pane of 40x10 shows what fits under a notice on the top row; brought
// to 80x25 during the pause, it shows the whole screen.
TEST_F(TmuxRun, SmallPaneShowsANoticeUntilResized) {
  write_both("board.uls", board_listing());
  write_both("board.cfg", kRules);
  ASSERT_NO_FATAL_FAILURE(run_in_process("board.uls", "board.cfg"));
  Launch how;
  how.width = 40;
  how.height = 10;
  start_binary("board.uls", "board.cfg", how);
  std::vector<std::string> bad;
  std::string top;
  ASSERT_TRUE(poll_until(
      [&] {
        ShownScreen s = session_->capture();
        top = shown_text(s, 0);
        bad = compare(s, want_, Palette::k16, Phase::kEither, 40, 10, 1);
        return top == "needs 80x24, this terminal is 40x10" && bad.empty();
      },
      2500))
      << "top row: " << top << "\n" << first_few(bad);
  session_->tmux("resize-window -t t -x 80 -y 25");
  ASSERT_NO_FATAL_FAILURE(expect_pause_shown());
  // tmux 3.3 carries what is written on the alternate screen after a
  // resize over into the normal one, so only the terminal's state is
  // checked afterwards, not the shell's text.
  ASSERT_TRUE(poll_until([&] { return exited(); }, 10000)) << "no exit status";
  session_->expect_terminal_given_back();
  EXPECT_EQ(program_stderr(), "");
  expect_same_files();
}

// 80 x 24, the most common default size: the screen's first 24 rows, cell
// for cell, colours and blink, and no notice; row 25 is blank in a run.
TEST_F(TmuxRun, PaneOf24RowsShowsTheFirst24Rows) {
  write_both("board.uls", board_listing());
  write_both("board.cfg", kRules);
  ASSERT_NO_FATAL_FAILURE(run_in_process("board.uls", "board.cfg"));
  for (int x = 1; x <= TextScreen::kWidth; ++x) ASSERT_EQ(pause_.at(x, 25).ch, ' ');
  Launch how;
  how.height = 24;
  start_binary("board.uls", "board.cfg", how);
  std::vector<std::string> bad;
  ASSERT_TRUE(poll_until(
      [&] {
        bad = compare(session_->capture(), want_, Palette::k16, Phase::kEither, 80, 24);
        return bad.empty();
      },
      10000))
      << first_few(bad) << "\nwanted:\n" << picture(pause_);
  BlinkWatch w = watch_blink(*session_, want_, Palette::k16, kBlinkWatchMs, 80, 24);
  EXPECT_TRUE(w.bad.empty()) << "the screen changed during the pause: " << first_few(w.bad);
  EXPECT_TRUE(w.text && w.blank) << "the name and the Get: figure blink";
  ASSERT_TRUE(poll_until([&] { return exited(); }, 10000)) << "no exit status";
  session_->expect_terminal_given_back();
  EXPECT_EQ(program_stderr(), "");
  expect_same_files();
}

// Window-size signals without end during the pause (each one makes the
// wait look at the size and sleep again) leave it at 3 s.
TEST_F(TmuxRun, SignalStormDuringThePauseKeepsItToThreeSeconds) {
  write_both("board.uls", board_listing());
  write_both("board.cfg", kRules);
  ASSERT_NO_FATAL_FAILURE(run_in_process("board.uls", "board.cfg"));
  start_binary("board.uls", "board.cfg");
  ASSERT_TRUE(poll_until([&] { return panel_shown(); }, 10000)) << "the panel never showed";
  // The pane's shell leads the process group the program runs in.
  const pid_t group = static_cast<pid_t>(std::atoi(session_->tmux("display -p -t t '#{pane_pid}'").c_str()));
  ASSERT_GT(group, 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  long sent = 0;
  while (std::chrono::steady_clock::now() < until && !fs::exists(file_in_session("t1"))) {
    kill(-group, SIGWINCH);
    ++sent;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_TRUE(poll_until([&] { return exited(); }, 10000)) << "no exit status";
  std::cout << sent << " SIGWINCH sent during a run of " << run_ms() << " ms\n";
  EXPECT_GE(run_ms(), 3000);
  EXPECT_LT(run_ms(), 4500) << "the pause was stretched";
  EXPECT_EQ(program_stderr(), "");
  expect_same_files();
}

// Ctrl-C during the pause of the first run of a shell loop ends the loop,
// not only that run: bash goes on with a loop whose child exited (it then
// counts the signal as handled) and stops it when the child died of it.
TEST_F(TmuxRun, CtrlCStopsAShellLoopOfRuns) {
  if (!fs::exists("/bin/bash")) GTEST_SKIP() << "no bash";
  const std::string listing = board_listing();
  for (const char* board : {"A.ULS", "B.ULS", "C.ULS"}) write_file(shown_dir_ / board, listing);
  write_file(shown_dir_ / "R.CFG", kRules);
  const std::string ran = file_in_session("ran");
  const std::string loop = "for b in A B C; do echo $b >>" + shell_quote(ran) + "; " + shell_quote(VMSEL_BINARY) +
                           " $b.ULS R.CFG </dev/null 2>/dev/null; done; echo on >>" + shell_quote(ran);
  session_->start("tmux-256color", "TERM=tmux-256color LANG=C.UTF-8 exec /bin/bash -c " + shell_quote(loop),
                  shown_dir_.string());
  ASSERT_TRUE(poll_until([&] { return panel_shown(); }, 10000)) << "the panel never showed";
  session_->tmux("send-keys -t t C-c");
  // A loop that went on would have started the next run at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(read_file(ran), "A\n");
  EXPECT_EQ(names_in(shown_dir_), "A.ULS B.ULS C.ULS R.CFG");
  for (const char* board : {"A.ULS", "B.ULS", "C.ULS"}) EXPECT_TRUE(read_file(shown_dir_ / board) == listing) << board;
}

// The listing's name in the title: in a UTF-8 locale by its characters
// (ö is one cell); in the plain C locale, which is ASCII, each byte that is
// no character there is a '?'.
TEST_F(TmuxRun, Utf8NameInTheTitle) {
  struct Case {
    const char* locale;
    std::u32string title_end;  // columns 58-80
  } cases[] = {
      {"C.UTF-8", U"  ULS-file:  PöST.ULS  "},
      {"xx_XX.UTF-8", U"  ULS-file:  PöST.ULS  "},  // a UTF-8 locale the machine lacks
      {"C", U" ULS-file:  P??ST.ULS  "},
  };
  for (const Case& c : cases) {
    TmuxSession session(TMUX_PROGRAM);
    fs::path dir = fs::path(session.dir()) / "run";
    fs::create_directory(dir);
    write_file(dir / "p\xC3\xB6st.uls", board_listing());
    write_file(dir / "board.cfg", kRules);
    session.start("tmux-256color",
                  "LC_ALL=" + std::string(c.locale) + " " + shell_quote(VMSEL_BINARY) +
                      " 'p\xC3\xB6st.uls' board.cfg </dev/null; echo EXIT=$?; exec sleep 60",
                  dir.string());
    std::u32string shown;
    bool seen = poll_until(
        [&] {
          ShownScreen s = session.capture();
          shown.clear();
          if (!s.empty())
            for (std::size_t x = 57; x < s[0].size(); ++x) shown += s[0][x].glyph;
          return shown == c.title_end;
        },
        2500);
    std::string utf8;
    for (char32_t g : shown) utf8 += g < 0x80 ? std::string(1, static_cast<char>(g)) : "?";
    EXPECT_TRUE(seen) << c.locale << ": " << utf8;
  }
}

// Makes an ISO-8859-1 locale in dir; false when this machine cannot.
bool make_latin1_locale(const std::string& dir) {
  std::string made = run_shell("localedef -i en_US -f ISO-8859-1 " + shell_quote(dir + "/en_US.ISO-8859-1") +
                               " >/dev/null 2>&1; LOCPATH=" + shell_quote(dir) +
                               " LC_ALL=en_US.ISO-8859-1 locale charmap 2>/dev/null");
  return made.rfind("ISO-8859-1", 0) == 0;
}

// In a Latin-1 locale lines and blocks come from the terminal's line-drawing
// set, and every byte sent is a valid Latin-1 one: no C1 controls, so no
// UTF-8 at all; the name is read as Latin-1, and its e-acute (CP437 0x82
// on the screen) goes as its Latin-1 byte.
// A name's UTF-8 bytes are no characters in a Latin-1 locale: the line on
// standard error escapes each byte that is a C1 control there.
TEST_F(TmuxRun, Latin1LocaleGetsNoC1ControlOnStderr) {
  std::string locales = session_->dir() + "/locales";
  fs::create_directory(locales);
  if (!make_latin1_locale(locales)) GTEST_SKIP() << "cannot make an ISO-8859-1 locale here (localedef)";
  write_both("board.cfg", kRules);
  Launch how;
  how.env = "LOCPATH=" + shell_quote(locales) + " LC_ALL=en_US.ISO-8859-1";
  start_binary("\xc4\x9b[31m.uls", "board.cfg", how);
  ASSERT_TRUE(poll_until([&] { return exited(); }, 10000)) << "no exit status";
  EXPECT_EQ(program_stderr(), "VMSEL41b: \xc4\\233[31m.uls: cannot open the listing (No such file or directory)\n");
}

TEST_F(TmuxRun, Latin1LocaleGetsLineDrawingAndNoUtf8) {
  std::string locales = session_->dir() + "/locales";
  fs::create_directory(locales);
  if (!make_latin1_locale(locales)) GTEST_SKIP() << "cannot make an ISO-8859-1 locale here (localedef)";
  const char* name = "caf\xe9.uls";
  write_both(name, board_listing());
  write_both("board.cfg", kRules);
  {
    // The run in this process reads the name through the same locale.
    const char* was = std::getenv("LC_ALL");
    const std::string saved = was != nullptr ? was : "";
    setenv("LOCPATH", locales.c_str(), 1);
    setenv("LC_ALL", "en_US.ISO-8859-1", 1);
    run_in_process(name, "board.cfg");
    unsetenv("LOCPATH");
    if (was != nullptr) setenv("LC_ALL", saved.c_str(), 1); else unsetenv("LC_ALL");
    ASSERT_FALSE(HasFatalFailure());
  }
  EXPECT_EQ(row_bytes(pause_, 1).substr(68), "  CAF\x82.ULS  ") << "e-acute in the title, read as Latin-1";
  Launch how;
  how.env = "LOCPATH=" + shell_quote(locales) + " LC_ALL=en_US.ISO-8859-1";
  how.record_bytes = true;
  start_binary(name, "board.cfg", how);

  ShownScreen s;
  ASSERT_TRUE(poll_until(
      [&] {
        s = session_->capture();
        return s.size() == 25 && s[11].size() == 80 && s[11][23].acs;  // the bar is drawn
      },
      5000))
      << "the panel never showed";
  auto acs_row = [&](std::size_t row, std::size_t from, std::size_t to) {
    std::string keys;
    for (std::size_t c = from; c < to && c < s[row].size(); ++c)
      keys += s[row][c].acs ? static_cast<char>(s[row][c].glyph) : '.';
    return keys;
  };
  EXPECT_EQ(acs_row(1, 0, 80), std::string(80, 'q')) << "the double line";
  EXPECT_EQ(acs_row(10, 4, 75), "l" + std::string(16, 'q') + "w" + std::string(52, 'q') + "k");
  EXPECT_EQ(acs_row(11, 75, 76), "0") << "the shadow's block";
  EXPECT_EQ(acs_row(11, 23, 73), std::string(50, 'a')) << "the bar's shade";
  EXPECT_EQ(s[11][23].fg, 9) << "colours as usual: the bar's light red";

  ASSERT_NO_FATAL_FAILURE(expect_screen_given_back());
  EXPECT_EQ(program_stderr(), "");
  expect_same_files();

  std::string bytes = read_file(file_in_session("bytes"));
  ASSERT_GT(bytes.size(), 1000u);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    ASSERT_FALSE(b >= 0x80 && b < 0xA0) << "byte 0x" << std::hex << int{b} << " at " << std::dec << i
                                         << ": a C1 control in Latin-1, a UTF-8 continuation byte";
  }
  for (const char* seq : {"\xE2\x94", "\xE2\x95", "\xE2\x96"})
    EXPECT_EQ(bytes.find(seq), std::string::npos) << "UTF-8 line drawing sent";
  EXPECT_NE(bytes.find("CAF\xE9.ULS"), std::string::npos) << "e-acute as its Latin-1 byte";
}

// ------------------------------------------------------------ the review

// The review on a real terminal: keys sent to it, each screen compared cell
// for cell with the one the same keys leave in-process, and the files
// after Enter or Esc with those the in-process run left.
// A key as tmux names it and as the fake device gives it; a resize of
// the pane to width x height where code is kKeyResize.
struct Key {
  const char* tmux;
  int code;
  int width = 0, height = 0;
};

// The screens of the review kept in tests/run/pictures/NAME.txt; with
// VMSEL_WRITE_PICTURES set, written there instead, to be checked by eye.
std::string kept_picture(const std::string& name, const std::string& seen) {
  const std::string path = std::string(VMSEL_TEST_DATA) + "/run/pictures/" + name + ".txt";
  if (std::getenv("VMSEL_WRITE_PICTURES")) std::ofstream(path, std::ios::binary) << seen;
  return read_file(path);
}

class Review : public TmuxRun {
 protected:
  // The last key ends the review. On a pane of width x height; the screen
  // before key number pictured_key is kept as the picture named.
  void run_both(const std::vector<Key>& keys, int status, const std::string& err, const std::string& env = "",
                Palette pal = Palette::k16, const std::string& listing = board_listing(), int width = 80,
                int height = 25, const std::string& picture_name = "", std::size_t pictured_key = 0) {
    write_both("board.uls", listing);
    write_both("board.cfg", kRules);
    FakeDevice dev;
    Console con{dev};
    ScratchFiles scratch;
    dev.size = {width, height};
    for (const Key& k : keys) {
      dev.keys.push_back(k.code);
      if (k.code == kKeyResize) dev.resizes.push_back({k.width, k.height});
    }
    const char* argv[] = {"VMSEL41b", "--review", "board.uls", "board.cfg"};
    ASSERT_EQ(vmsel::run(4, argv, con, real_files(), scratch), status);
    EXPECT_EQ(dev.err, err);
    ASSERT_EQ(dev.key_screens.size(), keys.size());
    if (!picture_name.empty()) {
      const std::string seen = picture(dev.key_screens.at(pictured_key));
      EXPECT_EQ(seen, kept_picture(picture_name, seen));
    }
    screens_ = dev.key_screens;

    Launch how;
    how.options = "--review";
    how.keys = true;
    how.env = env;
    how.width = width;
    how.height = height;
    start_binary("board.uls", "board.cfg", how);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const TextScreen& before = dev.key_screens[i];
      const Model want = model_of(before);
      std::vector<std::string> bad;
      ASSERT_TRUE(poll_until(
          [&] {
            bad = compare(session_->capture(), want, pal, Phase::kEither, width, height);
            return bad.empty();
          },
          10000))
          << "before key " << i << " (" << keys[i].tmux << "): " << first_few(bad) << "\nwanted:\n" << picture(before);
      if (keys[i].code == kKeyResize) {
        width = keys[i].width;
        height = keys[i].height;
        session_->tmux("resize-window -t t -x " + std::to_string(width) + " -y " + std::to_string(height));
      } else {
        session_->tmux(std::string("send-keys -t t ") + keys[i].tmux);
      }
    }
    ASSERT_TRUE(poll_until([&] { return exited(); }, 10000)) << "no exit status";
    EXPECT_EQ(program_stderr(), err);
    session_->expect_terminal_given_back();
    expect_same_files();
  }

  std::vector<TextScreen> screens_;  // in-process, before each key
};

const std::vector<Key> kLookAndMark = {
    {"Down", kKeyDown}, {"End", kKeyEnd},     {"Up", kKeyUp},     {"Space", ' '},  {"Home", kKeyHome},
    {"/", '/'},         {"s", 's'},           {"y", 'y'},         {"s", 's'},      {"Enter", '\r'},
    {"n", 'n'},         {"x", 'x'},           {"Space", ' '},     {"PageDown", kKeyPageDown},
    {"PageUp", kKeyPageUp}, {"s", 's'},       {"Space", ' '}};

TEST_F(Review, KeysMoveSearchAndMarkThenEnterWrites) {
  std::vector<Key> keys = kLookAndMark;
  keys.push_back({"Enter", '\r'});
  run_both(keys, 0, "");
  const std::string rewritten = read_file(shown_dir_ / "board.uls");
  EXPECT_NE(rewritten, board_listing());
}

// Past the first block of lines, a short line that begins with a
// byte-order mark's bytes (as where two listings were joined), then lines
// from an excluded sender: marks set right after it, and further on, land
// on those lines' column 1 and nowhere else.
TEST_F(Review, MarksAfterALineBeginningWithMarkBytesLandOnTheirLines) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 256; ++i) lines.push_back(uls(' ', i, ' ', "100", "ALL", "EU", "XX1AAA", "Bulletin"));
  lines.push_back("\xEF\xBB\xBFxx\r\n");
  for (int i = 258; i <= 287; ++i)
    lines.push_back(uls(' ', i, ' ', "100", "ALL", "EU", "XX9SPM", ("Message " + std::to_string(i)).c_str()));
  std::string listing, want;
  for (std::size_t n = 1; n <= lines.size(); ++n) {
    listing += lines[n - 1];
    std::string line = lines[n - 1];
    if (n <= 256 || n == 258 || n == 279 || n == 280) line[0] = '*';
    want += line;
  }
  std::vector<Key> keys = {{"End", kKeyEnd}};
  for (int i = 0; i < 7; ++i) keys.push_back({"Up", kKeyUp});  // 280
  keys.insert(keys.end(), {{"Space", ' '}, {"Up", kKeyUp}, {"Space", ' '}});
  for (int i = 0; i < 21; ++i) keys.push_back({"Up", kKeyUp});  // 258, right after the short line
  keys.insert(keys.end(), {{"Space", ' '}, {"Enter", '\r'}});
  run_both(keys, 0, "", "", Palette::k16, listing);
  EXPECT_EQ(read_file(shown_dir_ / "board.uls"), want);
}

TEST_F(Review, EscLeavesTheListingAsItWas) {
  std::vector<Key> keys = kLookAndMark;
  keys.push_back({"Escape", 27});
  keys.push_back({"y", 'y'});  // the changes are dropped
  run_both(keys, 1, "VMSEL41b: board.uls: review left; the listing is unchanged\n");
  EXPECT_EQ(read_file(shown_dir_ / "board.uls"), board_listing());
  EXPECT_EQ(names_in(shown_dir_), "board.cfg board.uls");
}

// A rule made in the review, then Enter and y: the rules file is the old
// one with the line at its end, and the listing what a run with that
// rules file writes, here as in-process.
class RuleMade : public Review {
 protected:
  void made(std::vector<Key> keys, const std::string& line) {
    keys.insert(keys.end(), {{"Enter", '\r'}, {"y", 'y'}});
    run_both(keys, 0, "");
    const std::string rules = std::string(kRules) + line + "\r\n";
    EXPECT_EQ(read_file(shown_dir_ / "board.cfg"), rules);
    EXPECT_EQ(read_file(shown_dir_ / "board.uls"), plain_run(rules));
  }

  // The listing as a run without the review writes it with that rules file.
  std::string plain_run(const std::string& rules) {
    TempDir plain;
    const fs::path back = fs::current_path();
    fs::current_path(plain.path());
    write_file("plain.uls", board_listing());
    write_file("plain.cfg", rules);
    FakeDevice dev;
    Console con{dev};
    ScratchFiles scratch;
    const char* argv[] = {"VMSEL41b", "plain.uls", "plain.cfg"};
    EXPECT_EQ(vmsel::run(3, argv, con, real_files(), scratch), 0);
    std::string written = read_file("plain.uls");
    fs::current_path(back);
    return written;
  }
};

TEST_F(RuleMade, ExcludingTheSender) { made({{"-", '-'}, {"f", 'f'}}, "F>XX1AAA"); }
TEST_F(RuleMade, ExcludingTheArea) { made({{"-", '-'}, {"a", 'a'}}, "A>EU"); }
TEST_F(RuleMade, KeepingWhatATOEntryExcluded) {
  made({{"1", '1'}, {"8", '8'}, {"Enter", '\r'}, {"+", '+'}, {"t", 't'}}, "+T>SYSOP");
}
TEST_F(RuleMade, ExcludingAWordTyped) {
  made({{"-", '-'}, {"r", 'r'}, {"t", 't'}, {"i", 'i'}, {"n", 'n'}, {"Space", ' '}, {"1", '1'}, {"Enter", '\r'}},
       "R>tin 1");
}

TEST_F(RuleMade, TakenBackTheRulesFileIsNotTouched) {
  // The file is written again in place before the run, so it keeps its
  // inode; a rules file replaced would have another.
  write_both("board.cfg", kRules);
  struct stat before {}, after {};
  ASSERT_EQ(::stat((shown_dir_ / "board.cfg").c_str(), &before), 0);
  run_both({{"-", '-'}, {"f", 'f'}, {"u", 'u'}, {"Enter", '\r'}}, 0, "");
  EXPECT_EQ(read_file(shown_dir_ / "board.cfg"), kRules);
  ASSERT_EQ(::stat((shown_dir_ / "board.cfg").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(read_file(shown_dir_ / "board.uls"), plain_run(kRules));
}

TEST_F(RuleMade, LeavingWritesNeither) {
  run_both({{"-", '-'}, {"f", 'f'}, {"Space", ' '}, {"Escape", 27}, {"y", 'y'}}, 1,
           "VMSEL41b: board.uls: review left; the listing is unchanged\n");
  EXPECT_EQ(read_file(shown_dir_ / "board.cfg"), kRules);
  EXPECT_EQ(read_file(shown_dir_ / "board.uls"), board_listing());
  EXPECT_EQ(names_in(shown_dir_), "board.cfg board.uls");
}

TEST_F(Review, CurrentLineStandsOutWithoutColours) {
  run_both({{"Down", kKeyDown}, {"Space", ' '}, {"x", 'x'}, {"q", 'q'}, {"y", 'y'}}, 1,
           "VMSEL41b: board.uls: review left; the listing is unchanged\n", "NO_COLOR=1", Palette::kMonoDim);
}

// The keys users know, the counts, undo and the questions, on the three
// sizes: each screen as in-process, and one of them as its picture.
const std::vector<Key> kKnownKeys = {
    {"j", 'j'},         {"j", 'j'},          {"Space", ' '},     {"k", 'k'},       {"Space", ' '},
    {"1", '1'},         {"9", '9'},          {"Enter", '\r'},    {"Space", ' '},   {"g", 'g'},
    {"?", '?'},         {"s", 's'},          {"a", 'a'},         {"l", 'l'},       {"e", 'e'},
    {"Enter", '\r'},    {"N", 'N'},          {"n", 'n'},         {"u", 'u'},       {"U", 'U'},
    {"n", 'n'},         {"h", 'h'},          {"x", 'x'},         {"Escape", 27},   {"Escape", 27},
    {"G", 'G'},         {"C-p", 16},         {"q", 'q'}};

TEST_F(Review, KnownKeysCountsAndQuestionsAt80x25) {
  std::vector<Key> keys = kKnownKeys;
  keys.push_back({"y", 'y'});
  run_both(keys, 1, "VMSEL41b: board.uls: review left; the listing is unchanged\n", "", Palette::k16,
           board_listing(), 80, 25, "review-80x25", keys.size() - 1);
  EXPECT_EQ(read_file(shown_dir_ / "board.uls"), board_listing());
}

TEST_F(Review, OneListRowFewerAt80x24) {
  std::vector<Key> keys = kKnownKeys;
  keys.push_back({"n", 'n'});
  keys.push_back({"w", 'w'});
  run_both(keys, 0, "", "", Palette::k16, board_listing(), 80, 24, "review-80x24", keys.size() - 1);
  EXPECT_NE(read_file(shown_dir_ / "board.uls"), board_listing());
}

// The listing with a line wider than 80 columns among enough lines to
// fill 40 rows.
std::string wide_listing() {
  std::string s = board_listing();
  for (int i = 0; i < 30; ++i) {
    const std::string remark = i == 7 ? "Wide: " + std::string(60, '-') + " seen past column 80 END" : "More news";
    s += uls(' ', 5300 + i, ' ', "100", "ALL", "EU", "XX1AAA", remark.c_str());
  }
  return s;
}

TEST_F(Review, TheWholeOf120x40AndSideways) {
  const std::vector<Key> keys = {{"Down", kKeyDown}, {"3", '3'},        {"0", '0'}, {"Enter", '\r'},
                                 {"Right", kKeyRight}, {"Space", ' '}, {"Left", kKeyLeft}, {"End", kKeyEnd},
                                 {"F1", kKeyF1},     {"Space", ' '},   {"Enter", '\r'}};
  run_both(keys, 0, "", "", Palette::k16, wide_listing(), 120, 40, "review-120x40", 4);
  // Rows past the 25th hold lines; after Right, the line's text past
  // column 80 is in view.
  const TextScreen& sideways = screens_.at(5);
  EXPECT_EQ(testing::row_text(sideways, 38).substr(0, 8), " h help ");
  EXPECT_NE(testing::row_text(screens_.at(4), 32).find("Wide:"), std::string::npos);
  EXPECT_EQ(testing::row_text(screens_.at(4), 32).find("END"), std::string::npos);
  EXPECT_NE(testing::row_text(sideways, 32).find(" seen past column 80 END "), std::string::npos);
  EXPECT_NE(testing::row_text(sideways, 39).find("30/52 col 61: "), std::string::npos);
  EXPECT_NE(testing::row_text(screens_.at(6), 40).find("1 by hand"), std::string::npos);
  // Line 30, selected, unmarked by hand.
  EXPECT_NE(read_file(shown_dir_ / "board.uls").find("\n    5307"), std::string::npos);
}

// A resize during the review lays it out again for the new size, both
// ways.
TEST_F(Review, ResizedBothWays) {
  const std::vector<Key> keys = {{"End", kKeyEnd},    {"", kKeyResize, 120, 40}, {"Up", kKeyUp},
                                 {"", kKeyResize, 80, 24}, {"Up", kKeyUp}, {"q", 'q'}};
  run_both(keys, 1, "VMSEL41b: board.uls: review left; the listing is unchanged\n", "", Palette::k16, wide_listing());
  EXPECT_EQ(screens_.at(2).width, 120);
  EXPECT_EQ(screens_.at(4).height, 24);
}

TEST_F(Review, RefusedWithoutATerminalForKeys) {
  write_both("board.uls", board_listing());
  write_both("board.cfg", kRules);
  Launch how;
  how.options = "-r";
  start_binary("board.uls", "board.cfg", how);  // keys from /dev/null
  ASSERT_TRUE(poll_until([&] { return exited(); }, 10000)) << "no exit status";
  EXPECT_EQ(session_->text().at(1), "EXIT=1");
  EXPECT_EQ(program_stderr(), "VMSEL41b: --review needs a terminal that can show the screen\n");
  EXPECT_EQ(read_file(shown_dir_ / "board.uls"), board_listing());
  EXPECT_EQ(names_in(shown_dir_), "board.cfg board.uls");
}

}  // namespace
}  // namespace vmsel::testing

namespace vmsel::testing {
namespace {

// ------------------------------------------------------------ a user's mistakes

// The binary from a shell in the pane, with standard input the pane's
// terminal, as a user starts it; what comes after it in `then`.
class MistakeRun : public TmuxRun {
 protected:
  void start_from_shell(const std::string& args, const std::string& then, int width = 80, int height = 25) {
    const std::string cmd = "env TERM=tmux-256color LANG=C.UTF-8 " + shell_quote(VMSEL_BINARY) + " " + args +
                            "; echo EXIT=$?; " + then + "exec sleep 60";
    session_->start("tmux-256color", cmd, shown_dir_.string(), width, height);
  }
  bool shows(const std::string& text) {
    for (const std::string& l : session_->text())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  void make_read_only_listing() {
    write_file(shown_dir_ / "board.uls", board_listing());
    write_file(shown_dir_ / "board.cfg", kRules);
    fs::permissions(shown_dir_ / "board.uls", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
};

// The error screen on a 60 x 20 pane: the message, the reason cut to the
// pane's width and the key hint all in view, and a key ends the run.
TEST_F(MistakeRun, ErrorOnASmallPaneIsReadable) {
  make_read_only_listing();
  start_from_shell("board.uls board.cfg 2>" + shell_quote(file_in_session("stderr")), "", 60, 20);
  ASSERT_TRUE(poll_until([&] { return shows("Press any key to end the run."); }, 8000))
      << "no key hint; the pane shows:\n" << [&] {
           std::string all;
           for (const std::string& l : session_->text()) all += l + "\n";
           return all;
         }();
  EXPECT_TRUE(shows("*** Error: Can't write ULS-file 'BOARD.ULS'."));
  EXPECT_TRUE(shows("board.uls: cannot replace the listing (it is read-only); it"));
  EXPECT_FALSE(shows("needs 80x")) << "the notice covers the message";
  EXPECT_FALSE(shows("EXIT=")) << "the run waits for the key";
  session_->tmux("send-keys -t t x");
  ASSERT_TRUE(poll_until([&] { return shows("EXIT=1"); }, 5000));
  EXPECT_EQ(program_stderr(), "VMSEL41b: board.uls: cannot replace the listing (it is read-only); it is unchanged\n");
  EXPECT_EQ(read_file(shown_dir_ / "board.uls"), board_listing());
  EXPECT_EQ(names_in(shown_dir_), "board.cfg board.uls");
}

// The error screen on 80 x 24: its rows moved up by one, cell for cell,
// so the message on its last row is seen with the reason and the key hint,
// and the cursor after the message.
TEST_F(MistakeRun, ErrorOnAPaneOf24RowsIsMovedUpByOne) {
  make_read_only_listing();
  write_file(expected_.path() / "board.uls", board_listing());
  write_file(expected_.path() / "board.cfg", kRules);
  fs::permissions(expected_.path() / "board.uls", fs::perms::owner_read);
  FakeDevice dev;
  Console con{dev};
  ScratchFiles scratch;
  const char* argv[] = {"VMSEL41b", "board.uls", "board.cfg"};
  ASSERT_EQ(vmsel::run(3, argv, con, real_files(), scratch), 1);
  ASSERT_FALSE(dev.key_screens.empty());
  const TextScreen& error = dev.key_screens.back();
  const Model full = model_of(error);
  Model up = full;
  for (int y = 0; y + 1 < TextScreen::kHeight; ++y)
    for (int x = 0; x < TextScreen::kWidth; ++x) {
      up.ch[y][x] = full.ch[y + 1][x];
      up.attr[y][x] = full.attr[y + 1][x];
    }
  start_from_shell("board.uls board.cfg 2>/dev/null", "", 80, 24);
  std::vector<std::string> bad;
  ASSERT_TRUE(poll_until(
      [&] {
        bad = compare(session_->capture(), up, Palette::k16, Phase::kEither, 80, 24);
        return bad.empty();
      },
      8000))
      << first_few(bad) << "\nwanted, moved up by one:\n" << picture(error);
  EXPECT_TRUE(shows("*** Error: Can't write ULS-file 'BOARD.ULS'."));
  EXPECT_TRUE(shows(kKeyHint));
  const PaneState p = session_->pane();
  EXPECT_EQ(p.cursor_shown, 1);
  EXPECT_EQ(p.y, full.cy - 2);
  EXPECT_EQ(p.x, full.cx - 1);
  session_->tmux("send-keys -t t x");
  ASSERT_TRUE(poll_until([&] { return shows("EXIT=1"); }, 5000));
  EXPECT_EQ(read_file(shown_dir_ / "board.uls"), board_listing());
}

// A listing typed where the rules file goes, on a terminal: refused before
// the screen as a missing rules file is, and the line on standard error
// says what the run then waits for.
TEST_F(MistakeRun, ListingAsTheRulesFileWaitsForAKeyAndSaysSo) {
  write_file(shown_dir_ / "board.uls", board_listing());
  write_file(shown_dir_ / "board2.uls", board_listing());
  start_from_shell("board2.uls board.uls 2>" + shell_quote(file_in_session("stderr")), "");
  ASSERT_TRUE(poll_until([&] { return shows("*** Error: Config File 'BOARD.ULS' looks like a listing."); }, 8000));
  ASSERT_TRUE(poll_until([&] { return !program_stderr().empty(); }, 2000));
  EXPECT_EQ(program_stderr(),
            "VMSEL41b: board.uls: looks like a listing, not a rules file; nothing was changed; press a key to end\n");
  EXPECT_FALSE(shows("EXIT=")) << "the run waits for the key";
  session_->tmux("send-keys -t t x");
  ASSERT_TRUE(poll_until([&] { return shows("EXIT=1"); }, 5000));
  EXPECT_EQ(read_file(shown_dir_ / "board2.uls"), board_listing());
  EXPECT_EQ(names_in(shown_dir_), "board.uls board2.uls");
}

// Standard output to a file, standard input the terminal: nobody sees an
// error screen, so neither error waits for a key.
TEST_F(MistakeRun, ErrorWithoutAScreenDoesNotWait) {
  make_read_only_listing();
  start_from_shell("board.uls missing.cfg >out1 2>err1; echo RULES=$?; " + shell_quote(VMSEL_BINARY) +
                       " board.uls board.cfg >out2 2>err2",
                   "");
  ASSERT_TRUE(poll_until([&] { return shows("RULES=1"); }, 2000)) << "the rules-file error waits";
  ASSERT_TRUE(poll_until([&] { return shows("EXIT=1"); }, 6000)) << "the listing error waits after the pause";
  EXPECT_EQ(read_file(shown_dir_ / "out1"), "\r\n*** Error: Config File 'MISSING.CFG' not found.\r\n");
  EXPECT_EQ(read_file(shown_dir_ / "err2"),
            "VMSEL41b: board.uls: cannot replace the listing (it is read-only); it is unchanged\n");
  EXPECT_EQ(read_file(shown_dir_ / "board.uls"), board_listing());
}

// Keys typed during the pause are not left for the shell: what reads the
// terminal next finds nothing.
TEST_F(MistakeRun, TypeaheadDuringThePauseDoesNotReachTheShell) {
  write_file(shown_dir_ / "board.uls", board_listing());
  write_file(shown_dir_ / "board.cfg", kRules);
  start_from_shell("board.uls board.cfg 2>/dev/null",
                   "stty -icanon min 0 time 10; got=$(dd bs=64 count=1 2>/dev/null); echo \"GOT=[$got]\"; ");
  ASSERT_TRUE(poll_until([&] { return shows("Get:"); }, 8000)) << "no summary panel";
  session_->tmux("send-keys -t t 'echo typed-ahead'");
  ASSERT_TRUE(poll_until([&] { return shows("GOT="); }, 8000));
  EXPECT_TRUE(shows("EXIT=0"));
  EXPECT_TRUE(shows("GOT=[]")) << "the keys reached the shell";
}

// Ctrl-C during the pause: once the shell's screen is back, the last line
// says what became of the listing, which is as it was. (The shell's trap
// keeps it going after a child killed by SIGINT, to show the status.)
TEST_F(MistakeRun, CtrlCSaysTheListingIsUnchanged) {
  write_file(shown_dir_ / "board.uls", board_listing());
  write_file(shown_dir_ / "board.cfg", kRules);
  session_->start("tmux-256color",
                  "trap : INT; env TERM=tmux-256color LANG=C.UTF-8 " + shell_quote(VMSEL_BINARY) +
                      " board.uls board.cfg; echo EXIT=$?; exec sleep 60",
                  shown_dir_.string());
  ASSERT_TRUE(poll_until([&] { return shows("Get:"); }, 8000)) << "no summary panel";
  session_->tmux("send-keys -t t C-c");
  ASSERT_TRUE(poll_until([&] { return shows("EXIT="); }, 5000));
  const std::vector<std::string> lines = session_->text();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "VMSEL41b: board.uls: ended by SIGINT; the listing is unchanged");
  EXPECT_EQ(lines[1], "EXIT=130");
  EXPECT_EQ(read_file(shown_dir_ / "board.uls"), board_listing());
  EXPECT_EQ(names_in(shown_dir_), "board.cfg board.uls");
}

// --summary: the line after the screen is given back, on the terminal.
TEST_F(MistakeRun, SummaryOnTheTerminalAfterTheScreen) {
  write_file(shown_dir_ / "board.uls", board_listing());
  write_file(shown_dir_ / "board.cfg", kRules);
  start_from_shell("--summary board.uls board.cfg 2>/dev/null", "");
  ASSERT_TRUE(poll_until([&] { return shows("EXIT=0"); }, 10000));
  const std::vector<std::string> lines = session_->text();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "board.uls: 12 of 21 messages selected, Get 29 Kb (30,480 bytes) of 35 Kb counted");
  EXPECT_EQ(lines[1], "EXIT=0");
}

}  // namespace
}  // namespace vmsel::testing
