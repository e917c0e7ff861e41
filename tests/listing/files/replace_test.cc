#include "listing/files/replace.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "listing/pass/pass.h"
#include "run/run.h"
#include "screen/list_window.h"
#include "support/fake_device.h"
#include "support/listing_line.h"
#include "support/memory_files.h"
#include "support/pass_test_base.h"
#include "support/temp_dir.h"

namespace vmsel {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFiles;
using testing::make_line;
using testing::names_in;
using testing::read_file;
using testing::write_file;
using testing::dos;

const std::string kLine = make_line({});
const std::string kMarked = "*" + kLine.substr(1);

// A same-size edit of l.uls, its third byte made '~', with its times put
// back, as an editor that keeps them may leave it.
void edit_keeping_mtime() {
  struct stat st;
  ::stat("l.uls", &st);
  int fd = ::open("l.uls", O_WRONLY);
  ASSERT_EQ(::pwrite(fd, "~", 1, 2), 1);
  ::close(fd);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, "l.uls", times, 0);
}

// The pass done, the replacement still to come: what a run has between
// the two, while the summary pauses.
class Replacement : public testing::PassTestBase {
 protected:
  FileOps& files = real_files();

  Outcome pass(RunFiles& rf) { return listing_pass(rf, Rules{}, list, tally); }
};

TEST_F(Replacement, ReplacesTheListingRead) {
  write_file("l.uls", dos(kLine));
  RunFiles rf(files, scratch, "l.uls");
  ASSERT_FALSE(pass(rf).failed());
  EXPECT_EQ(replace_listing(rf).kind, Outcome::kDone);
  EXPECT_EQ(read_file("l.uls"), dos(kMarked));
  EXPECT_EQ(names_in(dir.path()), "l.uls");
}

// Another's write to "TEMP.$$$" in the very moment of one of the run's
// own changes to the copy's status (its mode, its move beside the
// listing), as if the two came together: the change is not taken to
// have made it, and nothing is replaced.
class WriteWithTheChange : public FileOps {
 public:
  explicit WriteWithTheChange(bool at_move) : at_move_(at_move) {}
  int fchmod(int fd, mode_t m) override {
    if (!at_move_) meddle();
    return FileOps::fchmod(fd, m);
  }
  int rename(int ad, const char* a, int bd, const char* b, Rename how) override {
    if (at_move_ && std::string_view(a) == "TEMP.$$$") meddle();
    return FileOps::rename(ad, a, bd, b, how);
  }

 private:
  void meddle() {
    if (done_) return;
    done_ = true;
    std::ofstream("TEMP.$$$", std::ios::binary | std::ios::app) << "JUNK\r\n";
  }
  bool at_move_;
  bool done_ = false;
};

TEST_F(Replacement, AWriteInTheMomentOfTheRunsOwnChangeIsSeen) {
  for (bool at_move : {false, true}) {
    SCOPED_TRACE(at_move ? "the move" : "the mode");
    write_file("l.uls", dos(kLine));
    WriteWithTheChange meddling(at_move);
    {
      RunFiles rf(meddling, scratch, "l.uls");
      ASSERT_FALSE(listing_pass(rf, Rules{}, list, tally).failed());
      EXPECT_EQ(replace_listing(rf).kind, Outcome::kCopyChanged);
    }
    scratch.remove_all(meddling);
    EXPECT_EQ(read_file("l.uls"), dos(kLine));
    EXPECT_EQ(names_in(dir.path()), "l.uls");
  }
}

