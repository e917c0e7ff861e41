// The real binary stopped in the middle of its work: killed outright at any
// moment, interrupted by a signal, or starved of disk space. Whatever
// happens, the file under the listing's name is the old listing or the
// whole marked one, and a run that can clean up leaves no file behind.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/signals.h"
#include "e2e/process.h"
#include "support/listing_line.h"
#include "support/temp_dir.h"
#include "support/tmux_screen.h"


namespace vmsel::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kListing = "board.uls";
constexpr const char* kRules = "board.cfg";
constexpr const char* kRulesText = "T>SMITH\r\nA>USA\r\nR>for sale\r\n";

// A listing of `lines` DOS lines, every kind mixed in: selected, R-lines,
// excluded by each rule, already marked, short.
std::string make_listing(int lines) {
  std::string out;
  for (int i = 0; i < lines; ++i) {
    LineFields f;
    switch (i % 8) {
      case 0: f.mark = 'R'; break;
      case 1: f.to = "SMITH"; break;
      case 2: f.ad = "USA"; break;
      case 3: f.rem = "Antenna for sale"; break;
      case 4: f.mark = '*'; break;
      case 5: f.flag = 'P'; break;
      default: break;
    }
    char size[8];
    std::snprintf(size, sizeof size, "%5d", 100 + i % 9000);
    f.size = size;
    std::string line = i % 97 == 0 ? std::string("-- page --\n") : make_line(f);
    out += dos(line);
  }
  return out;
}

// A directory of its own for one test, removed afterwards.
class Scratch {
 public:
  const fs::path& root() const { return dir_.path(); }

  // A fresh run directory holding the listing and the rules.
  fs::path run_dir(const std::string& name, const std::string& listing) const {
    fs::path d = dir_.sub(name);
    write_file(d / kListing, listing);
    write_file(d / kRules, kRulesText);
    return d;
  }

 private:
  ScratchDir dir_{"vmsel-crash"};
};

// Only a run that shows its screen pauses, so a run aimed at the pause or
// after it has its standard output on a terminal.
Proc start_run(const fs::path& dir, bool on_terminal = false) {
  Proc p = make_proc(dir.string(), {kListing, kRules});
  p.on_terminal = on_terminal;
  start(p);
  return p;
}

std::string describe_status(int st) {
  if (WIFEXITED(st)) return "exit " + std::to_string(WEXITSTATUS(st));
  if (WIFSIGNALED(st)) return std::string("killed by ") + strsignal(WTERMSIG(st));
  return "status " + std::to_string(st);
}

// Where a run stands, as its directory shows it.
struct Seen {
  bool temp = false;
  off_t temp_size = 0;
  bool new_file = false;  // any file but the listing, the rules and TEMP.$$$
  off_t new_size = 0;
  bool replaced = false;  // the listing's name leads to another file now
};

Seen look(const fs::path& dir, ino_t original) {
  Seen s;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return s;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || name == kRules) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (name == kListing) {
      s.replaced = st.st_ino != original;
    } else if (name == "TEMP.$$$") {
      s.temp = true;
      s.temp_size = st.st_size;
    } else {
      s.new_file = true;
      s.new_size = st.st_size;
    }
  }
  closedir(d);
  return s;
}

// The moments a run is stopped at.
enum class Moment { kStart, kPass, kPause, kPauseOver, kReplacement, kReplaced };

const char* name_of(Moment m) {
  switch (m) {
    case Moment::kStart: return "start";
    case Moment::kPass: return "pass";
    case Moment::kPause: return "pause";
    case Moment::kPauseOver: return "end of the pause";
    case Moment::kReplacement: return "replacement";
    case Moment::kReplaced: return "after the rename";
  }
  return "?";
}

struct Aim {
  Moment when;
  double fraction = 0.5;  // of the marked copy written, for the pass and the replacement
  std::chrono::microseconds delay{0};  // after the start, into the pause or after it
  bool on_terminal = false;  // with the screen shown, and so the pause
};

// Without the pause the replacement follows the pass at once, too soon to
// be aimed at from outside.
bool needs_pause(Moment m) { return m != Moment::kStart && m != Moment::kPass; }

// Watches the run's directory until the aimed moment; false when the run
// ended first. `full` is the size of the marked listing.
bool wait_for(pid_t pid, const fs::path& dir, ino_t original, off_t full, const Aim& aim, Seen& seen) {
  const auto start = Clock::now();
  std::optional<Clock::time_point> paused;  // when the pass had written it all
  while (Clock::now() - start < 30s) {
    if (has_ended(pid)) return false;
    seen = look(dir, original);
    const bool later = seen.new_file || seen.replaced;
    if (!paused && seen.temp && seen.temp_size == full) paused = Clock::now();
    bool there = false;
    switch (aim.when) {
      case Moment::kStart:
        there = Clock::now() - start >= aim.delay;
        break;
      case Moment::kPass:
        there = (seen.temp && seen.temp_size >= static_cast<off_t>(aim.fraction * full)) || later;
        break;
      case Moment::kPause:
        there = (paused && Clock::now() - *paused >= aim.delay) || later;
        break;
      // By the clock alone, whatever files the replacement makes: the beep
      // and the pause take 3.075 s.
      case Moment::kPauseOver:
        there = paused && Clock::now() - *paused >= 3075ms + aim.delay;
        break;
      case Moment::kReplacement:
        there = (seen.new_file && seen.new_size >= static_cast<off_t>(aim.fraction * full)) || seen.replaced;
        break;
      case Moment::kReplaced:
        there = seen.replaced;
        break;
    }
    if (there) return true;
    // Watch closely only where the moment may come soon: not through the
    // three seconds of the pause.
    const auto soon = aim.when == Moment::kPause       ? *paused + aim.delay
                      : aim.when == Moment::kPauseOver ? *paused + 3075ms + aim.delay
                                                       : *paused + 2800ms;
    const bool far = paused && !later && soon - Clock::now() > 5ms;
    if (far)
      std::this_thread::sleep_for(1ms);
    else
      std::this_thread::yield();
  }
  return false;
}

