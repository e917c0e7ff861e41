// The real binary where its files are not as it left them: a second run in
// the same directory or on the same listing from another, a listing
// changed or a link re-pointed while it pauses, a rules file that is no
// file, a hang-up under nohup, a line of two gigabytes, a file-size limit,
// too few descriptors, no /proc, an append-only directory, and a kill
// while the copy goes to another file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "e2e/process.h"
#include "support/listing_line.h"
#include "support/temp_dir.h"

namespace vmsel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Lines every one of which an empty rules file selects, each naming its
// board so two listings never look alike.
std::string listing_of(const std::string& board, int lines) {
  std::string out;
  for (int i = 0; i < lines; ++i) {
    LineFields f;
    f.rem = board + " message " + std::to_string(i);
    std::string line = make_line(f);
    out += dos(line);
  }
  return out;
}

std::string marked(const std::string& listing) {
  std::string out = listing;
  for (std::size_t i = 0; i < out.size(); i = out.find('\n', i) + 1) {
    out[i] = '*';
    if (out.find('\n', i) == std::string::npos || out.find('\n', i) + 1 == out.size()) break;
  }
  return out;
}

class Attack : public ::testing::Test {
 protected:
  ScratchDir scratch{"vmsel-attack"};
  fs::path root = scratch.path();
  fs::path sub(const std::string& name) { return scratch.sub(name); }
  // A run on listing as L.ULS, with an empty rules file, in a fresh
  // directory `name`.
  Proc run_on(const std::string& name, const std::string& listing) {
    fs::path d = sub(name);
    write_file(d / "L.ULS", listing);
    write_file(d / "R.CFG", ">PERSONAL 0\r\n");
    return make_proc(d.string(), {"L.ULS", "R.CFG"});
  }
  // Waits until the run's TEMP.$$$ holds the whole marked copy: the pause,
  // for a run on a terminal (only a shown screen pauses).
  static bool paused(const fs::path& dir, std::size_t size) {
    for (int i = 0; i < 1000; ++i) {
      std::error_code ec;
      if (fs::file_size(dir / "TEMP.$$$", ec) == size) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
};

// The second run starts before the first has made TEMP.$$$, while it
// writes it, during its pause (the first shows its screen), and while it
// replaces its listing.
TEST_F(Attack, TwoRunsInOneDirectory) {
  const std::chrono::milliseconds second_after[] = {0ms, 30ms, 500ms, 1500ms, 2900ms, 3075ms, 3100ms};
  const std::string a = listing_of("A", 20000), b = listing_of("B", 20000);
  struct Pair {
    Proc first, second;
  };
  std::vector<Pair> pairs;
  for (std::size_t i = 0; i < std::size(second_after); ++i) {
    fs::path d = sub("pair-" + std::to_string(i));
    write_file(d / "A.ULS", a);
    write_file(d / "B.ULS", b);
    write_file(d / "R.CFG", ">PERSONAL 0\r\n");
    pairs.push_back({make_proc(d.string(), {"A.ULS", "R.CFG"}), make_proc(d.string(), {"B.ULS", "R.CFG"})});
    pairs.back().first.on_terminal = true;
  }
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    threads.emplace_back([&, i] {
      start(pairs[i].first);
      std::this_thread::sleep_for(second_after[i]);
      start(pairs[i].second);
      finish(pairs[i].first);
      finish(pairs[i].second);
    });
  }
  for (std::thread& t : threads) t.join();

  int refused = 0;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    SCOPED_TRACE("second run " + std::to_string(second_after[i].count()) + " ms after the first");
    const fs::path d = pairs[i].first.dir;
    for (const auto& [p, name, original] : {std::tuple{&pairs[i].first, "A.ULS", &a}, {&pairs[i].second, "B.ULS", &b}}) {
      const std::string now = read_file(d / name);
      if (p->status == 0) {
        EXPECT_TRUE(now == marked(*original)) << name << " not its own marked copy";
        EXPECT_EQ(p->err, "");
      } else {
        ++refused;
        EXPECT_EQ(p->status, 1) << name;
        EXPECT_EQ(p->err, "VMSEL41b: " + fs::canonical(d).string() +
                              "/TEMP.$$$: cannot create the scratch file (another run is using it); the listing is "
                              "unchanged\n");
        EXPECT_TRUE(now == *original) << name << " changed by a run that failed";
      }
    }
    EXPECT_EQ(names_in(d), "A.ULS B.ULS R.CFG");
  }
  EXPECT_GT(refused, 0) << "the runs never met";
}

