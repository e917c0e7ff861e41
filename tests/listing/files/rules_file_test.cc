#include "listing/files/rules_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/dos_text.h"
#include "rules/rules.h"
#include "run/messages.h"
#include "support/memory_files.h"
#include "support/temp_dir.h"

namespace vmsel {
namespace {

namespace fs = std::filesystem;
using testing::FaultyFiles;
using testing::names_in;
using testing::read_file;
using testing::write_file;
using Lines = std::vector<std::string>;

// A rule as the reader told of it: its line, its key and its value.
struct Rule {
  int line;
  RuleKey key;
  std::string value;
  bool operator==(const Rule&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rule& r) {
  return os << "line " << r.line << ", key " << static_cast<int>(r.key) << ", '" << r.value << "'";
}

struct RulesSeen : RulesObserver {
  std::vector<Rule> rules;
  void piece(int line_no, std::string_view, const LineEffect& effect) override {
    if (effect.key != RuleKey::kNone) rules.push_back({line_no, effect.key, std::string(effect.value)});
  }
};

std::vector<Rule> rules_read(FileOps& files, int fd) {
  DosReader in(files, fd);
  Rules r;
  RulesSeen seen;
  EXPECT_EQ(read_rules(in, r, &seen).kind, Outcome::kDone);
  return seen.rules;
}

std::vector<Rule> rules_in(const std::string& bytes) {
  testing::StringFiles files(bytes);
  return rules_read(files, 0);
}

std::vector<Rule> rules_in_file(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  std::vector<Rule> rules = rules_read(real_files(), fd);
  ::close(fd);
  return rules;
}

// What the reader takes of the new lines, numbered from `first`.
std::vector<Rule> rules_added(const Lines& lines, int first) {
  std::vector<Rule> rules;
  for (const std::string& line : lines) {
    const KeyRow* key = rule_key_of(line);
    if (key != nullptr) rules.push_back({first, key->key, line.substr(key->spelling.size())});
    ++first;
  }
  return rules;
}

std::vector<Rule> joined(std::vector<Rule> a, const std::vector<Rule>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Lines kOne = {"F>XX0SAT"};
const std::string kBom = "\xEF\xBB\xBF";

struct EndingCase {
  const char* name;
  std::string bytes;
  Lines lines;
  std::string want;
  int next_line;
};

const EndingCase kEndings[] = {
    {"CR LF", "T>AA\r\nT>BB\r\n", kOne, "T>AA\r\nT>BB\r\nF>XX0SAT\r\n", 3},
    {"LF", "T>AA\nT>BB\n", kOne, "T>AA\nT>BB\nF>XX0SAT\n", 3},
    {"CR LF, no final line feed", "T>AA\r\nT>BB", kOne, "T>AA\r\nT>BB\r\nF>XX0SAT\r\n", 3},
    {"LF, no final line feed", "T>AA\nT>BB", kOne, "T>AA\nT>BB\nF>XX0SAT\n", 3},
    {"a carriage return alone at the end", "T>AA\r\nT>BB\r", kOne, "T>AA\r\nT>BB\r\nF>XX0SAT\r\n", 3},
    {"one line, no line end", "T>AA", kOne, "T>AA\r\nF>XX0SAT\r\n", 2},
    {"the first line end decides: LF", "T>AA\nT>BB\r\n", kOne, "T>AA\nT>BB\r\nF>XX0SAT\n", 3},
    {"the first line end decides: CR LF", "T>AA\r\nT>BB\n", kOne, "T>AA\r\nT>BB\nF>XX0SAT\r\n", 3},
    {"an empty first line", "\nT>AA\n", kOne, "\nT>AA\nF>XX0SAT\n", 3},
    {"Ctrl-Z after a line end", "T>AA\r\n\x1a", kOne, "T>AA\r\nF>XX0SAT\r\n\x1a", 2},
    {"Ctrl-Z with bytes after it", "T>AA\r\n\x1aT>OLD\r\n\x1a", kOne, "T>AA\r\nF>XX0SAT\r\n\x1aT>OLD\r\n\x1a", 2},
    {"Ctrl-Z without a line end before it", "T>AA\x1a", kOne, "T>AA\r\nF>XX0SAT\r\n\x1a", 2},
    {"Ctrl-Z without a line end before it, LF", "T>AA\nT>BB\x1a\n", kOne, "T>AA\nT>BB\nF>XX0SAT\n\x1a\n", 3},
    {"a line feed after the Ctrl-Z decides nothing", "T>AA\x1a\n", kOne, "T>AA\r\nF>XX0SAT\r\n\x1a\n", 2},
    {"Ctrl-Z alone", "\x1a", kOne, "F>XX0SAT\r\n\x1a", 1},
    {"byte-order mark", kBom + "T>AA\n", kOne, kBom + "T>AA\nF>XX0SAT\n", 2},
    {"byte-order mark, no line end", kBom + "T>AA", kOne, kBom + "T>AA\r\nF>XX0SAT\r\n", 2},
    {"byte-order mark alone", kBom, kOne, kBom + "F>XX0SAT\r\n", 1},
    {"empty file", "", kOne, "F>XX0SAT\r\n", 1},
    {"several lines", "; mine\r\nT>AA\r\n", {"F>XX0SAT", "+T>ALL", "R>for sale"},
     "; mine\r\nT>AA\r\nF>XX0SAT\r\n+T>ALL\r\nR>for sale\r\n", 3},
    {"no lines: the bytes as they are", "T>AA", {}, "T>AA", 2},
};

TEST(RulesWithLines, EachEnding) {
  for (const EndingCase& c : kEndings) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rules_with_lines(c.bytes, c.lines), c.want);
    EXPECT_EQ(next_rules_line(c.bytes), c.next_line);
  }
}

// The file is read in pieces: told a byte at a time, or in two pieces cut
// anywhere, the ending is the one of the whole.
TEST(RulesWithLines, TheEndingOfPiecesIsTheEndingOfTheWhole) {
  for (const EndingCase& c : kEndings) {
    SCOPED_TRACE(c.name);
    RulesEnding whole;
    whole.feed(c.bytes);
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      RulesEnding two;
      two.feed(std::string_view(c.bytes).substr(0, cut));
      two.feed(std::string_view(c.bytes).substr(cut));
      EXPECT_EQ(two.text_end(), whole.text_end()) << cut;
      EXPECT_EQ(two.line_end(), whole.line_end()) << cut;
      EXPECT_EQ(two.before_lines(), whole.before_lines()) << cut;
      EXPECT_EQ(two.next_line(), whole.next_line()) << cut;
    }
    RulesEnding bytes;
    for (char b : c.bytes) bytes.feed(std::string_view(&b, 1));
    EXPECT_EQ(bytes.text_end(), whole.text_end());
    EXPECT_EQ(bytes.line_end(), whole.line_end());
    EXPECT_EQ(bytes.before_lines(), whole.before_lines());
    EXPECT_EQ(bytes.next_line(), whole.next_line());
  }
}

// The reader takes the result as the old rules, then the new ones on the
// lines next_rules_line numbers.
TEST(RulesWithLines, ReadBackAsTheOldRulesAndTheNew) {
  for (const EndingCase& c : kEndings) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rules_in(rules_with_lines(c.bytes, c.lines)),
              joined(rules_in(c.bytes), rules_added(c.lines, c.next_line)));
  }
}

