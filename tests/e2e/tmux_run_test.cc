// The real binary's whole run on a real terminal. A private tmux server
// runs it from a shell; during the summary pause every cell must show what
// the same run draws in-process on the fake device, and afterwards the
// shell has its screen back and the files are what the in-process run left.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "run/run.h"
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

  // The binary from a shell, with the same arguments (the title bar shows
  // the listing's name as given).
  void start_binary(const char* listing, const char* rules) {
    std::string cmd = "printf 'RUN-BEFORE\\n'; LANG=C.UTF-8 " + shell_quote(VMSEL_BINARY) + " " +
                      shell_quote(listing) + " " + shell_quote(rules) + " </dev/null; echo EXIT=$?; " +
                      session_->record_tty_modes() + "; exec sleep 60";
    session_->start("tmux-256color", cmd, shown_dir_.string());
  }

  // The screen is drawn as the listing goes by, so the pause is the first
  // moment it matches; giving up once the shell shows the exit status. A
  // failure tells the differences of the closest capture.
  void expect_pause_shown() {
    std::vector<std::string> bad, closest;
    bool exited = false, any = false;
    poll_until(
        [&] {
          ShownScreen s = session_->capture();
          for (std::size_t r = 0; r < s.size() && !exited; ++r) exited = shown_text(s, r).rfind("EXIT=", 0) == 0;
          if (exited) return true;
          bad = compare(s, want_, Palette::k16, Phase::kEither);
          if (!any || bad.size() < closest.size()) closest = bad;
          any = true;
          return bad.empty();
        },
        15000);
    ASSERT_TRUE(any && closest.empty()) << (exited ? "ended before the screen matched; " : "")
                                        << (any ? first_few(closest) : "never captured") << "\nwanted:\n"
                                        << picture(pause_);

    PaneState p = session_->pane();
    EXPECT_EQ(p.alternate_on, 1) << "not on the alternate screen";
    EXPECT_EQ(p.cursor_shown, want_.cursor_visible ? 1 : 0);
    EXPECT_TRUE(poll_until([&] { return session_->pane().bell == 1; }, 1000)) << "no beep reached the terminal";

    // Blinking cells all in one phase or the other, and both phases seen,
    // with the rest of the screen holding still.
    ASSERT_GT(visibly_blinking_cells(want_), 0);
    BlinkWatch w = watch_blink(*session_, want_, Palette::k16, kBlinkWatchMs);
    EXPECT_TRUE(w.bad.empty()) << "the screen changed during the pause: " << first_few(w.bad);
    EXPECT_TRUE(w.text) << "blinking cells never showed their text";
    EXPECT_TRUE(w.blank) << "blinking cells never went blank";
  }

  // The shell's screen back as it was, with the exit status under the
  // marker and nothing coloured left behind.
  // `said`: the lines standard error left in the shell.
  void expect_screen_given_back(const std::vector<std::string>& said = {}) {
    ASSERT_TRUE(poll_until(
        [&] {
          for (const std::string& l : session_->text())
            if (l.rfind("EXIT=", 0) == 0) return true;
          return false;
        },
        10000))
        << "no exit status";
    std::vector<std::string> lines = session_->text();
    ASSERT_GE(lines.size(), 2u + said.size());
    EXPECT_EQ(lines[0], "RUN-BEFORE");
    for (std::size_t i = 0; i < said.size(); ++i) EXPECT_EQ(lines[1 + i], said[i]);
    EXPECT_EQ(lines[1 + said.size()], "EXIT=0");
    for (std::size_t i = 2 + said.size(); i < lines.size(); ++i) EXPECT_EQ(lines[i], "") << "line " << i + 1;
    ShownScreen s = session_->capture();
    for (std::size_t r = 0; r < s.size(); ++r)
      for (std::size_t c = 0; c < s[r].size(); ++c)
        if (s[r][c].fg != -1 || s[r][c].bg != -1 || s[r][c].bold || s[r][c].blink)
          ADD_FAILURE() << "attributes left on at (" << c + 1 << "," << r + 1 << ")";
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
  const std::string said = "VMSEL41b: missing.uls: File not found (No such file or directory)";
  ASSERT_NO_FATAL_FAILURE(run_in_process("missing.uls", "board.cfg", said + "\n"));
  ASSERT_EQ(row_text(pause_, 13).substr(4, 20), "+=File not found=+==");

  start_binary("missing.uls", "board.cfg");
  ASSERT_NO_FATAL_FAILURE(expect_pause_shown());
  ASSERT_NO_FATAL_FAILURE(expect_screen_given_back({said}));
  expect_same_files();
  EXPECT_EQ(names_in(shown_dir_), "board.cfg") << "nothing made for a listing that is not there";
}

}  // namespace
}  // namespace vmsel::testing