// Two runs on one listing, each in a directory of its own with rules of its
// own, started together: either both did their work, one after the other,
// and the listing holds the marks of both, or one was refused and changed
// nothing, and the listing is the other's work.
TEST_F(Attack, TwoRunsOnOneListingFromTwoDirectories) {
  std::string listing, union_marked, e_marked;
  for (int i = 0; i < 300; ++i) {
    LineFields f;
    f.to = std::string(1, "XYZ"[i % 3]);
    f.rem = "message " + std::to_string(i);
    const std::string line = make_line(f);
    listing += dos(line);
    union_marked += dos("*" + line.substr(1));
    e_marked += dos((f.to == "X" ? line.substr(0, 1) : "*") + line.substr(1));
  }
  const std::string t_marked = [&] {
    std::string out;
    for (int i = 0; i < 300; ++i) {
      LineFields f;
      f.to = std::string(1, "XYZ"[i % 3]);
      f.rem = "message " + std::to_string(i);
      const std::string line = make_line(f);
      out += dos((f.to == "Y" ? line.substr(0, 1) : "*") + line.substr(1));
    }
    return out;
  }();
  const std::string kRefused =
      "VMSEL41b: ../L.ULS: cannot mark the listing (another run is using the listing); it is unchanged\n";
  struct Pair {
    fs::path dir;
    Proc e, t;
  };
  std::vector<Pair> pairs;
  for (int i = 0; i < 40; ++i) {
    const fs::path d = sub("pair-" + std::to_string(i));
    write_file(d / "L.ULS", listing);
    write_file(d / "E.CFG", "T>X\r\n");
    write_file(d / "T.CFG", "T>Y\r\n");
    pairs.push_back({d, make_proc(sub("pair-" + std::to_string(i) + "/a").string(), {"../L.ULS", "../E.CFG"}),
                     make_proc(sub("pair-" + std::to_string(i) + "/b").string(), {"../L.ULS", "../T.CFG"})});
  }
  for (Pair& p : pairs) {
    start(p.e);
    start(p.t);
  }
  int both = 0, one_refused = 0;
  for (Pair& p : pairs) {
    finish(p.e);
    finish(p.t);
    SCOPED_TRACE(p.dir.filename().string() + ": statuses " + std::to_string(p.e.status) + " and " +
                 std::to_string(p.t.status));
    const std::string now = read_file(p.dir / "L.ULS");
    if (p.e.status == 0 && p.t.status == 0) {
      ++both;
      EXPECT_TRUE(now == union_marked) << "both succeeded, but the listing lacks the marks of one";
      EXPECT_EQ(p.e.err + p.t.err, "");
    } else if (p.e.status == 0 && p.t.status == 1) {
      ++one_refused;
      EXPECT_TRUE(now == e_marked) << "not the work of the run that succeeded";
      EXPECT_EQ(p.e.err, "");
      EXPECT_EQ(p.t.err, kRefused);
    } else if (p.e.status == 1 && p.t.status == 0) {
      ++one_refused;
      EXPECT_TRUE(now == t_marked) << "not the work of the run that succeeded";
      EXPECT_EQ(p.e.err, kRefused);
      EXPECT_EQ(p.t.err, "");
    } else {
      ADD_FAILURE() << p.e.err << p.t.err;
    }
    EXPECT_EQ(names_in(p.dir), "E.CFG L.ULS T.CFG a b");
    EXPECT_EQ(names_in(p.dir / "a"), "");
    EXPECT_EQ(names_in(p.dir / "b"), "");
  }
  std::cout << "pairs on one listing: " << both << " both did their work, " << one_refused << " one refused\n";
}