struct Outcome {
  Aim aim;
  bool fired = false;
  Seen seen;  // just before the signal went
  // At the latest, how long after the run's start the signal went.
  Clock::duration after_start{};
  int status = 0;
  bool listing_there = false;
  std::string listing;
  std::string names;
  std::string err;

  // Waits for the run to end, then notes how it ended and what it left.
  void take_end(Proc& p, const fs::path& dir) {
    finish(p);
    status = p.wait_status;
    err = p.err;
    listing_there = fs::exists(dir / kListing);
    if (listing_there) listing = read_file(dir / kListing);
    names = names_in(dir);
  }
};

// One run in its own directory, sent sig at the aimed moment.
Outcome stop_run(const Scratch& scratch, const std::string& name, const std::string& listing, off_t full,
                 const Aim& aim, int sig) {
  Outcome o;
  o.aim = aim;
  const fs::path dir = scratch.run_dir(name, listing);
  struct stat st;
  stat((dir / kListing).c_str(), &st);
  const auto before_start = Clock::now();
  Proc p = start_run(dir, aim.on_terminal);
  o.fired = wait_for(p.pid, dir, st.st_ino, full, aim, o.seen);
  if (o.fired) {
    kill(p.pid, sig);
    o.after_start = Clock::now() - before_start;
  }
  o.take_end(p, dir);
  return o;
}

// Runs every job, at most `width` at a time, each on its own thread.
void in_parallel(std::size_t count, std::size_t width, const std::function<void(std::size_t)>& job) {
  for (std::size_t first = 0; first < count; first += width) {
    std::vector<std::thread> batch;
    for (std::size_t i = first; i < std::min(count, first + width); ++i) batch.emplace_back(job, i);
    for (std::thread& t : batch) t.join();
  }
}

std::string which_listing(const Outcome& o, const std::string& original, const std::string& marked) {
  if (!o.listing_there) return "missing";
  if (o.listing == original) return "original";
  if (o.listing == marked) return "marked";
  return "neither: " + std::to_string(o.listing.size()) + " bytes";
}

// The marked listing, from a run left to finish.
std::string marked_by_full_run(const Scratch& scratch, const std::string& listing) {
  const fs::path dir = scratch.run_dir("complete", listing);
  Proc p = start_run(dir);
  finish(p);
  EXPECT_EQ(p.status, 0) << describe_status(p.wait_status) << ": " << p.err;
  EXPECT_EQ(names_in(dir), "board.cfg board.uls");
  return read_file(dir / kListing);
}

class StoppedRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    listing_ = new std::string(make_listing(20000));
    Scratch scratch;
    marked_ = new std::string(marked_by_full_run(scratch, *listing_));
  }
  static void TearDownTestSuite() {
    delete listing_;
    delete marked_;
  }
  void SetUp() override {
    ASSERT_NE(*marked_, *listing_) << "the complete run marked nothing";
    ASSERT_EQ(marked_->size(), listing_->size());
  }
  static std::string* listing_;
  static std::string* marked_;
};
std::string* StoppedRun::listing_ = nullptr;
std::string* StoppedRun::marked_ = nullptr;

TEST_F(StoppedRun, KilledAtAnyMomentLeavesTheOldOrTheNewListing) {
  // A fixed seed: the moments are spread the same way on every machine.
  const unsigned seed = 20261223;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> fraction(0.02, 1.0);
  const Moment moments[] = {Moment::kStart,     Moment::kPass,        Moment::kPause,
                            Moment::kPauseOver, Moment::kReplacement, Moment::kReplaced};
  std::vector<Aim> aims;
  for (int i = 0; i < 40; ++i) {
    Aim a{moments[i % 6], fraction(rng)};
    a.on_terminal = needs_pause(a.when) || i % 12 >= 6;
    if (a.when == Moment::kStart) a.delay = std::chrono::microseconds(rng() % 30000);
    if (a.when == Moment::kPause) a.delay = std::chrono::microseconds(rng() % 2900000);
    if (a.when == Moment::kPauseOver) a.delay = std::chrono::microseconds(rng() % 20000);
    aims.push_back(a);
  }
  Scratch scratch;
  const off_t full = static_cast<off_t>(marked_->size());
  std::vector<Outcome> outcomes(aims.size());
  in_parallel(aims.size(), 10, [&](std::size_t i) {
    outcomes[i] = stop_run(scratch, "kill-" + std::to_string(i), *listing_, full, aims[i], SIGKILL);
  });

  std::map<std::string, int> landed;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const Outcome& o = outcomes[i];
    const std::string state = which_listing(o, *listing_, *marked_);
    const bool killed = WIFSIGNALED(o.status) && WTERMSIG(o.status) == SIGKILL;
    EXPECT_TRUE(state == "original" || state == "marked")
        << "kill " << i << " aimed at the " << name_of(o.aim.when) << " (fraction " << o.aim.fraction
        << "): listing " << state << ", directory: " << o.names << " (seed " << seed << ")";
    if (!killed) {
      EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << describe_status(o.status);
      EXPECT_EQ(state, "marked") << "a run that ended by itself";
    }
    if (killed) ++landed[name_of(o.aim.when)];
    // The pause alone takes 3 s, so a kill that went sooner after the start
    // of a run on a terminal cannot have come after the rename. (Going by
    // what the directory showed would not do: the run may rename between
    // the look and the kill.)
    if (killed && o.aim.on_terminal && o.after_start < 2950ms) {
      EXPECT_EQ(state, "original") << "kill " << i << " aimed at the " << name_of(o.aim.when);
    }
  }
  std::cout << "kills that landed, by moment (seed " << seed << "):";
  for (const auto& [moment, n] : landed) std::cout << " " << moment << " " << n;
  std::cout << "\n";
  // Each moment the files show was hit at least once, or the test proved
  // less than it says; a kill by the clock after the pause may come when a
  // quick replacement is over.
  for (Moment m : moments) {
    if (m == Moment::kPauseOver) continue;
    EXPECT_GT(landed[name_of(m)], 0) << "no kill landed in the " << name_of(m);
  }
}