// Someone else's hand on the listing between the pass and the replacement:
// nothing is replaced, the listing is left as that hand left it.
TEST_F(Replacement, RefusedWhenTheListingChanged) {
  struct Case {
    const char* name;
    bool via_link;  // l.uls is a link to real.uls
    void (*meddle)();
    const char* why;
    const char* left;  // what l.uls holds afterwards
  } cases[] = {
      {"line appended", false,
       [] {
         std::FILE* f = std::fopen("l.uls", "ab");
         std::fputs("appended\r\n", f);
         std::fclose(f);
       },
       "the listing was changed during the run", "appended"},
      {"new listing moved into place", false,
       [] {
         write_file("new.uls", "moved in\r\n");
         fs::rename("new.uls", "l.uls");
       },
       "the listing was replaced during the run", "moved in"},
      {"same-size change, modification time put back", false,
       edit_keeping_mtime,
       "the listing was changed during the run", "~"},
      {"link re-pointed", true,
       [] {
         fs::remove("l.uls");
         fs::create_symlink("victim.txt", "l.uls");
       },
       "the listing's name now leads to another file", nullptr},
  };
  for (const Case& c : cases) {
    write_file("real.uls", dos(kLine));
    write_file("victim.txt", "victim\n");
    fs::remove("l.uls");
    if (c.via_link)
      fs::create_symlink("real.uls", "l.uls");
    else
      write_file("l.uls", dos(kLine));
    RunFiles rf(files, scratch, "l.uls");
    ASSERT_FALSE(pass(rf).failed()) << c.name;
    c.meddle();
    Outcome o = replace_listing(rf);
    EXPECT_EQ(o.kind, Outcome::kListingUnwritable) << c.name;
    EXPECT_EQ(reason_of(o), c.why) << c.name;
    if (c.left != nullptr) {
      EXPECT_NE(read_file("l.uls").find(c.left), std::string::npos) << c.name;
    }
    EXPECT_EQ(read_file("victim.txt"), "victim\n") << c.name;
    EXPECT_EQ(read_file("real.uls"), dos(kLine)) << c.name;
    scratch.remove_all(files);
    EXPECT_FALSE(fs::exists("TEMP.$$$")) << c.name;
  }
}

// Runs on one listing exclude each other, whatever directory each works in:
// the listing itself is locked from its opening on.
TEST_F(Replacement, ListingLockedByAnotherRunIsLeftToIt) {
  write_file("l.uls", dos(kLine));
  int other = ::open("l.uls", O_RDONLY);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  RunFiles rf(files, scratch, "l.uls");
  Outcome o = pass(rf);
  EXPECT_EQ(o.kind, Outcome::kListingInUse);
  EXPECT_EQ(reason_of(o), "another run is using the listing");
  EXPECT_EQ(read_file("l.uls"), dos(kLine));
  EXPECT_EQ(names_in(dir.path()), "l.uls");
  ::close(other);
}

// A run that replaced the listing and ended while this one was opening it
// let go of the old file: this run works on the new listing instead.
class ReplacedBeforeTheLock : public FaultyFiles {
 public:
  bool replaced = false;
  int lock(int fd) override {
    if (!replaced) {
      replaced = true;
      write_file("new", dos(make_line(testing::with([](testing::LineFields& f) { f.to = "NEW"; }))));
      fs::rename("new", "l.uls");
    }
    return FaultyFiles::lock(fd);
  }
};

TEST_F(Replacement, ListingReplacedBeforeTheLockIsOpenedAgain) {
  write_file("l.uls", dos(kLine));
  ReplacedBeforeTheLock ops;
  RunFiles rf(ops, scratch, "l.uls");
  ASSERT_EQ(pass(rf).kind, Outcome::kDone);
  EXPECT_EQ(replace_listing(rf).kind, Outcome::kDone);
  EXPECT_TRUE(ops.replaced);
  EXPECT_EQ(read_file("l.uls"), dos("*" + make_line(testing::with([](testing::LineFields& f) { f.to = "NEW"; })).substr(1)));
  EXPECT_EQ(names_in(dir.path()), "l.uls");
}

// Someone else's hand on the listing after the last look, just before the
// names are exchanged: what came out is not the file read as it was read,
// so the names are exchanged back and the listing is as that hand left it.
class MeddlesAtTheExchange : public FaultyFiles {
 public:
  void (*meddle)() = nullptr;
  int rename(int from_dir, const char* from, int to_dir, const char* to, Rename how) override {
    if (how == Rename::kExchange && meddle != nullptr && std::string_view(to) == "l.uls") {
      void (*m)() = meddle;
      meddle = nullptr;
      m();
    }
    return FaultyFiles::rename(from_dir, from, to_dir, to, how);
  }
};