// The rules file as the run read it: its name and the stat of the
// descriptor it read.
RulesRead read_now(const std::string& name) {
  RulesRead read{name, {}};
  const int fd = ::open(name.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << name;
  EXPECT_EQ(::fstat(fd, &read.read_as), 0);
  ::close(fd);
  return read;
}

struct stat stat_of(const char* path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path, &st), 0) << path;
  return st;
}

bool same_ctime(const struct stat& a, const struct stat& b) {
  return a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Counts every call of the file layer; with kill_at, the process sends
// itself SIGKILL instead of making that call (counted from 1). Without
// /proc, new files are made under their names at once.
class CallCounter : public FileOps {
 public:
  int calls = 0;
  int kill_at = 0;
  bool no_proc = false;
  bool rename_flags = true;

  ssize_t read(int fd, void* b, size_t n) override { return at(), FileOps::read(fd, b, n); }
  ssize_t write(int fd, const void* b, size_t n) override { return at(), FileOps::write(fd, b, n); }
  off_t lseek(int fd, off_t o, int w) override { return at(), FileOps::lseek(fd, o, w); }
  int fsync(int fd) override { return at(), FileOps::fsync(fd); }
  int start_writeback(int fd, off_t o, off_t l) override { return at(), FileOps::start_writeback(fd, o, l); }
  int data_sync(int fd) override { return at(), FileOps::data_sync(fd); }
  int close(int fd) override { return at(), FileOps::close(fd); }
  int fstat(int fd, struct stat* st) override { return at(), FileOps::fstat(fd, st); }
  int stat(const char* p, struct stat* st) override { return at(), FileOps::stat(p, st); }
  int fchmod(int fd, mode_t m) override { return at(), FileOps::fchmod(fd, m); }
  int fchown(int fd, uid_t u, gid_t g) override { return at(), FileOps::fchown(fd, u, g); }
  int lock(int fd) override { return at(), FileOps::lock(fd); }
  int dup(int fd) override { return at(), FileOps::dup(fd); }
  int link_fd(int fd, int dir, const char* n) override { return at(), FileOps::link_fd(fd, dir, n); }
  bool can_link_fd(int fd) override { return at(), !no_proc && FileOps::can_link_fd(fd); }
  int rename(int ad, const char* a, int bd, const char* b, Rename how) override {
    at();
    if (how != Rename::kReplace && !rename_flags) {
      errno = EINVAL;
      return -1;
    }
    return FileOps::rename(ad, a, bd, b, how);
  }
  int open_at(int dir, const char* n, int flags, mode_t mode) override {
    return at(), FileOps::open_at(dir, n, flags, mode);
  }
  int lstat_at(int dir, const char* n, struct stat* st) override { return at(), FileOps::lstat_at(dir, n, st); }
  int unlink_at(int dir, const char* n) override { return at(), FileOps::unlink_at(dir, n); }
  int readlink_at(int dir, const char* n, std::string& out) override { return at(), FileOps::readlink_at(dir, n, out); }
  int access_at(int dir, const char* n, int mode) override { return at(), FileOps::access_at(dir, n, mode); }
  int scan_dir(int dir, const std::function<void(const char*)>& each) override {
    return at(), FileOps::scan_dir(dir, each);
  }
  bool realpath(const char* p, std::string& out) override { return at(), FileOps::realpath(p, out); }

 private:
  void at() {
    if (++calls == kill_at) ::kill(::getpid(), SIGKILL);
  }
};

const std::string kOld = "; my rules\r\nT>ALL\r\n";
const Lines kNew = {"F>XX0SAT", "+T>ALL", "R>for sale"};
const std::string kOldWithNew = rules_with_lines(kOld, kNew);

class RulesFile : public ::testing::Test {
 protected:
  testing::TempDir dir;
  ScratchFiles scratch;
  FileOps& files = real_files();

  std::string short_name() const { return ".VMSEL41b-" + std::to_string(::getpid()) + "-0"; }
};

TEST_F(RulesFile, AddsTheLinesAndKeepsTheOldFileForTheRunsEnd) {
  for (const EndingCase& c : kEndings) {
    if (c.lines.empty()) continue;
    SCOPED_TRACE(c.name);
    write_file("r.cfg", c.bytes);
    ScratchFiles s;
    const Outcome o = add_rules_lines(files, s, read_now("r.cfg"), c.lines);
    ASSERT_EQ(o.kind, Outcome::kDone) << reason_of(o);
    EXPECT_EQ(read_file("r.cfg"), c.want);
    EXPECT_EQ(names_in(dir.path()), short_name() + " r.cfg");
    EXPECT_EQ(read_file(short_name()), c.bytes);
    EXPECT_EQ(rules_in_file("r.cfg"), joined(rules_in(c.bytes), rules_added(c.lines, c.next_line)));
    EXPECT_EQ(static_cast<int>(s.rules_replaced), 1);
    EXPECT_EQ(static_cast<int>(s.listing_replaced), 0);
    EXPECT_EQ(s.remove_all(files).count, 0u);
    EXPECT_EQ(names_in(dir.path()), "r.cfg");
  }
}

// A file larger than the pieces it is read and copied in, with its
// Ctrl-Z and the bytes after it past the first piece.
TEST_F(RulesFile, ALargeFileIsCopiedWholeAroundTheNewLines) {
  std::string big;
  for (int i = 0; big.size() < 200000; ++i) big += "; comment line " + std::to_string(i) + "\r\n";
  big += "T>LAST\x1a" + std::string(100000, 'z');
  write_file("r.cfg", big);
  const Outcome o = add_rules_lines(files, scratch, read_now("r.cfg"), kNew);
  ASSERT_EQ(o.kind, Outcome::kDone) << reason_of(o);
  EXPECT_EQ(read_file("r.cfg"), rules_with_lines(big, kNew));
  EXPECT_EQ(read_file("r.cfg").substr(big.find('\x1a') - 6, 13), "T>LAST\r\nF>XX0");
}

TEST_F(RulesFile, KeepsTheMode) {
  const mode_t old_mask = ::umask(0);
  for (mode_t mode : {0640, 0604, 0666}) {
    SCOPED_TRACE(mode);
    write_file("r.cfg", kOld);
    ASSERT_EQ(::chmod("r.cfg", mode), 0);
    const struct stat before = stat_of("r.cfg");
    EXPECT_EQ(add_rules_lines(files, scratch, read_now("r.cfg"), kNew).kind, Outcome::kDone);
    const struct stat after = stat_of("r.cfg");
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(read_file("r.cfg"), kOldWithNew);
    scratch.remove_all(files);
  }
  ::umask(old_mask);
}

// The file the link leads to is replaced, in its own directory; the link
// stays a link.
TEST_F(RulesFile, ThroughALinkTheFileItLeadsToIsReplaced) {
  fs::create_directory("real");
  write_file("real/rules.cfg", kOld);
  fs::create_symlink("real/rules.cfg", "r.cfg");
  EXPECT_EQ(add_rules_lines(files, scratch, read_now("r.cfg"), kNew).kind, Outcome::kDone);
  EXPECT_TRUE(fs::is_symlink("r.cfg"));
  EXPECT_EQ(fs::read_symlink("r.cfg"), "real/rules.cfg");
  EXPECT_EQ(read_file("real/rules.cfg"), kOldWithNew);
  EXPECT_EQ(names_in(dir.path()), "r.cfg real");
  EXPECT_EQ(names_in("real"), short_name() + " rules.cfg");
  EXPECT_EQ(scratch.remove_all(files).count, 0u);
  EXPECT_EQ(names_in("real"), "rules.cfg");
}

TEST_F(RulesFile, NoLinesTouchNothing) {
  write_file("r.cfg", kOld);
  const RulesRead read = read_now("r.cfg");
  const struct stat before = stat_of("r.cfg");
  CallCounter counted;
  EXPECT_EQ(add_rules_lines(counted, scratch, read, {}).kind, Outcome::kDone);
  EXPECT_EQ(counted.calls, 0);
  const struct stat after = stat_of("r.cfg");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(same_ctime(after, before));
  EXPECT_EQ(read_file("r.cfg"), kOld);
  EXPECT_EQ(static_cast<int>(scratch.rules_replaced), 0);
}

// A same-size edit with its times put back, as an editor that keeps them
// may leave it: only the status-change time shows it.
void edit_keeping_mtime() {
  const struct stat st = stat_of("r.cfg");
  const int fd = ::open("r.cfg", O_WRONLY);
  ASSERT_EQ(::pwrite(fd, "~", 1, 0), 1);
  ::close(fd);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, "r.cfg", times, 0), 0);
}