// Where the stalling build of the program stops for a signal: the nth
// write of the pass, the look for dead runs' copies as the replacement
// begins, the exchange of the names (which holds signals off until it is
// done), or nowhere, for a signal aimed at the pause by the clock.
struct Stall {
  const char* moment;
  const char* call;  // nullptr: the pause
  int nth;
  const char* leaves;  // "original" or "marked"
};
constexpr Stall kStalls[] = {
    {"pass", "write", 2, "original"},
    {"flush during the pass", "data_sync", 1, "original"},
    {"pause", nullptr, 0, "original"},
    {"start of the replacement", "scan_dir", 1, "original"},
    {"exchange", "exchange", 1, "marked"},
};

// One run in its own directory, sent sig where stall says: in the stalled
// call, which goes on once the signal has gone, or 1 s into the pause.
Outcome signal_stalled_run(const Scratch& scratch, const std::string& name, const std::string& listing, off_t full,
                           const Stall& stall, int sig) {
  Outcome o;
  const fs::path dir = scratch.run_dir(name, listing);
  const std::string flag = (scratch.root() / (name + ".stalled")).string();
  Proc p = make_proc(dir.string(), {kListing, kRules});
  p.program = VMSEL_STALLING_BINARY;
  if (stall.call != nullptr) {
    p.prefix = {"env", std::string("VMSEL_STALL_AT=") + stall.call, "VMSEL_STALL_NTH=" + std::to_string(stall.nth),
                "VMSEL_STALL_FLAG=" + flag};
  } else {
    p.on_terminal = true;  // for the pause
  }
  struct stat st;
  stat((dir / kListing).c_str(), &st);
  start(p);
  if (stall.call != nullptr) {
    for (int i = 0; i < 3000 && !has_ended(p.pid) && !fs::exists(flag); ++i) std::this_thread::sleep_for(5ms);
    o.fired = fs::exists(flag) && !has_ended(p.pid);
  } else {
    o.fired = wait_for(p.pid, dir, st.st_ino, full, Aim{Moment::kPause, 0.5, 1000ms, true}, o.seen);
  }
  if (o.fired) kill(p.pid, sig);
  if (stall.call != nullptr) write_file(flag + ".go", "");
  o.take_end(p, dir);
  return o;
}

// The signal as the run's last line names it, as kill -l does.
std::string signal_name(int sig) {
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
    if (sig - SIGRTMIN <= (SIGRTMAX - SIGRTMIN) / 2)
      return sig == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(sig - SIGRTMIN);
    return sig == SIGRTMAX ? "SIGRTMAX" : "SIGRTMAX-" + std::to_string(SIGRTMAX - sig);
  }
  return sig == SIGIO ? "SIGIO" : std::string("SIG") + sigabbrev_np(sig);  // not SIGPOLL, its other name
}