TEST_F(Replacement, ListingChangedJustBeforeTheExchangeIsPutBack) {
  struct Case {
    const char* name;
    void (*meddle)();
    const char* why;
    std::string left;
  } cases[] = {
      {"new listing moved into place",
       [] {
         write_file("new.uls", "moved in\r\n");
         fs::rename("new.uls", "l.uls");
       },
       "the listing was replaced during the run", "moved in\r\n"},
      {"line appended",
       [] {
         std::FILE* f = std::fopen("l.uls", "ab");
         std::fputs("appended\r\n", f);
         std::fclose(f);
       },
       "the listing was changed during the run", dos(kLine) + "appended\r\n"},
      {"mode changed", [] { ASSERT_EQ(::chmod("l.uls", 0600), 0); }, "the listing was changed during the run",
       dos(kLine)},
  };
  for (bool cross_device : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (cross_device ? ", across file systems" : ", renamed in place"));
      write_file("l.uls", dos(kLine));
      MeddlesAtTheExchange ops;
      ops.cross_device = cross_device;
      ops.meddle = c.meddle;
      RunFiles rf(ops, scratch, "l.uls");
      ASSERT_FALSE(pass(rf).failed());
      Outcome o = replace_listing(rf);
      EXPECT_EQ(ops.meddle, nullptr) << "never exchanged";
      EXPECT_EQ(o.kind, Outcome::kListingUnwritable);
      EXPECT_EQ(reason_of(o), c.why);
      EXPECT_EQ(read_file("l.uls"), c.left);
      EXPECT_TRUE(scratch.remove_all(ops).count == 0);
      EXPECT_EQ(names_in(dir.path()), "l.uls");
    }
  }
}

// A file system that leaves the status-change time as it was at a rename:
// there a same-size change with the modification time put back, just
// before the exchange, shows after it. (Where the exchange stamps both
// files with its own time, nothing after it can tell.)
class KeepsTimesAtARename : public MeddlesAtTheExchange {
 public:
  int rename(int from_dir, const char* from, int to_dir, const char* to, Rename how) override {
    if (how != Rename::kExchange) return FaultyFiles::rename(from_dir, from, to_dir, to, how);
    if (meddle != nullptr) std::exchange(meddle, nullptr)();
    struct stat a, b;
    FileOps::lstat_at(from_dir, from, &a);
    FileOps::lstat_at(to_dir, to, &b);
    kept_[0] = {a.st_ino, a.st_ctim};
    kept_[1] = {b.st_ino, b.st_ctim};
    return FaultyFiles::rename(from_dir, from, to_dir, to, how);
  }
  int fstat(int fd, struct stat* st) override { return as_kept(FaultyFiles::fstat(fd, st), st); }
  int lstat_at(int dir, const char* name, struct stat* st) override {
    return as_kept(FaultyFiles::lstat_at(dir, name, st), st);
  }

 private:
  int as_kept(int r, struct stat* st) {
    for (const auto& [ino, ctime] : kept_)
      if (r == 0 && ino != 0 && st->st_ino == ino) st->st_ctim = ctime;
    return r;
  }
  std::pair<ino_t, struct timespec> kept_[2] = {};
};

TEST_F(Replacement, ChangeBeforeTheExchangeShowsWhereTheRenameKeepsTheTimes) {
  for (bool meddled : {false, true}) {
    SCOPED_TRACE(meddled ? "changed just before the exchange" : "left alone");
    write_file("l.uls", dos(kLine));
    KeepsTimesAtARename ops;
    if (meddled) {
      ops.meddle = edit_keeping_mtime;
    }
    RunFiles rf(ops, scratch, "l.uls");
    ASSERT_FALSE(pass(rf).failed());
    Outcome o = replace_listing(rf);
    if (meddled) {
      EXPECT_EQ(o.kind, Outcome::kListingUnwritable);
      EXPECT_EQ(reason_of(o), "the listing was changed during the run");
      EXPECT_NE(read_file("l.uls").find("~"), std::string::npos);
    } else {
      EXPECT_EQ(o.kind, Outcome::kDone);
      EXPECT_EQ(read_file("l.uls"), dos(kMarked));
    }
    EXPECT_TRUE(scratch.remove_all(ops).count == 0);
    EXPECT_EQ(names_in(dir.path()), "l.uls");
  }
}