TEST_F(Attack, ListingChangedDuringThePauseIsLeftAsItIs) {
  const std::string original = listing_of("L", 100);
  struct Case {
    const char* name;
    void (*meddle)(const fs::path& d);
    const char* why;
  } cases[] = {
      {"line appended",
       [](const fs::path& d) {
         std::FILE* f = std::fopen((d / "L.ULS").c_str(), "ab");
         std::fputs("appended meanwhile\r\n", f);
         std::fclose(f);
       },
       "the listing was changed during the run"},
      {"new listing moved into place",
       [](const fs::path& d) {
         write_file(d / "new", "moved in meanwhile\r\n");
         fs::rename(d / "new", d / "real.uls");
       },
       "the listing was replaced during the run"},
      {"link re-pointed",
       [](const fs::path& d) {
         fs::remove(d / "L.ULS");
         fs::create_symlink("victim.txt", d / "L.ULS");
       },
       "the listing's name now leads to another file"},
      // Size and modification time as they were: only the status-change
      // time, which no user can set back, shows it.
      {"same-size change, modification time put back",
       [](const fs::path& d) {
         struct stat st;
         if (::stat((d / "real.uls").c_str(), &st) != 0) return;
         const int fd = ::open((d / "real.uls").c_str(), O_WRONLY);
         const bool wrote = ::pwrite(fd, "~", 1, 2) == 1;
         ::close(fd);
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         if (wrote) ::utimensat(AT_FDCWD, (d / "real.uls").c_str(), times, 0);
       },
       "the listing was changed during the run"},
  };
  std::vector<Proc> procs;
  std::vector<std::thread> threads;
  for (const Case& c : cases) {
    fs::path d = sub(c.name);
    write_file(d / "real.uls", original);
    write_file(d / "victim.txt", "victim\n");
    fs::create_symlink("real.uls", d / "L.ULS");
    write_file(d / "R.CFG", ">PERSONAL 0\r\n");
    procs.push_back(make_proc(d.string(), {"L.ULS", "R.CFG"}));
    procs.back().on_terminal = true;
  }
  for (std::size_t i = 0; i < procs.size(); ++i) {
    threads.emplace_back([&, i] {
      start(procs[i]);
      if (paused(procs[i].dir, original.size())) cases[i].meddle(procs[i].dir);
      finish(procs[i]);
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < procs.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const fs::path d = procs[i].dir;
    EXPECT_EQ(procs[i].status, 1);
    EXPECT_EQ(procs[i].err,
              std::string("VMSEL41b: L.ULS: cannot replace the listing (") + cases[i].why + "); nothing was replaced\n");
    EXPECT_EQ(read_file(d / "victim.txt"), "victim\n");
    EXPECT_FALSE(fs::exists(d / "TEMP.$$$"));
  }
  EXPECT_EQ(read_file(fs::path(procs[0].dir) / "real.uls"), original + "appended meanwhile\r\n");
  EXPECT_EQ(read_file(fs::path(procs[1].dir) / "real.uls"), "moved in meanwhile\r\n");
  EXPECT_EQ(read_file(fs::path(procs[2].dir) / "real.uls"), original);
  std::string changed = original;
  changed[2] = '~';
  EXPECT_EQ(read_file(fs::path(procs[3].dir) / "real.uls"), changed);
}

TEST_F(Attack, RulesFileThatIsNoFileEndsAtOnce) {
  struct Case {
    const char* name;
    std::string rules;  // made in the directory, or an absolute path
    const char* shown;
    const char* why;
  } cases[] = {
      {"directory", "RULES", "RULES", "Is a directory"},
      {"fifo", "fifo", "FIFO", "not a regular file"},
      {"endless device", "/dev/zero", "/DEV/ZERO", "not a regular file"},
  };
  std::vector<Proc> procs;
  for (const Case& c : cases) {
    fs::path d = sub(c.name);
    write_file(d / "L.ULS", listing_of("L", 3));
    if (std::string(c.name) == "directory") {
      fs::create_directory(d / c.rules);
    } else if (std::string(c.name) == "fifo") {
      ASSERT_EQ(mkfifo((d / c.rules).c_str(), 0600), 0);
    }
    procs.push_back(make_proc(d.string(), {"L.ULS", c.rules}));
  }
  for (Proc& p : procs) start(p);
  for (std::size_t i = 0; i < procs.size(); ++i) {
    finish(procs[i], 10);
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(procs[i].status, 1);
    EXPECT_LT(procs[i].seconds, 2.0) << "a hang";
    EXPECT_EQ(procs[i].out, std::string("\r\n*** Error: Config File '") + cases[i].shown + "' not found.\r\n");
    EXPECT_EQ(procs[i].err, "VMSEL41b: " + cases[i].rules + ": cannot read the rules file (" + cases[i].why + ")\n");
    EXPECT_EQ(read_file(fs::path(procs[i].dir) / "L.ULS"), listing_of("L", 3));
  }
}

// A hang-up ignored, as nohup leaves it (nohup itself would take standard
// output off the terminal, and with it the pause the hang-up comes in).
TEST_F(Attack, IgnoredHangUpKeepsTheRun) {
  const std::string original = listing_of("N", 100);
  Proc p = run_on("nohup", original);
  const fs::path d = p.dir;
  p.prefix = {"sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""};
  p.on_terminal = true;
  start(p);
  ASSERT_TRUE(paused(d, original.size()));
  kill(p.pid, SIGHUP);
  finish(p);
  EXPECT_EQ(p.status, 0);
  EXPECT_TRUE(read_file(d / "L.ULS") == marked(original));
  EXPECT_EQ(names_in(d), "L.ULS R.CFG");
}

// One line of two gigabytes of NULs, on a sparse file: the run reads it
// through in a few megabytes, and refuses it as no listing.
TEST_F(Attack, OneLineOfTwoGigabytesInLittleMemory) {
#ifdef VMSEL_SANITIZED
  GTEST_SKIP() << "memory is not measured under the sanitizers";
#endif
  fs::path d = sub("long");
  const off_t size = off_t{2} << 30;
  int fd = ::open((d / "L.ULS").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(ftruncate(fd, size), 0);
  ::close(fd);
  write_file(d / "R.CFG", "R>needle\r\n");
  if (fs::space(d).available < static_cast<std::uintmax_t>(size) + (std::uintmax_t{1} << 30))
    GTEST_SKIP() << "no room for the copy";
  Proc p = make_proc(d.string(), {"L.ULS", "R.CFG"});
  start(p);
  finish(p, 240);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.err, "VMSEL41b: L.ULS: does not look like a listing (it holds NUL bytes); nothing was changed\n");
  EXPECT_LT(p.max_rss_kb, 8 * 1024) << "peak memory";
  std::cout << "peak memory on a 2 GB line: " << p.max_rss_kb << " KB\n";
  EXPECT_EQ(fs::file_size(d / "L.ULS"), static_cast<std::uintmax_t>(size));
  // Every byte as it was, read back in pieces.
  fd = ::open((d / "L.ULS").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<char> piece(1 << 20);
  off_t read_back = 0, first_changed = -1;
  for (ssize_t n; (n = ::read(fd, piece.data(), piece.size())) > 0 && first_changed < 0; read_back += n)
    for (ssize_t i = 0; i < n; ++i)
      if (piece[static_cast<std::size_t>(i)] != '\0') {
        first_changed = read_back + i;
        break;
      }
  ::close(fd);
  EXPECT_EQ(first_changed, -1) << "a byte changed";
  EXPECT_EQ(read_back, size);
  EXPECT_EQ(names_in(d), "L.ULS R.CFG");
}

// Limits the shell sets on the run are errors with their reason, and leave
// the listing and its directory as they were: a file-size limit below the
// listing's size makes the write fail as on a full disk, instead of a
// signal ending the run with TEMP.$$$ in place; too few descriptors to open
// the listing is no missing listing.
TEST_F(Attack, ResourceLimitsAreErrors) {
  struct Case {
    const char* name;
    int lines;
    const char* shell;
    const char* err;
    bool needs_spare_descriptors;  // the sanitizers open some of their own
  } cases[] = {
      {"limit", 2000, "ulimit -f 16 && exec \"$0\" \"$@\"",
       "VMSEL41b: L.ULS: cannot replace the listing (File too large); it is unchanged\n", false},
      // Standard input, output and error, and one for the loader and then
      // the rules file, which is closed again before the listing's
      // directory and the listing are opened; any other descriptor the
      // test holds is closed.
      {"descriptors", 10, "for fd in 3 4 5 6 7 8 9; do eval \"exec $fd>&-\"; done; ulimit -n 4 && exec \"$0\" \"$@\"",
       "VMSEL41b: L.ULS: cannot read the listing (Too many open files); it is unchanged\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef VMSEL_SANITIZED
    if (c.needs_spare_descriptors) continue;
#endif
    const std::string listing = listing_of("L", c.lines);
    Proc p = run_on(c.name, listing);
    const fs::path d = p.dir;
    p.prefix = {"sh", "-c", c.shell};
    start(p);
    finish(p);
    EXPECT_EQ(p.status, 1) << p.err;
    EXPECT_EQ(p.err, c.err);
    EXPECT_EQ(read_file(d / "L.ULS"), listing);
    EXPECT_EQ(names_in(d), "L.ULS R.CFG");
  }
}

// Every limit on descriptors, from the standard three alone up: the run
// either replaces the listing or says why not and leaves it as it was, and
// leaves no file of its own behind, hidden ones included, in the current
// directory or beside a listing on another file system. Below the first
// limit the loader cannot open the libraries and the program never starts.
TEST_F(Attack, EveryDescriptorLimitLeavesNothingBehind) {
#ifdef VMSEL_SANITIZED
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  const std::string listing = listing_of("D", 2000);
  std::error_code ec;
  const fs::path shm = fs::path("/dev/shm") / (root.filename().string() + "-limits");
  struct stat a, b;
  const bool other_fs = fs::create_directories(shm, ec) && ::stat(shm.c_str(), &a) == 0 &&
                        ::stat(root.c_str(), &b) == 0 && a.st_dev != b.st_dev;
  struct Place {
    const char* name;
    fs::path listing_dir;  // empty: the current directory
  };
  std::vector<Place> places = {{"in the current directory", {}}};
  if (other_fs) places.push_back({"on another file system", shm});
  for (const Place& place : places) {
    bool replaced = false;
    for (int limit = 3; limit <= 24; ++limit) {
      SCOPED_TRACE(std::string(place.name) + ", ulimit -n " + std::to_string(limit));
      const fs::path d = sub("limit-" + std::to_string(limit) + (place.listing_dir.empty() ? "" : "-other"));
      const fs::path listing_dir = place.listing_dir.empty() ? d : place.listing_dir;
      write_file(listing_dir / "L.ULS", listing);
      write_file(d / "R.CFG", ">PERSONAL 0\r\n");
      const std::string listing_arg = place.listing_dir.empty() ? "L.ULS" : (listing_dir / "L.ULS").string();
      Proc p = make_proc(d.string(), {listing_arg, "R.CFG"});
      // Any descriptor the test holds is closed first.
      p.prefix = {"sh", "-c",
                  "for fd in 3 4 5 6 7 8 9; do eval \"exec $fd>&-\"; done; ulimit -n " + std::to_string(limit) +
                      " && exec \"$0\" \"$@\""};
      start(p);
      finish(p);
      const std::string now = read_file(listing_dir / "L.ULS");
      if (p.status == 127 && !replaced) {
        EXPECT_NE(p.err.find("error while loading shared libraries"), std::string::npos) << p.err;
        EXPECT_TRUE(now == listing);
      } else if (p.status == 0) {
        replaced = true;
        EXPECT_EQ(p.err, "");
        EXPECT_TRUE(now == marked(listing));
      } else {
        EXPECT_EQ(p.status, 1);
        EXPECT_FALSE(replaced) << "a limit above one that was enough failed: " << p.err;
        EXPECT_EQ(p.err.rfind("VMSEL41b: ", 0), 0u) << p.err;
        EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
        EXPECT_EQ(p.err.back(), '\n');
        EXPECT_TRUE(now == listing) << "the listing changed by a run that failed";
      }
      if (place.listing_dir.empty()) {
        EXPECT_EQ(names_in(d), "L.ULS R.CFG");
      } else {
        EXPECT_EQ(names_in(d), "R.CFG");
        EXPECT_EQ(names_in(listing_dir), "L.ULS");
      }
    }
    EXPECT_TRUE(replaced) << place.name << ": no limit up to 24 was enough";
  }
  fs::remove_all(shm, ec);
}

// Without /proc an unnamed file cannot be named: the copies are made under
// their names instead, and a listing on another file system than the
// current directory is replaced all the same.
TEST_F(Attack, ListingOnAnotherFileSystemWithoutProc) {
#ifdef VMSEL_SANITIZED
  GTEST_SKIP() << "the sanitizers need /proc";
#endif
  std::error_code ec;
  const fs::path shm = fs::path("/dev/shm") / root.filename();
  fs::create_directories(shm, ec);
  struct stat a, b;
  if (ec || ::stat(shm.c_str(), &a) != 0 || ::stat(root.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    fs::remove_all(shm, ec);
    GTEST_SKIP() << "no second file system";
  }
  const std::string listing = listing_of("P", 1000);
  write_file(shm / "L.ULS", listing);
  fs::path d = sub("no-proc");
  write_file(d / "R.CFG", ">PERSONAL 0\r\n");
  Proc p = make_proc(d.string(), {(shm / "L.ULS").string(), "R.CFG"});
  // A private mount namespace (and, where the test is no root, a user
  // namespace of its own) with an empty tmpfs over /proc.
  p.prefix = {"unshare", ::geteuid() == 0 ? "-m" : "-rm", "--propagation", "private", "sh", "-c",
              "mount -t tmpfs vmsel-no-proc /proc 2>/dev/null || exit 99; [ ! -e /proc/self ] || exit 99; "
              "exec \"$0\" \"$@\""};
  start(p);
  finish(p);
  const std::string now = read_file(shm / "L.ULS"), names = names_in(shm);
  fs::remove_all(shm, ec);
  if (p.status == 99) GTEST_SKIP() << "no private mount namespace with /proc hidden here: " << p.err;
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  EXPECT_TRUE(now == marked(listing));
  EXPECT_EQ(names, "L.ULS");
  EXPECT_EQ(names_in(d), "R.CFG");
}

// An append-only directory takes new names but gives none up: the copy
// cannot replace the listing, "TEMP.$$$" cannot be removed, and the run
// says both.
TEST_F(Attack, AppendOnlyDirectoryKeepsTheTempFileAndSaysSo) {
  const std::string listing = listing_of("A", 10);
  Proc p = run_on("append-only", listing);
  const fs::path d = p.dir;
  if (run_command({"chattr", "+a", d.string()}) != 0) GTEST_SKIP() << "chattr +a is not allowed here";
  struct Undo {
    fs::path d;
    ~Undo() { run_command({"chattr", "-a", d.string()}); }
  } undo{d};
  start(p);
  finish(p);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.err, "VMSEL41b: L.ULS: cannot replace the listing (Operation not permitted); it is unchanged\n"
                   "VMSEL41b: " + fs::canonical(d).string() +
                       "/TEMP.$$$: cannot remove the scratch file (Operation not permitted)\n");
  EXPECT_EQ(read_file(d / "L.ULS"), listing);
  EXPECT_EQ(names_in(d), "L.ULS R.CFG TEMP.$$$");
}

// A current directory deeper than any path can name (4,500 bytes and more)
// is no reason to take the listing for missing: the run works from the
// directories it holds, and marks and replaces the listing as anywhere.
TEST_F(Attack, ListingInADirectoryDeeperThanAPathCanName) {
  const fs::path top = sub("deep");
  const std::string step(100, 'd');
  constexpr int kSteps = 46;
  int dir = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  for (int i = 0; i < kSteps; ++i) {
    ASSERT_EQ(::mkdirat(dir, step.c_str(), 0755), 0);
    const int next = ::openat(dir, step.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    ASSERT_GE(next, 0);
    dir = next;
  }
  const std::string listing = listing_of("D", 50);
  for (const auto& [name, text] : {std::pair<const char*, std::string>{"L.ULS", listing}, {"R.CFG", ">PERSONAL 0\r\n"}}) {
    const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
  Proc p = make_proc(top.string(), {"L.ULS", "R.CFG"});
  // The shell goes down one step at a time, then runs the program there and
  // shows what is left beside the listing.
  p.prefix = {"sh", "-c",
              "i=0; while [ $i -lt " + std::to_string(kSteps) + " ]; do cd -P " + step +
                  " || exit 99; i=$((i+1)); done; \"$0\" \"$@\"; s=$?; ls -A >&2; exit $s"};
  start(p);
  finish(p);
  std::string now(listing.size() + 1, '\0');
  const int fd = ::openat(dir, "L.ULS", O_RDONLY | O_CLOEXEC);
  now.resize(fd >= 0 ? static_cast<std::size_t>(::read(fd, now.data(), now.size())) : 0);
  if (fd >= 0) ::close(fd);
  ::close(dir);
  run_command({"rm", "-rf", (top / step).string()});
  ASSERT_NE(p.status, 99) << p.err;
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "L.ULS\nR.CFG\n");
  EXPECT_TRUE(now == marked(listing));
}

// A listing named by a path to its open descriptor, its own name gone: the
// file opens, so it is there, but no directory holds it to be replaced in.
// That is an error, not a listing not found.
TEST_F(Attack, OpenListingWhoseNameWasRemovedIsAnError) {
  Proc p = run_on("unnamed", listing_of("U", 10));
  p.args = {"/proc/self/fd/3", "R.CFG"};
  p.prefix = {"sh", "-c", "exec 3<L.ULS && rm L.ULS && exec \"$0\" \"$@\""};
  start(p);
  finish(p);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.err, "VMSEL41b: /proc/self/fd/3: cannot read the listing (no directory holds the file it names); it is "
                   "unchanged\n");
  EXPECT_EQ(names_in(p.dir), "R.CFG");
}

// In a shared directory (sticky, as /tmp) a "TEMP.$$$" of another user's
// is that user's work: even root's run leaves it as it is and says whose.
TEST_F(Attack, AnotherUsersTempFileInASharedDirectoryIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file another owner";
  const std::string listing = listing_of("S", 10);
  Proc p = run_on("shared", listing);
  const fs::path d = p.dir;
  ASSERT_EQ(::chmod(d.c_str(), 01777), 0);
  write_file(d / "TEMP.$$$", "another user's work");
  const uid_t other = 54321;
  ASSERT_EQ(::chown((d / "TEMP.$$$").c_str(), other, other), 0);
  start(p);
  finish(p);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.err, "VMSEL41b: " + fs::canonical(d).string() +
                       "/TEMP.$$$: cannot create the scratch file (it belongs to another user, uid 54321); the "
                       "listing is unchanged\n");
  EXPECT_EQ(read_file(d / "TEMP.$$$"), "another user's work");
  struct stat st;
  ASSERT_EQ(::stat((d / "TEMP.$$$").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, other);
  EXPECT_EQ(read_file(d / "L.ULS"), listing);
  EXPECT_EQ(names_in(d), "L.ULS R.CFG TEMP.$$$");
}

// The unnamed copy a run is writing in dir, as its open descriptors show
// it: its size, or -1 while it has none there.
off_t unnamed_copy_size(pid_t pid, const fs::path& dir) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fds, ec)) {
    const std::string target = fs::read_symlink(e.path(), ec).string();
    if (ec || target.rfind(dir.string() + "/", 0) != 0 || !target.ends_with(" (deleted)")) continue;
    struct stat st;
    if (::stat(e.path().c_str(), &st) == 0) return st.st_size;
  }
  return -1;
}

// The run works in one file system and the listing lies in another, so the
// marked copy is written beside the listing after the pause, unnamed until
// it is whole. Killed part way through that copy, as soon as the copy has a
// name, or a while after the pause, the run leaves the old listing or the
// new one. A kill between naming the copy and putting it in the listing's
// place, or between that and removing the old listing under the copy's
// name, cannot be answered by the run itself: such a file is whole, and the
// next run on a listing in that directory removes it.
TEST_F(Attack, KilledDuringTheCopyAcrossFileSystemsLeavesNothingAfterTheNextRun) {
  std::error_code ec;
  fs::path shm = fs::path("/dev/shm") / root.filename();
  fs::create_directories(shm, ec);
  struct stat a, b;
  if (ec || ::stat(shm.c_str(), &a) != 0 || ::stat(root.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    fs::remove_all(shm, ec);
    GTEST_SKIP() << "no second file system";
  }
  const std::string original = listing_of("X", 400000);  // about 30 MB, so the copy takes a while
  const std::string new_listing = marked(original);
  // A share of the copy written (0: when a name shows beside the listing),
  // or failing that the time from the pause.
  const double at_share[] = {0.1, 0.3, 0.6, 0, 0};
  const std::chrono::milliseconds at_time[] = {4000ms, 4000ms, 4000ms, 4000ms, 3200ms};
  const std::size_t runs = std::size(at_share);
  auto listing_dir = [&](std::size_t i) { return shm / std::to_string(i); };
  auto run_in = [&](std::size_t i, const std::string& work) {
    fs::path d = sub(work + "-" + std::to_string(i));
    write_file(d / "R.CFG", ">PERSONAL 0\r\n");
    return make_proc(d.string(), {(listing_dir(i) / "L.ULS").string(), "R.CFG"});
  };
  std::vector<Proc> killed, next;
  for (std::size_t i = 0; i < runs; ++i) {
    fs::create_directories(listing_dir(i));
    write_file(listing_dir(i) / "L.ULS", original);
    killed.push_back(run_in(i, "killed"));
    killed.back().on_terminal = true;  // for the pause the times are counted from
    next.push_back(run_in(i, "next"));
  }
  std::vector<std::string> after_kill(runs);
  std::vector<char> in_copy(runs, 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < runs; ++i) {
    threads.emplace_back([&, i] {
      start(killed[i]);
      if (paused(killed[i].dir, original.size())) {
        const auto until = std::chrono::steady_clock::now() + at_time[i];
        const off_t share = static_cast<off_t>(at_share[i] * static_cast<double>(original.size()));
        while (std::chrono::steady_clock::now() < until) {
          if (at_share[i] > 0) {
            const off_t size = unnamed_copy_size(killed[i].pid, listing_dir(i));
            if (size >= share && size < static_cast<off_t>(original.size())) {
              in_copy[i] = 1;
              break;
            }
          } else if (names_in(listing_dir(i)) != "L.ULS") {
            break;
          }
          std::this_thread::sleep_for(100us);
        }
        kill(killed[i].pid, SIGKILL);
      }
      finish(killed[i]);
      after_kill[i] = names_in(listing_dir(i));
      const std::string now = read_file(listing_dir(i) / "L.ULS");
      EXPECT_TRUE(now == original || now == new_listing) << "run " << i;
      if (in_copy[i] != 0) {
        EXPECT_TRUE(now == original) << "run " << i << ": killed before its copy was whole";
      }
      for (const auto& e : fs::directory_iterator(listing_dir(i))) {
        if (e.path().filename() == "L.ULS") continue;
        EXPECT_EQ(e.path().filename().string().rfind(".VMSEL41b-", 0), 0u) << e.path();
        const std::string left = read_file(e.path());
        EXPECT_TRUE(left == new_listing || left == original) << e.path() << " is not a whole copy";
      }
      start(next[i]);
      finish(next[i]);
    });
  }
  for (std::thread& t : threads) t.join();
  int left = 0, during = 0;
  for (std::size_t i = 0; i < runs; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    if (after_kill[i] != "L.ULS") ++left;
    during += in_copy[i];
    EXPECT_EQ(next[i].status, 0) << next[i].err;
    EXPECT_EQ(names_in(listing_dir(i)), "L.ULS");
    EXPECT_EQ(read_file(listing_dir(i) / "L.ULS"), new_listing);
  }
  std::cout << "kills part way through the copy: " << during << " of 3; named copies left for the next run: "
            << left << " of " << runs << "\n";
  EXPECT_GT(during, 0) << "no kill came while the copy was being written";
  fs::remove_all(shm, ec);
}

}  // namespace
}  // namespace vmsel::testing