// Every signal that ends the run ends it by that signal, once the terminal
// and the files are seen to, so that a shell running it in a loop stops;
// the listing is the old one until the exchange, and the new one after it,
// as the last line on standard error says. A signal during the exchange
// comes once it is done, when the listing is the new one, and the line
// says so.
TEST_F(StoppedRun, SignalsEndTheRunCleanly) {
  struct Case {
    int sig;
    const Stall& stall;
  };
  std::vector<Case> cases;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    for (const Stall& s : kStalls) cases.push_back({sig, s});
  // The rest that would end the run, in the pass; of the real-time signals
  // the first and the last.
  for (int sig : kHandledSignals)
    if (sig != SIGINT && sig != SIGTERM && sig != SIGHUP && sig != SIGQUIT) cases.push_back({sig, kStalls[0]});
  for (int sig : {SIGRTMIN, SIGRTMAX}) cases.push_back({sig, kStalls[0]});
  for (int sig : kFaultSignals) {
#ifdef VMSEL_SANITIZED
    // The sanitizer's own handlers take these and report a fault.
    if (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE) continue;
#endif
    cases.push_back({sig, kStalls[0]});
  }
  Scratch scratch;
  const off_t full = static_cast<off_t>(marked_->size());
  std::vector<Outcome> outcomes(cases.size());
  // The pause is aimed at by watching the run from outside; on a loaded
  // machine the look can miss it, and then the run is tried again (a miss
  // says nothing of the program: the run ended as a run does).
  in_parallel(cases.size(), 16, [&](std::size_t i) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      outcomes[i] = signal_stalled_run(scratch, "signal-" + std::to_string(i) + "-" + std::to_string(attempt),
                                       *listing_, full, cases[i].stall, cases[i].sig);
      if (outcomes[i].fired || cases[i].stall.call != nullptr) break;
    }
  });

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Outcome& o = outcomes[i];
    SCOPED_TRACE(std::string(strsignal(cases[i].sig)) + " during the " + cases[i].stall.moment);
    ASSERT_TRUE(o.fired) << "the run ended before the signal: " << describe_status(o.status);
    EXPECT_TRUE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == cases[i].sig) << describe_status(o.status);
    EXPECT_EQ(o.names, "board.cfg board.uls");
    const std::string leaves = cases[i].stall.leaves;
    EXPECT_EQ(which_listing(o, *listing_, *marked_), leaves);
    EXPECT_EQ(o.err, "VMSEL41b: " + std::string(kListing) + ": ended by " + signal_name(cases[i].sig) +
                         (leaves == "marked" ? "; the new listing is in place\n" : "; the listing is unchanged\n"));
  }
}

// A run with the listing on a file system of its own: a small tmpfs mounted
// in a private mount namespace, filled so that only `room` bytes are left.
// The listing and rules are copied in from `out`, and everything the test
// looks at afterwards is copied back there, as the mount ends with the
// namespace. The run works in the listing's directory, or ("elsewhere") in
// `out`, so that "TEMP.$$$" lies on another file system and the marked
// copy has to be written beside the listing.
constexpr const char* kSmallDisk = R"(
mount -t tmpfs -o size=8m vmsel-test "$1" || exit 0
: >"$2/mounted"
mkdir "$1/work" && cp "$2/board.uls" "$2/board.cfg" "$1/work/" || exit 1
avail=$(stat -f -c '%a * %S' "$1")
fallocate -l $(($avail - $4)) "$1/filler" || exit 1
if [ "$5" = elsewhere ]; then
  cd "$2" && "$3" "$1/work/board.uls" "$1/work/board.cfg" </dev/null >stdout 2>stderr
  echo $? >status
  [ -e 'TEMP.$$$' ] && : >leftover
else
  cd "$1/work" && "$3" board.uls board.cfg </dev/null >"$2/stdout" 2>"$2/stderr"
  echo $? >"$2/status"
fi
ls -A "$1/work" >"$2/names"
cp "$1/work/board.uls" "$2/after.uls"
)";

struct DiskRun {
  bool mounted = false;
  int helper = -1;  // the namespace's own status
  bool leftover = false;
  std::string mount_point, status, err, names, listing;
};

DiskRun run_on_small_disk(const Scratch& scratch, const std::string& name, const std::string& listing, long room,
                          bool elsewhere) {
  const fs::path out = scratch.run_dir(name, listing), mnt = scratch.root() / (name + "-mnt");
  fs::create_directory(mnt);
  DiskRun r;
  r.helper = run_command({"unshare", "--mount", "--propagation", "private", "sh", "-c", kSmallDisk, "sh", mnt.string(),
                          out.string(), VMSEL_BINARY, std::to_string(room), elsewhere ? "elsewhere" : "here"});
  r.mounted = fs::exists(out / "mounted");
  r.leftover = fs::exists(out / "leftover");
  r.mount_point = mnt.string();
  r.status = read_file(out / "status");
  r.err = read_file(out / "stderr");
  r.names = read_file(out / "names");
  r.listing = read_file(out / "after.uls");
  return r;
}

TEST(FullDisk, WriteErrorLeavesTheListingAlone) {
  Scratch scratch;
  const std::string listing = make_listing(5000);
  const long size = static_cast<long>(listing.size());
  struct Case {
    const char* when;
    long room;
    bool elsewhere;  // "TEMP.$$$" on another file system
  } cases[] = {
      {"the pass", size / 2, false},        // "TEMP.$$$" does not fit
      {"the replacement", size / 2, true},  // it does, the copy beside the listing does not
  };
  std::vector<DiskRun> runs(std::size(cases));
  in_parallel(runs.size(), runs.size(), [&](std::size_t i) {
    runs[i] = run_on_small_disk(scratch, "disk-" + std::to_string(i), listing, cases[i].room, cases[i].elsewhere);
  });
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const DiskRun& r = runs[i];
    if (!r.mounted) GTEST_SKIP() << "cannot mount a tmpfs in a private mount namespace here";
    SCOPED_TRACE(std::string("disk full during ") + cases[i].when);
    ASSERT_EQ(r.helper, 0);
    EXPECT_EQ(r.status, "1\n");
    const std::string typed = cases[i].elsewhere ? r.mount_point + "/work/board.uls" : "board.uls";
    EXPECT_EQ(r.err, "VMSEL41b: " + typed + ": cannot replace the listing (No space left on device); it is unchanged\n");
    EXPECT_FALSE(r.leftover) << "TEMP.$$$ left behind";
    EXPECT_EQ(r.names, "board.cfg\nboard.uls\n");
    EXPECT_TRUE(r.listing == listing) << "the listing changed: " << r.listing.size() << " bytes";
  }
}