// Where the file system cannot exchange names, or the run cannot name an
// unnamed file (no /proc), the listing is replaced all the same and
// nothing else is left.
TEST_F(Replacement, ReplacedWithoutExchangeOrProc) {
  for (bool cross_device : {false, true}) {
    for (bool rename_flags : {true, false}) {
      for (bool no_proc : {false, true}) {
        SCOPED_TRACE(std::string(cross_device ? "across file systems" : "renamed in place") +
                     (rename_flags ? "" : ", no exchange") + (no_proc ? ", no /proc" : ""));
        write_file("l.uls", dos(kLine));
        FaultyFiles ops;
        ops.cross_device = cross_device;
        ops.rename_flags = rename_flags;
        ops.no_proc = no_proc;
        RunFiles rf(ops, scratch, "l.uls");
        ASSERT_FALSE(pass(rf).failed());
        EXPECT_EQ(replace_listing(rf).kind, Outcome::kDone);
        EXPECT_EQ(read_file("l.uls"), dos(kMarked));
        EXPECT_EQ(names_in(dir.path()), "l.uls");
      }
    }
  }
}

// Root's run gives the new listing the old one's owner; where it cannot,
// the listing stays as it was, its user's, and the run says why.
TEST_F(Replacement, OwnerThatCannotBeGivenIsAFailure) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives files an owner";
  for (bool cross_device : {false, true}) {
    SCOPED_TRACE(cross_device ? "across file systems" : "renamed in place");
    write_file("l.uls", dos(kLine));
    ASSERT_EQ(::chown("l.uls", 4321, 4321), 0);
    FaultyFiles ops;
    ops.cross_device = cross_device;
    ops.fail = FaultyFiles::kFchown;
    ops.err = EPERM;
    RunFiles rf(ops, scratch, "l.uls");
    ASSERT_FALSE(pass(rf).failed());
    Outcome o = replace_listing(rf);
    EXPECT_TRUE(ops.fired);
    EXPECT_EQ(o.kind, Outcome::kListingUnwritable);
    EXPECT_EQ(reason_of(o), std::strerror(EPERM));
    EXPECT_EQ(read_file("l.uls"), dos(kLine));
    struct stat st;
    ASSERT_EQ(::stat("l.uls", &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_TRUE(scratch.remove_all(ops).count == 0);
    EXPECT_EQ(names_in(dir.path()), "l.uls");
  }
}

TEST_F(Replacement, TempFileInUseByALiveRunIsLeftAlone) {
  write_file("TEMP.$$$", "another run's copy");
  int other = ::open("TEMP.$$$", O_RDONLY);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  write_file("l.uls", dos(kLine));
  RunFiles rf(files, scratch, "l.uls");
  Outcome o = pass(rf);
  EXPECT_EQ(o.kind, Outcome::kTempRefused);
  EXPECT_EQ(reason_of(o), "another run is using it");
  EXPECT_EQ(read_file("TEMP.$$$"), "another run's copy");
  EXPECT_EQ(read_file("l.uls"), dos(kLine));
  ::close(other);
}

TEST_F(Replacement, TempFileOfARunThatEndedIsReplaced) {
  write_file("TEMP.$$$", "left by a run that was killed");
  write_file("l.uls", dos(kLine));
  RunFiles rf(files, scratch, "l.uls");
  ASSERT_EQ(pass(rf).kind, Outcome::kDone);
  EXPECT_EQ(replace_listing(rf).kind, Outcome::kDone);
  EXPECT_EQ(read_file("l.uls"), dos(kMarked));
  EXPECT_EQ(names_in(dir.path()), "l.uls");
}

TEST_F(Replacement, TempFileSwappedUnderTheRunIsNotRenamed) {
  write_file("l.uls", dos(kLine));
  RunFiles rf(files, scratch, "l.uls");
  ASSERT_FALSE(pass(rf).failed());
  fs::remove("TEMP.$$$");
  write_file("TEMP.$$$", "planted");
  Outcome o = replace_listing(rf);
  EXPECT_EQ(o.kind, Outcome::kListingUnwritable);
  EXPECT_EQ(read_file("l.uls"), dos(kLine));
  scratch.remove_all(files);
  EXPECT_EQ(read_file("TEMP.$$$"), "planted");  // not the run's to remove
}

// Whatever the umask and the listing's mode, the copy is the user's alone
// while it lies in the current directory, where anyone may be able to open
// it; it has the listing's mode once it replaces the listing.
TEST_F(Replacement, CopyIsTheOwnersAloneUntilItReplacesTheListing) {
  const mode_t old_mask = ::umask(0);
  for (bool cross_device : {false, true}) {
    SCOPED_TRACE(cross_device ? "across file systems" : "renamed in place");
    FaultyFiles ops;
    ops.cross_device = cross_device;
    write_file("l.uls", dos(kLine));
    fs::permissions("l.uls", fs::perms(0664));
    RunFiles rf(ops, scratch, "l.uls");
    ASSERT_FALSE(pass(rf).failed());
    EXPECT_EQ(fs::status("TEMP.$$$").permissions(), fs::perms(0600));
    EXPECT_EQ(replace_listing(rf).kind, Outcome::kDone);
    EXPECT_EQ(fs::status("l.uls").permissions(), fs::perms(0664));
    EXPECT_EQ(read_file("l.uls"), dos(kMarked));
    scratch.remove_all(ops);
  }
  ::umask(old_mask);
}

TEST_F(Replacement, CopyAcrossFileSystemsHasAShortNameWhateverTheListingsName) {
  FaultyFiles cross;
  cross.cross_device = true;
  const std::string name(250, 'n');
  write_file(name, dos(kLine));
  RunFiles rf(cross, scratch, name);
  ASSERT_FALSE(listing_pass(rf, Rules{}, list, tally).failed());
  EXPECT_EQ(replace_listing(rf).kind, Outcome::kDone);
  EXPECT_EQ(read_file(name), dos(kMarked));
  EXPECT_EQ(names_in(dir.path()), name);
}

// The listing's directory swapped for a link to another between the last
// check and the exchange: the exchange still goes into the directory the
// file was read from, and the other directory's file is never touched.
class SwapsTheDirectoryAtTheRename : public FaultyFiles {
 public:
  bool swapped = false;
  int rename(int from_dir, const char* from, int to_dir, const char* to, Rename how) override {
    if (!swapped && std::string_view(to) == "l.uls") {
      swapped = true;
      fs::rename("d", "d-moved");
      fs::create_directory_symlink("victim", "d");
    }
    return FaultyFiles::rename(from_dir, from, to_dir, to, how);
  }
};

TEST_F(Replacement, DirectorySwappedAtTheRenameIsNotFollowed) {
  for (bool cross_device : {false, true}) {
    SCOPED_TRACE(cross_device ? "across file systems" : "renamed in place");
    fs::remove_all("d");
    fs::remove_all("d-moved");
    fs::remove_all("victim");
    fs::create_directory("d");
    fs::create_directory("victim");
    write_file("d/l.uls", dos(kLine));
    write_file("victim/l.uls", "victim");
    SwapsTheDirectoryAtTheRename ops;
    ops.cross_device = cross_device;
    RunFiles rf(ops, scratch, "d/l.uls");
    ASSERT_FALSE(pass(rf).failed());
    EXPECT_EQ(replace_listing(rf).kind, Outcome::kDone);
    EXPECT_TRUE(ops.swapped);
    EXPECT_EQ(read_file("victim/l.uls"), "victim");
    EXPECT_EQ(read_file("d-moved/l.uls"), dos(kMarked));
    EXPECT_EQ(names_in("victim"), "l.uls");
    scratch.remove_all(ops);
  }
}

// Copies left beside the listing by runs killed between naming a copy and
// renaming it are removed by the next run that copies there; nothing else
// is touched.
TEST_F(Replacement, CopyAcrossFileSystemsRemovesOnlyCopiesOfRunsThatAreGone) {
  FaultyFiles cross;
  cross.cross_device = true;
  write_file("l.uls", dos(kLine));
  write_file("victim", "victim");
  const std::string live = ".VMSEL41b-" + std::to_string(::getppid()) + "-0";
  write_file(".VMSEL41b-999999999-0", "dead run's copy");
  write_file(".VMSEL41b-999999998-12", "dead run's copy");
  write_file(live, "live run's copy");
  write_file(".VMSEL41b-999999997-0", "locked");
  int holder = ::open(".VMSEL41b-999999997-0", O_RDONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  fs::create_symlink("victim", ".VMSEL41b-999999996-0");
  fs::create_directory(".VMSEL41b-999999995-0");
  fs::create_hard_link("l.uls", ".VMSEL41b-999999994-0");
  write_file(".VMSEL41b-999999991-0", "another user's file");
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown(".VMSEL41b-999999991-0", 12345, 12345), 0);
  }
  for (const char* other : {".VMSEL41b-9x9-0", ".VMSEL41b-999999993-", ".VMSEL41b--1", ".VMSEL41b-0-0",
                            ".VMSEL41b-9999999999-0", "VMSEL41b-999999992-0"})
    write_file(other, "not a copy's name");
  RunFiles rf(cross, scratch, "l.uls");
  ASSERT_FALSE(pass(rf).failed());
  EXPECT_EQ(replace_listing(rf).kind, Outcome::kDone);
  ::close(holder);
  EXPECT_EQ(read_file("l.uls"), dos(kMarked));
  EXPECT_EQ(read_file("victim"), "victim");
  EXPECT_EQ(read_file(".VMSEL41b-999999994-0"), dos(kLine));
  std::set<std::string> kept = {".VMSEL41b--1", ".VMSEL41b-0-0", ".VMSEL41b-999999993-", ".VMSEL41b-999999994-0",
                                 ".VMSEL41b-999999995-0", ".VMSEL41b-999999996-0", ".VMSEL41b-999999997-0",
                                 ".VMSEL41b-9999999999-0", ".VMSEL41b-9x9-0", "VMSEL41b-999999992-0",
                                 "l.uls", "victim", live};
  if (as_root) kept.insert(".VMSEL41b-999999991-0");
  std::string expected;
  for (const std::string& n : kept) expected += (expected.empty() ? "" : " ") + n;
  EXPECT_EQ(names_in(dir.path()), expected);
}