// Runs `meddle` at the first exchange of names, just after the last looks.
class MeddlesAtTheExchange : public FileOps {
 public:
  void (*meddle)() = nullptr;
  int rename(int from_dir, const char* from, int to_dir, const char* to, Rename how) override {
    if (how == Rename::kExchange && meddle != nullptr) std::exchange(meddle, nullptr)();
    return FileOps::rename(from_dir, from, to_dir, to, how);
  }
};

// Someone else's hand on the rules file since the run read it, before the
// call or in its last moment: nothing is written, the file stays as that
// hand left it, and nothing of the run's is left. (A same-size edit with
// its times put back in the moment before the exchange shows only where
// the exchange leaves the status times as they were; the listing's tests
// try that.)
TEST_F(RulesFile, ChangedSinceItWasReadIsLeftAsItIs) {
  struct Case {
    const char* name;
    void (*meddle)();
    const char* why;
    std::string left;
    bool at_exchange_too = true;
  } cases[] = {
      {"a line appended",
       [] {
         std::FILE* f = std::fopen("r.cfg", "ab");
         std::fputs("T>MORE\r\n", f);
         std::fclose(f);
       },
       "the rules file was changed since it was read", kOld + "T>MORE\r\n"},
      {"the same size, the modification time put back", edit_keeping_mtime,
       "the rules file was changed since it was read", "~" + kOld.substr(1), false},
      {"another file put under its name",
       [] {
         write_file("other.cfg", "T>OTHER\r\n");
         fs::rename("other.cfg", "r.cfg");
       },
       "the rules file was replaced since it was read", "T>OTHER\r\n"},
      {"its mode changed", [] { ASSERT_EQ(::chmod("r.cfg", 0600), 0); },
       "the rules file was changed since it was read", kOld},
  };
  for (bool at_exchange : {false, true}) {
    for (const Case& c : cases) {
      if (at_exchange && !c.at_exchange_too) continue;
      SCOPED_TRACE(std::string(c.name) + (at_exchange ? ", at the exchange" : ", before the call"));
      write_file("r.cfg", kOld);
      ASSERT_EQ(::chmod("r.cfg", 0644), 0);
      const RulesRead read = read_now("r.cfg");
      MeddlesAtTheExchange ops;
      if (at_exchange)
        ops.meddle = c.meddle;
      else
        c.meddle();
      const Outcome o = add_rules_lines(ops, scratch, read, kNew);
      EXPECT_EQ(ops.meddle, nullptr) << "never exchanged";
      EXPECT_EQ(o.kind, Outcome::kRulesChangedSinceRead);
      EXPECT_EQ(reason_of(o), c.why);
      EXPECT_EQ(read_file("r.cfg"), c.left);
      EXPECT_EQ(static_cast<int>(scratch.rules_replaced), 0);
      EXPECT_EQ(scratch.remove_all(files).count, 0u);
      EXPECT_EQ(names_in(dir.path()), "r.cfg");
    }
  }
}