// Waits until path exists and holds a whole line.
std::string wait_for_line(const fs::path& path, std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    std::string text = read_file(path);
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

TEST_F(StoppedRun, SignalInATerminalGivesTheTerminalBack) {
  if (output_of({TMUX_PROGRAM, "-V"}).empty()) GTEST_SKIP() << "no tmux";
  Scratch scratch;
  const off_t full = static_cast<off_t>(marked_->size());
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct TermRun {
    bool started = false, fired = false;
    std::string during, after, pane, status, modes_before, modes_after, names, listing;
  };
  std::vector<TermRun> seen(std::size(signals));
  in_parallel(seen.size(), seen.size(), [&](std::size_t i) {
    TermRun& r = seen[i];
    const std::string name = "tty-" + std::to_string(i);
    const fs::path dir = scratch.run_dir(name, *listing_);
    const std::string base = (scratch.root() / name).string();
    // The pane's shell marks its screen, runs the program in the
    // foreground, and stays to be looked at.
    write_file(base + ".sh", "cd '" + dir.string() + "' || exit 1\n"
               "stty -g >'" + base + ".modes-before'\n"
               "echo BEFORE-THE-RUN\n"
               "sh -c 'echo $$ >\"$1\"; exec \"$0\" board.uls board.cfg </dev/null' '" VMSEL_BINARY "' '" + base + ".pid'\n"
               "echo $? >'" + base + ".status'\n"
               "stty -g >'" + base + ".modes-after'\n"
               "echo AFTER-THE-RUN\n"
               "exec sleep 120\n");
    TmuxSession tmux(TMUX_PROGRAM);
    tmux.start("tmux-256color", "exec sh '" + base + ".sh'");
    r.started = tmux.tmux("has-session -t t").empty();
    if (!r.started) return;
    const pid_t pid = static_cast<pid_t>(std::atoi(wait_for_line(base + ".pid", 20s).c_str()));
    if (pid <= 0) return;
    struct stat st;
    stat((dir / kListing).c_str(), &st);
    Seen files;
    r.fired = wait_for(pid, dir, st.st_ino, full, Aim{Moment::kPause, 0.5, 1000ms}, files);
    r.during = tmux.tmux("display -p -t t '#{alternate_on} #{cursor_flag}'");
    if (r.fired) kill(pid, signals[i]);
    r.status = wait_for_line(base + ".status", 20s);
    wait_for_line(base + ".modes-after", 5s);
    // The shell's last line reaches the pane a moment after its file.
    for (int k = 0; k < 200 && r.pane.find("AFTER-THE-RUN") == std::string::npos; ++k) {
      std::this_thread::sleep_for(10ms);
      r.pane = tmux.tmux("capture-pane -p -t t");
    }
    r.after = tmux.tmux("display -p -t t '#{alternate_on} #{cursor_flag}'");
    r.modes_before = read_file(base + ".modes-before");
    r.modes_after = read_file(base + ".modes-after");
    r.names = names_in(dir);
    r.listing = read_file(dir / kListing);
  });

  for (std::size_t i = 0; i < seen.size(); ++i) {
    const TermRun& r = seen[i];
    SCOPED_TRACE(std::string(strsignal(signals[i])) + " in a terminal");
    ASSERT_TRUE(r.started) << "cannot start tmux";
    ASSERT_TRUE(r.fired) << "the run was not seen pausing";
    EXPECT_EQ(r.during, "1 0\n") << "full-screen with the cursor hidden during the pause";
    EXPECT_EQ(r.status, std::to_string(128 + signals[i]) + "\n");
    EXPECT_EQ(r.after, "0 1\n") << "the normal screen and a visible cursor again";
    EXPECT_NE(r.pane.find("BEFORE-THE-RUN"), std::string::npos) << r.pane;
    EXPECT_NE(r.pane.find("AFTER-THE-RUN"), std::string::npos) << r.pane;
    EXPECT_FALSE(r.modes_before.empty());
    EXPECT_EQ(r.modes_after, r.modes_before) << "terminal modes";
    EXPECT_EQ(r.names, "board.cfg board.uls");
    EXPECT_TRUE(r.listing == *listing_);
  }
}

// A review that made a rule, signalled while it writes both files: before
// the rules file's exchange both are old; after it the rules file is the
// new one, whole; after the listing's exchange the listing too. The last
// line says which is which, and no scratch file is left.
TEST(RulesWritten, ASignalLeavesEachFileOldOrNewAndSaysWhich) {
  if (output_of({TMUX_PROGRAM, "-V"}).empty()) GTEST_SKIP() << "no tmux";
  std::string listing;
  for (int i = 0; i < 300; ++i) {
    LineFields f;
    if (i % 3 == 2) f.from = "XX9SPM";
    listing += dos(make_line(f));
  }
  struct Case {
    const char* call;
    int nth;
    bool rules_new, listing_new;
    const char* says;
  };
  const Case cases[] = {
      {"scan_dir", 1, false, false, "; board.cfg and the listing are unchanged"},
      {"exchange", 1, true, false, "; board.cfg holds the new rules; the listing is unchanged"},
      {"exchange", 2, true, true, "; board.cfg holds the new rules; the new listing is in place"},
  };
  Scratch scratch;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.nth));
    const std::string name = "rules-" + std::to_string(i);
    const fs::path dir = scratch.run_dir(name, listing);
    const std::string base = (scratch.root() / name).string();
    write_file(base + ".sh", "cd '" + dir.string() + "' || exit 1\n"
               "VMSEL_STALL_AT=" + c.call + " VMSEL_STALL_NTH=" + std::to_string(c.nth) +
               " VMSEL_STALL_FLAG='" + base + ".stalled' sh -c 'echo $$ >\"$1\"; exec \"$0\" --review board.uls "
               "board.cfg 2>\"$1.err\"' '" VMSEL_STALLING_BINARY "' '" + base + ".pid'\n"
               "echo $? >'" + base + ".status'\n"
               "exec sleep 120\n");
    TmuxSession tmux(TMUX_PROGRAM);
    tmux.start("tmux-256color", "exec sh '" + base + ".sh'");
    const pid_t pid = static_cast<pid_t>(std::atoi(wait_for_line(base + ".pid", 20s).c_str()));
    ASSERT_GT(pid, 0);
    auto shows = [&](const char* text) {
      for (int k = 0; k < 1000; ++k) {
        if (tmux.tmux("capture-pane -p -t t").find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(10ms);
      }
      return false;
    };
    ASSERT_TRUE(shows("Space mark"));
    tmux.tmux("send-keys -t t - f");
    ASSERT_TRUE(shows("added F>PA3XYZ"));
    tmux.tmux("send-keys -t t Enter");
    ASSERT_TRUE(shows("(y/n)"));
    tmux.tmux("send-keys -t t y");
    for (int k = 0; k < 2000 && !fs::exists(base + ".stalled"); ++k) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fs::exists(base + ".stalled")) << "the run did not reach the " << c.call;
    kill(pid, SIGTERM);
    write_file(base + ".stalled.go", "");
    EXPECT_EQ(wait_for_line(base + ".status", 20s), std::to_string(128 + SIGTERM) + "\n");
    EXPECT_EQ(read_file(base + ".pid.err"), std::string("VMSEL41b: board.uls: ended by SIGTERM") + c.says + "\n");
    EXPECT_EQ(read_file(dir / kRules), std::string(kRulesText) + (c.rules_new ? "F>PA3XYZ\r\n" : ""));
    const std::string now = read_file(dir / kListing);
    EXPECT_EQ(now.size(), listing.size());
    EXPECT_EQ(now == listing, !c.listing_new);
    EXPECT_EQ(names_in(dir), "board.cfg board.uls");
  }
}