// Every file call a run makes, failed in turn: the first call of a kind,
// then the second, and so on until a run no longer reaches the fault. After
// each: the exit status and message agree, the listing is the old one or
// the new one, whole, and no scratch file is left behind.
class FaultSweep : public ::testing::TestWithParam<bool> {};

TEST_P(FaultSweep, EveryCallFailedInTurn) {
  const bool cross_device = GetParam();
  // Several read blocks, with a line longer than the part of a line held
  // whole between them.
  std::string original, marked;
  auto add = [&](const std::string& line, int times) {
    std::string with_mark = line;
    with_mark[0] = '*';
    for (int i = 0; i < times; ++i) {
      original += dos(line);
      marked += dos(with_mark);
    }
  };
  add(make_line({}), 4000);
  add(make_line({.rem = std::string(70000, 'x')}), 1);
  add(make_line({}), 10000);
  // The scratch file is named with its directory, unless that cannot be
  // found.
  const std::string kTempError = "TEMP.$$$: cannot create the scratch file (";
  const std::string kWriteError = "VMSEL41b: l.uls: cannot replace the listing (";
  const std::string kReadError = "VMSEL41b: l.uls: cannot read the listing (";
  const std::string kRulesError = "VMSEL41b: r.cfg: cannot read the rules file (";
  const std::string kNotFound = "VMSEL41b: l.uls: cannot open the listing (";
  // "TEMP.$$$", or the old listing under the copy's name beside it.
  const std::string kLeft = ": cannot remove the scratch file (";

  std::set<FaultyFiles::Call> reached;
  for (FaultyFiles::Call call : FaultyFiles::kEveryCall) {
    for (int nth = 1;; ++nth) {
      ASSERT_LT(nth, 400) << "no end to calls of kind " << call;
      testing::TempDir dir;
      write_file("l.uls", original);
      write_file("r.cfg", ">PERSONAL 0\r\n");
      testing::FakeDevice dev;
      Console con(dev);
      ScratchFiles scratch;
      FaultyFiles files;
      files.fail = call;
      files.nth = nth;
      files.err = EIO;
      files.cross_device = cross_device;
      const char* args[] = {"VMSEL41b", "l.uls", "r.cfg"};
      int status = vmsel::run(3, args, con, files, scratch);
      const std::string where = "call kind " + std::to_string(call) + ", number " + std::to_string(nth);
      const std::string after = read_file("l.uls");
      if (!files.fired) {
        EXPECT_EQ(status, 0) << where;
        EXPECT_TRUE(after == marked) << where;
        EXPECT_EQ(names_in(dir.path()), "l.uls r.cfg") << where;
        break;
      }
      reached.insert(call);
      auto starts = [&](const std::string& m) {
        const bool named_there = m.rfind("VMSEL41b: ", 0) == 0 ? dev.err.rfind(m, 0) == 0
                                                               : dev.err.rfind("VMSEL41b: ", 0) == 0 && dev.err.find(m) != std::string::npos;
        return named_there && dev.err.back() == '\n';
      };
      if (status == 1) {
        EXPECT_TRUE(starts(kTempError) || starts(kWriteError) || starts(kReadError) || starts(kRulesError))
            << where << ": " << dev.err;
        EXPECT_TRUE(after == original) << where;
        EXPECT_EQ(names_in(dir.path()), "l.uls r.cfg") << where;
      } else {
        ASSERT_EQ(status, 0) << where;
        if (starts(kNotFound)) {
          EXPECT_TRUE(after == original) << where;
        } else {
          EXPECT_TRUE(after == marked) << where;
        }
        if (!starts(kNotFound) && !starts(kLeft)) {
          EXPECT_EQ(dev.err, "") << where << ": a success says nothing";
        }
        if (starts(kLeft)) {
          const std::string names = names_in(dir.path());
          const std::string left = names.substr(0, names.find(' '));
          EXPECT_TRUE(left == "TEMP.$$$" || left.rfind(".VMSEL41b-", 0) == 0) << where << ": " << names;
          EXPECT_EQ(names, left + " l.uls r.cfg") << where;
          EXPECT_NE(dev.err.find("/" + left + kLeft), std::string::npos) << where << ": " << dev.err;
        } else
          EXPECT_EQ(names_in(dir.path()), "l.uls r.cfg") << where << ": " << dev.err;
      }
    }
  }
  // The calls of the replacement: every kind is reached on one path or the
  // other (an owner is given to the copy only by root).
  for (FaultyFiles::Call call : FaultyFiles::kEveryCall) {
    if (call == FaultyFiles::kFchown && ::geteuid() != 0) continue;
    // Only the copy reads "TEMP.$$$" back, removes it and looks beside the listing.
    if (!cross_device && (call == FaultyFiles::kLseek || call == FaultyFiles::kUnlink || call == FaultyFiles::kScanDir))
      continue;
    EXPECT_TRUE(reached.count(call)) << "never reached: call kind " << call;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, FaultSweep, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CopyAcrossFileSystems" : "RenameInPlace"; });

}  // namespace
}  // namespace vmsel