TEST_F(RulesFile, RefusedWithNothingWritten) {
  struct Case {
    const char* name;
    Lines lines;
    mode_t mode;
    const char* why;
  } cases[] = {
      {"a read-only rules file", kNew, 0444, "it is read-only"},
      {"a line with a line feed", {"F>A\nT>B"}, 0644, "a new rule holds a line end, a Ctrl-Z or a NUL byte"},
      {"a line with a carriage return", {"F>A\r"}, 0644, "a new rule holds a line end, a Ctrl-Z or a NUL byte"},
      {"a line with a Ctrl-Z", {"T>ALL", "R>\x1a"}, 0644, "a new rule holds a line end, a Ctrl-Z or a NUL byte"},
      {"a line with a NUL", {std::string("R>a\0b", 5)}, 0644, "a new rule holds a line end, a Ctrl-Z or a NUL byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("r.cfg", kOld);
    ASSERT_EQ(::chmod("r.cfg", c.mode), 0);
    const Outcome o = add_rules_lines(files, scratch, read_now("r.cfg"), c.lines);
    EXPECT_EQ(o.kind, Outcome::kRulesUnwritable);
    EXPECT_EQ(reason_of(o), c.why);
    EXPECT_EQ(read_file("r.cfg"), kOld);
    EXPECT_EQ(scratch.remove_all(files).count, 0u);
    EXPECT_EQ(names_in(dir.path()), "r.cfg");
    ASSERT_EQ(::chmod("r.cfg", 0644), 0);
  }
}

// Two runs never write one rules file at once: the one that finds it
// locked writes nothing.
TEST_F(RulesFile, LockedByAnotherRunIsLeftToIt) {
  write_file("r.cfg", kOld);
  const RulesRead read = read_now("r.cfg");
  const int other = ::open("r.cfg", O_RDONLY);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  const Outcome o = add_rules_lines(files, scratch, read, kNew);
  EXPECT_EQ(o.kind, Outcome::kRulesUnwritable);
  EXPECT_EQ(reason_of(o), "another run is using the rules file");
  EXPECT_EQ(read_file("r.cfg"), kOld);
  EXPECT_EQ(static_cast<int>(scratch.live[ScratchFiles::kNewRules]), 0);
  EXPECT_EQ(names_in(dir.path()), "r.cfg");
  ::close(other);
}

TEST_F(RulesFile, StderrLines) {
  Outcome unwritable = failure(Outcome::kRulesUnwritable, ENOSPC);
  unwritable.name = "R.CFG";
  EXPECT_EQ(stderr_line(unwritable, true),
            "VMSEL41b: R.CFG: cannot add the new rules (No space left on device); neither file was changed\n");
  Outcome changed = failure(Outcome::kRulesChangedSinceRead, 0, "the rules file was changed since it was read");
  changed.name = "R.CFG";
  EXPECT_EQ(stderr_line(changed, true),
            "VMSEL41b: R.CFG: cannot add the new rules (the rules file was changed since it was read); neither file "
            "was changed\n");
}

// Where the file system has no unnamed files the new file is named from
// the first; where it cannot exchange names it is renamed over the rules
// file after the last look.
struct Paths {
  const char* name;
  bool no_proc;
  bool rename_flags;
};
const Paths kPaths[] = {{"unnamed", false, true}, {"named at once", true, true}, {"no exchange", false, false}};

// Every file call add_rules_lines makes, failed in turn: the first call of
// a kind, then the second, and so on until the call no longer reaches the
// fault. After each, the rules file is the old one or the new one, whole,
// and, once the run's end has removed its scratch files, nothing else is
// there.
TEST_F(RulesFile, EveryCallFailedInTurn) {
  for (const Paths& path : kPaths) {
    std::set<FaultyFiles::Call> reached;
    for (FaultyFiles::Call call : FaultyFiles::kEveryCall) {
      for (int nth = 1;; ++nth) {
        ASSERT_LT(nth, 100) << "no end to calls of kind " << call;
        const std::string where =
            std::string(path.name) + ", call kind " + std::to_string(call) + ", number " + std::to_string(nth);
        write_file("r.cfg", kOld);
        const RulesRead read = read_now("r.cfg");
        ScratchFiles s;
        FaultyFiles ops;
        ops.fail = call;
        ops.nth = nth;
        ops.err = EIO;
        ops.no_proc = path.no_proc;
        ops.rename_flags = path.rename_flags;
        const Outcome o = add_rules_lines(ops, s, read, kNew);
        if (ops.fired) reached.insert(call);
        if (o.kind == Outcome::kDone) {
          EXPECT_EQ(read_file("r.cfg"), kOldWithNew) << where;
          EXPECT_EQ(static_cast<int>(s.rules_replaced), 1) << where;
        } else {
          EXPECT_TRUE(o.kind == Outcome::kRulesUnwritable || o.kind == Outcome::kRulesChangedSinceRead)
              << where << ": " << o.kind;
          EXPECT_FALSE(reason_of(o).empty()) << where;
          EXPECT_EQ(read_file("r.cfg"), kOld) << where << ": " << reason_of(o);
          EXPECT_EQ(static_cast<int>(s.rules_replaced), 0) << where;
        }
        EXPECT_EQ(s.remove_all(files).count, 0u) << where;
        EXPECT_EQ(names_in(dir.path()), "r.cfg") << where;
        if (!ops.fired) {
          EXPECT_EQ(o.kind, Outcome::kDone) << where;
          break;
        }
      }
    }
    for (FaultyFiles::Call call : {FaultyFiles::kOpen, FaultyFiles::kRead, FaultyFiles::kWrite, FaultyFiles::kFsync,
                                   FaultyFiles::kFstat, FaultyFiles::kStat, FaultyFiles::kLstat, FaultyFiles::kFchmod,
                                   FaultyFiles::kLock, FaultyFiles::kRename, FaultyFiles::kRealpath,
                                   FaultyFiles::kScanDir, FaultyFiles::kDup})
      EXPECT_TRUE(reached.count(call)) << path.name << ": never reached: call kind " << call;
    if (!path.no_proc) {
      EXPECT_TRUE(reached.count(FaultyFiles::kLinkFd)) << path.name << ": never named an unnamed file";
    }
  }
}

// A run killed at any call of add_rules_lines: the rules file is the old
// one or the new one, whole, and nothing but a file under the dead run's
// short name is left, which the next run that adds rules there removes.
TEST_F(RulesFile, KilledAtAnyCall) {
  for (const Paths& path : kPaths) {
    bool completed = false;
    int left_behind = 0;
    for (int n = 1; !completed; ++n) {
      ASSERT_LT(n, 500) << path.name << ": no end to the calls";
      const std::string where = std::string(path.name) + ", killed at call " + std::to_string(n);
      write_file("r.cfg", kOld);
      const RulesRead read = read_now("r.cfg");
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ScratchFiles s;
        CallCounter killing;
        killing.kill_at = n;
        killing.no_proc = path.no_proc;
        killing.rename_flags = path.rename_flags;
        const Outcome o = add_rules_lines(killing, s, read, kNew);
        ::_exit(o.kind == Outcome::kDone ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      const std::string after = read_file("r.cfg");
      EXPECT_TRUE(after == kOld || after == kOldWithNew) << where << ": " << after;
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << where;
        EXPECT_EQ(after, kOldWithNew) << where;
        completed = true;
      } else {
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << where;
      }
      const std::string dead = ".VMSEL41b-" + std::to_string(child) + "-";
      for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "r.cfg" || name.rfind(dead, 0) == 0) << where << ": " << name << " left";
        left_behind += name != "r.cfg";
      }
      // The next run's own leftover goes at its end, the dead run's before.
      const std::string now = read_file("r.cfg");
      ScratchFiles later;
      ASSERT_EQ(add_rules_lines(files, later, read_now("r.cfg"), {"T>LATER"}).kind, Outcome::kDone) << where;
      EXPECT_EQ(later.remove_all(files).count, 0u) << where;
      EXPECT_EQ(names_in(dir.path()), "r.cfg") << where;
      EXPECT_EQ(read_file("r.cfg"), rules_with_lines(now, {"T>LATER"})) << where;
    }
    EXPECT_GT(left_behind, 0) << path.name << ": no kill left a file for the next run";
  }
}

}  // namespace
}  // namespace vmsel