// The keys a user types at the terminal: Ctrl-C while the program waits
// for a key after an error, Ctrl-\ during the pause, and a key pasted with
// text after it. The pane's shell runs the program in the foreground with
// the terminal as standard input, and records the tty's modes before and
// after it; it catches the signals itself (so the program gets them at
// their defaults) and goes on to read what the program left unread.
class AtTheTerminal : public ::testing::Test {
 protected:
  struct Seen {
    std::string status, modes_before, modes_after, rest, names, after, err;
  };

  void SetUp() override {
    if (output_of({TMUX_PROGRAM, "-V"}).empty()) GTEST_SKIP() << "no tmux";
  }

  // Starts the program on args in a fresh directory with `listing` there;
  // its standard error goes to a file, or with err_to_pane to the terminal.
  // The program's process id is in pid_. With stop_then_fg the shell has
  // job control: once the program stops, it puts its own modes on the
  // terminal, as an interactive shell does, and continues it with fg.
  // prepare, if given, sets the directory up before the run.
  void start(const std::string& args, const std::string& listing, bool err_to_pane = false,
             bool stop_then_fg = false, const std::function<void(const fs::path&)>& prepare = {}) {
    dir_ = scratch_.run_dir("t", listing);
    if (prepare) prepare(dir_);
    base_ = (scratch_.root() / "t").string();
    write_file(base_ + ".sh", "cd '" + dir_.string() + "' || exit 1\n"
               "trap : INT QUIT\n" + (stop_then_fg ? "set -m\n" : "") +
               "stty -g >'" + base_ + ".modes-before'\n"
               "sh -c 'echo $$ >\"$0.pid\"; exec \"$@\"' '" + base_ + "' '" VMSEL_BINARY "' " + args +
               (err_to_pane ? "" : " 2>'" + base_ + ".err'") + "\n" +
               (stop_then_fg ? "stty icanon echo; : >'" + base_ + ".stopped'; fg >/dev/null\n" : "") +
               "echo $? >'" + base_ + ".status'\n"
               "stty -g >'" + base_ + ".modes-after'\n"
               "read rest; echo \"$rest\" >'" + base_ + ".rest'\n"
               "exec sleep 120\n");
    tmux_ = std::make_unique<TmuxSession>(TMUX_PROGRAM);
    // exec: no shell of tmux's own stays in the pane to take the signals.
    tmux_->start("tmux-256color", "exec sh '" + base_ + ".sh'");
    ASSERT_EQ(tmux_->tmux("has-session -t t"), "");
    ASSERT_FALSE(wait_for_line(base_ + ".modes-before", 20s).empty());
    pid_ = static_cast<pid_t>(std::atoi(wait_for_line(base_ + ".pid", 20s).c_str()));
    ASSERT_GT(pid_, 0);
    tty_ = tmux_->tmux("display -p -t t '#{pane_tty}'");
    if (!tty_.empty() && tty_.back() == '\n') tty_.pop_back();
  }

  // Whether the pane's terminal reads keys one at a time without echo, as
  // the key wait sets it.
  bool key_wait_modes() {
    const std::string modes = " " + output_of({"stty", "-F", tty_, "-a"});
    return modes.find(" -icanon") != std::string::npos && modes.find(" -echo ") != std::string::npos;
  }

  // Waits until the program waits for a key, as the terminal's modes show.
  void wait_for_key_wait() {
    bool set = false;
    for (int i = 0; i < 1000 && !(set = key_wait_modes()); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(set) << "the program never waited for a key";
  }

  void keys(const std::vector<std::string>& k) {
    std::string args = "send-keys -t t";
    for (const std::string& key : k) args += " " + shell_quote(key);
    ASSERT_EQ(tmux_->tmux(args), "");
  }

  Seen seen() {
    Seen s;
    s.status = wait_for_line(base_ + ".status", 20s);
    s.modes_after = wait_for_line(base_ + ".modes-after", 5s);
    s.modes_before = read_file(base_ + ".modes-before");
    keys({"Enter"});  // ends the shell's read, if the program left nothing
    s.rest = wait_for_line(base_ + ".rest", 5s);
    s.names = names_in(dir_);
    s.after = tmux_->tmux("display -p -t t '#{alternate_on} #{cursor_flag}'");
    s.err = read_file(base_ + ".err");
    return s;
  }

  Scratch scratch_;
  fs::path dir_;
  std::string base_, tty_;
  pid_t pid_ = -1;
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(AtTheTerminal, CtrlCInTheKeyWaitGivesTheModesBack) {
  ASSERT_NO_FATAL_FAILURE(start("board.uls missing.cfg", "x\r\n"));
  ASSERT_NO_FATAL_FAILURE(wait_for_key_wait());
  keys({"C-c"});
  Seen s = seen();
  EXPECT_EQ(s.status, "130\n");
  EXPECT_EQ(s.modes_after, s.modes_before) << "terminal modes";
  EXPECT_EQ(s.names, "board.cfg board.uls");
  EXPECT_EQ(s.err,
            "VMSEL41b: missing.cfg: cannot read the rules file (No such file or directory); press a key to end\n"
            "VMSEL41b: board.uls: ended by SIGINT; the listing is unchanged\n");
}

// The line a failure leaves on standard error is held back while the
// screen is up; a signal that ends the run still lets it through, before
// its own.
TEST_F(AtTheTerminal, CtrlCInThePauseAfterAFailureLeavesItsLine) {
  ASSERT_NO_FATAL_FAILURE(start("missing.uls board.cfg", "x\r\n"));
  bool shown = false;
  for (int i = 0; i < 500 && !shown; ++i) {
    for (const std::string& row : tmux_->text()) shown = shown || row.find("File not found") != std::string::npos;
    if (!shown) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(shown) << "the panel never said File not found";
  keys({"C-c"});
  Seen s = seen();
  EXPECT_EQ(s.status, "130\n");
  EXPECT_EQ(s.modes_after, s.modes_before) << "terminal modes";
  EXPECT_EQ(s.after, "0 1\n") << "the normal screen and a visible cursor again";
  EXPECT_EQ(s.err,
            "VMSEL41b: missing.uls: cannot open the listing (No such file or directory)\n"
            "VMSEL41b: missing.uls: ended by SIGINT; the listing is unchanged\n");
}

TEST_F(AtTheTerminal, CtrlBackslashInThePauseGivesTheTerminalBack) {
  ASSERT_NO_FATAL_FAILURE(start("board.uls board.cfg", make_listing(200)));
  // The pass is over once TEMP.$$$ holds the whole copy: the pause.
  auto paused = [&] {
    std::error_code ec;
    return fs::file_size(dir_ / "TEMP.$$$", ec) == make_listing(200).size();
  };
  for (int i = 0; i < 1000 && !paused(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(paused()) << "the run was never seen pausing";
  keys({"C-\\"});
  Seen s = seen();
  EXPECT_EQ(s.status, "131\n");
  EXPECT_EQ(s.modes_after, s.modes_before) << "terminal modes";
  EXPECT_EQ(s.after, "0 1\n") << "the normal screen and a visible cursor again";
  EXPECT_EQ(s.names, "board.cfg board.uls") << "TEMP.$$$ left behind";
  EXPECT_EQ(read_file(dir_ / kListing), make_listing(200));
  // The run ends by the signal, which the shell may name on the same
  // standard error after the program's one line.
  const std::string line = "VMSEL41b: board.uls: ended by SIGQUIT; the listing is unchanged\n";
  EXPECT_TRUE(s.err == line || s.err == line + "Quit\n") << s.err;
}

// A line longer than the room kept for standard error under the full
// screen loses part of the name, not its end.
TEST_F(AtTheTerminal, OverlongStderrLineKeepsItsEnd) {
  ASSERT_NO_FATAL_FAILURE(start("\"$(head -c 20000 /dev/zero | tr '\\0' '\\1')\" board.cfg", "x\r\n"));
  Seen s = seen();
  EXPECT_EQ(s.status, "0\n");
  EXPECT_EQ(s.err.rfind("VMSEL41b: \\001\\001", 0), 0u) << s.err.substr(0, 40);
  EXPECT_NE(s.err.find("..."), std::string::npos);
  const std::string end = ": cannot open the listing (File name too long)\n";
  ASSERT_GE(s.err.size(), end.size());
  EXPECT_EQ(s.err.substr(s.err.size() - end.size()), end);
  EXPECT_LE(s.err.size(), 65536u);
}

// The message on standard output has its line end only after the key; the
// line for standard error, on the same terminal, still stands on its own,
// and says what the run waits for.
TEST_F(AtTheTerminal, StderrLineOnTheSameTerminalStartsOnALineOfItsOwn) {
  ASSERT_NO_FATAL_FAILURE(start("board.uls nope.cfg", "x\r\n", true));
  ASSERT_NO_FATAL_FAILURE(wait_for_key_wait());
  keys({"x"});
  Seen s = seen();
  EXPECT_EQ(s.status, "1\n");
  std::vector<std::string> rows = tmux_->text();
  auto at = std::find(rows.begin(), rows.end(), "*** Error: Config File 'NOPE.CFG' not found.");
  ASSERT_NE(at, rows.end()) << "the message does not stand alone on its row";
  ASSERT_GE(rows.end() - at, 2) << "no line after the message";
  EXPECT_EQ(at[1] + (at + 2 < rows.end() ? at[2] : ""),
            "VMSEL41b: nope.cfg: cannot read the rules file (No such file or directory); press a key to end");
}

// Ctrl-Z stops the program in its key wait; the shell then has the terminal
// with its own modes (as an interactive one sets them), and fg continues
// the program, which must read keys as before: one at a time, unseen.
TEST_F(AtTheTerminal, CtrlZAndFgInTheKeyWaitPutItsModesBack) {
  ASSERT_NO_FATAL_FAILURE(start("board.uls missing.cfg", "x\r\n", false, true));
  ASSERT_NO_FATAL_FAILURE(wait_for_key_wait());
  keys({"C-z"});
  bool stopped = false;
  for (int i = 0; i < 1000 && !(stopped = fs::exists(base_ + ".stopped")); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(stopped) << "Ctrl-Z did not stop the program";
  ASSERT_NO_FATAL_FAILURE(wait_for_key_wait());
  keys({"x"});
  Seen s = seen();
  EXPECT_EQ(s.status, "1\n");
  EXPECT_EQ(s.rest, "\n") << "the key was left for the shell";
  EXPECT_EQ(s.modes_after, s.modes_before) << "terminal modes";
}

TEST_F(AtTheTerminal, TextTypedAfterTheKeyIsLeftForTheShell) {
  ASSERT_NO_FATAL_FAILURE(start("board.uls missing.cfg", "x\r\n"));
  ASSERT_NO_FATAL_FAILURE(wait_for_key_wait());
  keys({"-l", "xecho hi"});
  keys({"Enter"});
  Seen s = seen();
  EXPECT_EQ(s.status, "1\n");
  EXPECT_EQ(s.rest, "echo hi\n") << "the text after the key never reached the shell";
  EXPECT_EQ(s.modes_after, s.modes_before) << "terminal modes";
  EXPECT_EQ(s.err,
            "VMSEL41b: missing.cfg: cannot read the rules file (No such file or directory); press a key to end\n");
}

// The error screen: the message on the bottom row as it stands, and above
// it, on rows otherwise blank, the reason as the shell is told it and that
// one key ends the run; it waits for that key, then the shell gets the line.
TEST_F(AtTheTerminal, ErrorScreenSaysWhyAndWhichKeyEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(start("board.uls board.cfg", "x\r\n", false, false,
                                [](const fs::path& d) { fs::create_directory(d / "TEMP.$$$"); }));
  const std::string reason = fs::canonical(dir_).string() +
                             "/TEMP.$$$: cannot create the scratch file (a file of that name is not a regular file); "
                             "the listing is unchanged";
  // Broken at blanks, the rows end on row 22.
  std::vector<std::string> reason_rows;
  for (std::string_view rest = reason; !rest.empty();) {
    const std::size_t blank = rest.size() <= 80 ? rest.size() : rest.substr(0, 81).rfind(' ');
    reason_rows.emplace_back(rest.substr(0, blank));
    rest.remove_prefix(std::min(rest.size(), blank + 1));
  }
  std::vector<std::string> want(25);
  for (std::size_t r = 0; r < reason_rows.size(); ++r) want[22 - reason_rows.size() + r] = reason_rows[r];
  want[22] = "Press any key to end the run.";
  want[24] = "*** Error: Can't create TEMP-file 'TEMP.$$$'.";
  std::vector<std::string> shown;
  for (int i = 0; i < 500 && shown != want; ++i) {
    shown = tmux_->text();
    shown.resize(25);
    if (shown != want) std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(shown, want);
  EXPECT_EQ(tmux_->tmux("display -p -t t '#{alternate_on} #{cursor_flag} #{cursor_x} #{cursor_y}'"),
            "1 1 " + std::to_string(want[24].size()) + " 24\n")
      << "the cursor after the message";
  EXPECT_FALSE(fs::exists(base_ + ".status")) << "the run did not wait for a key";
  EXPECT_EQ(read_file(base_ + ".err"), "") << "the line waits for the screen to go";
  keys({"x"});
  Seen s = seen();
  EXPECT_EQ(s.status, "1\n");
  EXPECT_EQ(s.err, "VMSEL41b: " + reason + "\n");
  EXPECT_EQ(s.after, "0 1\n") << "the normal screen and a visible cursor again";
  EXPECT_EQ(s.modes_after, s.modes_before) << "terminal modes";
  EXPECT_EQ(s.names, "TEMP.$$$ board.cfg board.uls");
}

}  // namespace
}  // namespace vmsel::testing
