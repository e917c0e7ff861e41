// The copy as a user's run writes it: blocks of the listing handed whole
// to the writer's own thread, through a file layer whose writes from that
// thread stall until the reader reads on (or a few milliseconds pass), so
// that a reader refilling a block still being written from, or a sink
// still holding a line of a block handed over, is caught, both as it
// happens and in the bytes written and shown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/dos_text.h"
#include "listing/decide/classify.h"
#include "listing/pass/pass.h"
#include "listing/files/replace.h"
#include "run/run.h"
#include "screen/list_window.h"
#include "support/fake_device.h"
#include "support/listing_line.h"
#include "support/memory_files.h"
#include "support/temp_dir.h"

namespace vmsel {
namespace {

using testing::make_line;
using testing::rules_from;

class StallingWrites : public testing::FaultyFiles {
 public:
  ssize_t write(int fd, const void* b, size_t n) override {
    if (std::this_thread::get_id() == main_) return FaultyFiles::write(fd, b, n);
    std::unique_lock<std::mutex> lock(mutex_);
    writing_ = {static_cast<const char*>(b), n};
    for (std::string_view line : held_)
      if (overlap(line, writing_)) wrote_held_ = true;
    ++stalled_;
    const unsigned seen = reads_;
    changed_.wait_for(lock, std::chrono::milliseconds(5), [&] { return reads_ != seen; });
    lock.unlock();
    const ssize_t r = FaultyFiles::write(fd, b, n);
    lock.lock();
    writing_ = {};
    return r;
  }
  ssize_t read(int fd, void* b, size_t n) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const char* at = static_cast<const char*>(b);
      if (overlap(writing_, {at, n})) read_into_write_ = true;
      ++reads_;
    }
    changed_.notify_all();
    return FaultyFiles::read(fd, b, n);
  }
  int data_sync(int fd) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++synced_;
    }
    return FaultyFiles::data_sync(fd);
  }
  unsigned synced() {
    std::lock_guard<std::mutex> lock(mutex_);
    return synced_;
  }
  bool read_into_write() {
    std::lock_guard<std::mutex> lock(mutex_);
    return read_into_write_;
  }
  // A line a sink still holds where the reader gave it, until told it moves.
  void hold(std::string_view line) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.push_back(line);
  }
  void let_go() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.clear();
  }
  // The thread wrote from where a line still held lies: its block had
  // been handed over before the sink was told.
  bool wrote_held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return wrote_held_;
  }
  unsigned stalled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stalled_;
  }

 private:
  static bool overlap(std::string_view a, std::string_view b) {
    return !a.empty() && !b.empty() && a.data() < b.data() + b.size() && b.data() < a.data() + a.size();
  }

  const std::thread::id main_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string_view writing_;
  std::vector<std::string_view> held_;
  unsigned reads_ = 0, stalled_ = 0, synced_ = 0;
  bool read_into_write_ = false, wrote_held_ = false;
};

// Beside the list window, a sink that keeps every plain line where the
// reader gave it until told the lines move.
class HoldingSink : public LineSink {
 public:
  explicit HoldingSink(StallingWrites& files) : files_(files) {}
  bool on_line(LineView& line, const Verdict&, std::uint32_t) override {
    if (line.plain) files_.hold(line.text.substr(0, line.text.size() - 1));
    return true;
  }
  void lines_moving() override { files_.let_go(); }

 private:
  StallingWrites& files_;
};

// Writes what it is given into a string, from one thread.
class OneThreadSink : public FileOps {
 public:
  std::string data;
  ssize_t write(int, const void* b, size_t n) override {
    EXPECT_EQ(std::this_thread::get_id(), made_on_);  // the simple path has no thread
    data.append(static_cast<const char*>(b), n);
    return static_cast<ssize_t>(n);
  }
  int data_sync(int) override {
    EXPECT_EQ(std::this_thread::get_id(), made_on_);
    return 0;
  }
  bool any_thread() const override { return false; }

 private:
  const std::thread::id made_on_ = std::this_thread::get_id();
};

// The listing as the simple path copies it: each whole line read into a
// string, decided, marked and written in turn, with no thread.
std::string line_by_line(const std::string& listing, const Rules& rules) {
  testing::StringFiles in(listing);
  DosReader reader(in, 0);
  OneThreadSink out;
  DosWriter writer(out, 1);
  Classifier classifier(rules);
  for (std::string line; reader.read_piece(line, 0);) {
    if (classifier.verdict(line).category == kSelected) line[0] = '*';
    writer.write_line(line);
  }
  EXPECT_TRUE(writer.flush());
  return out.data;
}

// The list window as the simple path fills it: each whole line as a
// string of its own, never where a reader has it.
TextScreen window_line_by_line(const std::string& listing, const Rules& rules) {
  testing::StringFiles in(listing);
  DosReader reader(in, 0);
  Classifier classifier(rules);
  testing::FakeDevice dev;
  Console con(dev);
  ListWindow list(con);
  list.begin();
  std::uint64_t number = 0;
  for (std::string line; reader.read_piece(line, 0);) {
    const Verdict v = classifier.verdict(line);
    if (v.category == kSelected) line[0] = '*';
    LineView view{++number, line};
    list.on_line(view, v, 0);
  }
  list.end();
  return con.screen;
}

// "" when the two show the same, else the first cell where they part.
std::string screen_difference(const TextScreen& got, const TextScreen& want) {
  for (int row = 1; row <= TextScreen::kHeight; ++row)
    for (int col = 1; col <= TextScreen::kWidth; ++col)
      if (!(got.at(col, row) == want.at(col, row)))
        return "row " + std::to_string(row) + ", column " + std::to_string(col) + ": '" +
               std::string(1, got.at(col, row).ch) + "' for '" + std::string(1, want.at(col, row).ch) + "'";
  return "";
}

std::string ordinary(int i) {
  return testing::dos(make_line({.to = i % 3 == 0 ? "KEPS" : "ALL", .rem = "line " + std::to_string(i)}));
}

// Ordinary lines up to exactly `bytes`, the last one cut or stretched to fit.
std::string ordinary_lines(std::size_t bytes) {
  std::string out;
  for (int i = 0; out.size() + 2 * ordinary(i).size() <= bytes; ++i) out += ordinary(i);
  if (out.size() < bytes) {
    std::string last = ordinary(7);
    last.resize(last.size() - 2);
    last.resize(bytes - out.size() - 2, 'f');
    out += last + "\r\n";
  }
  return out;
}

std::string long_line(std::size_t bytes, bool line_feed = true) {
  std::string line = testing::dos(make_line({.rem = "long"}));
  line.resize(line.size() - 2);
  line.resize(bytes - (line_feed ? 2 : 0), 'x');
  return line_feed ? line + "\r\n" : line;
}

struct Layout {
  std::string name;
  std::string listing;
};

constexpr std::size_t kBlock = 1 << 18;
constexpr std::size_t kK = 1024;

std::vector<Layout> layouts() {
  std::vector<Layout> out;
  const std::size_t lengths[] = {64 * kK - 1, 64 * kK, 64 * kK + 1, kBlock + 100, 3 * kBlock};
  // Where the long line starts, around the end of the first block, to
  // every few bytes of a 4 KiB page.
  const long starts[] = {-4097, -4096, -4095, -2048, -61, -3, -2, -1, 0, 1, 2, 3, 61, 2048, 4095, 4096};
  for (std::size_t length : lengths) {
    for (long start : starts) {
      const std::size_t before = static_cast<std::size_t>(static_cast<long>(kBlock) + start);
      out.push_back({"after " + std::to_string(before) + " bytes, one of " + std::to_string(length),
                     ordinary_lines(before) + long_line(length) + ordinary_lines(3 * kBlock)});
    }
    std::string among;
    for (int i = 0; i < 6; ++i) among += ordinary_lines(40000 + 997 * static_cast<std::size_t>(i)) + long_line(length);
    out.push_back({"among, of " + std::to_string(length), among + ordinary_lines(kBlock)});
    out.push_back({"last without a line feed, of " + std::to_string(length),
                   ordinary_lines(kBlock + 5) + long_line(length, false)});
  }
  // Blocks of lines that each have to be copied from their text, and so
  // no span; listings that end at a block's end, or just before or after.
  std::string lf_only = ordinary_lines(2 * kBlock + 77);
  for (std::size_t at; (at = lf_only.find("\r\n")) != std::string::npos;) lf_only.erase(at, 1);
  out.push_back({"line feeds alone over two blocks", lf_only + ordinary_lines(kBlock)});
  for (std::size_t bytes : {kBlock, 4 * kBlock - 1, 4 * kBlock, 4 * kBlock + 1, 12 * kBlock + 5})
    out.push_back({"ordinary lines, " + std::to_string(bytes) + " bytes", ordinary_lines(bytes)});
  // A NUL would make the file no listing; another byte below 14 takes the
  // same way through the reader.
  out.push_back({"a tail of control bytes", ordinary_lines(250000) + std::string(200000, '\x01')});
  out.push_back({"lines of carriage returns",
                 ordinary_lines(kBlock - 10) + "  " + std::string(300000, '\r') + "\r\n" + ordinary_lines(kBlock) +
                     std::string(70000, '\r') + ordinary(1) + std::string(kBlock, '\r')});
  out.push_back({"a Ctrl-Z after", ordinary_lines(kBlock - 7) + long_line(70000) + ordinary_lines(kBlock) + "\x1a" +
                                       ordinary_lines(kBlock)});
  out.push_back({"a Ctrl-Z within a long line", ordinary_lines(kBlock + 3) + long_line(100000).substr(0, 90000) +
                                                    "\x1a" + ordinary_lines(1000)});
  return out;
}

// "" when the two are the same, else where they part, briefly.
std::string difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  auto around = [at](const std::string& s) {
    std::string out;
    for (char c : s.substr(std::min(at, s.size()), 24))
      out += static_cast<unsigned char>(c) < 32 ? "\\x" + std::to_string(static_cast<unsigned char>(c)) : std::string(1, c);
    return out;
  };
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) + ", first difference at " +
         std::to_string(at) + ": '" + around(got) + "' for '" + around(want) + "'";
}

std::string read_fd(int fd) {
  std::string out;
  char buf[1 << 16];
  off_t at = 0;
  for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, at)) > 0; at += n) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

// A terminal never due to draw: the window holds its last lines where the
// reader gave them from the first line to the end.
class NeverDueDevice : public testing::FakeDevice {
 public:
  bool draw_due() const override { return false; }
};

// The copy, and the window at the end, as the simple path has them; no
// block read into while written from, nor written from while a sink still
// held a line of it.
TEST(CopyFromTheWritersThread, EveryLayoutIsCopiedAsLineByLine) {
  const Rules rules = rules_from({"T>KEPS"});
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    testing::TempDir dir;
    testing::write_file("B.ULS", layout.listing);
    NeverDueDevice dev;
    Console con(dev);
    ListWindow list(con);
    ScratchFiles scratch;
    StallingWrites files;
    HoldingSink holding(files);
    LineSink* const sinks[] = {&holding, &list};
    Tally tally;
    {
      RunFiles rf(files, scratch, "B.ULS");
      const Outcome o = listing_pass(rf, rules, sinks, tally);
      ASSERT_FALSE(o.failed()) << reason_of(o);
      EXPECT_EQ(difference(read_fd(rf.temp.fd.get()), line_by_line(layout.listing, rules)), "");
    }
    scratch.remove_all(files);
    EXPECT_EQ(screen_difference(con.screen, window_line_by_line(layout.listing, rules)), "");
    EXPECT_FALSE(files.read_into_write());
    EXPECT_FALSE(files.wrote_held());
    EXPECT_GT(files.stalled(), 0u);  // the copy went through the thread
    // and was flushed to the device on the way
    if (layout.listing.size() > 600000) {
      EXPECT_GT(files.synced(), 0u);
    }
  }
}

// A tail of NUL bytes (what a crash of the host can leave) after blocks
// of lines already on their way to the copy: the whole run refuses the
// file, and the listing is as it was, byte for byte.
TEST(CopyFromTheWritersThread, NulTailAfterSeveralBlocksLeavesTheListing) {
  for (std::size_t tail : {std::size_t{1}, std::size_t{200000}, 3 * kBlock}) {
    SCOPED_TRACE(tail);
    testing::TempDir dir;
    // More blocks than the writer has, so that some have been written.
    const std::string listing = ordinary_lines(6 * kBlock + 250000) + std::string(tail, '\0');
    testing::write_file("B.ULS", listing);
    testing::write_file("R.CFG", "T>KEPS\r\n");
    testing::FakeDevice dev;
    Console con(dev);
    ScratchFiles scratch;
    StallingWrites files;
    const char* args[] = {"VMSEL41b", "B.ULS", "R.CFG"};
    EXPECT_EQ(vmsel::run(3, args, con, files, scratch), 1);
    EXPECT_NE(dev.err.find("does not look like a listing (it holds NUL bytes)"), std::string::npos) << dev.err;
    EXPECT_EQ(difference(testing::read_file("B.ULS"), listing), "");
    EXPECT_EQ(testing::names_in(dir.path()), "B.ULS R.CFG");
    EXPECT_GT(files.stalled(), 0u);
  }
}

// Either of the reader and the writer may go first; a span still on its
// way when the reader goes is written before its buffer is.
TEST(CopyFromTheWritersThread, ReaderOrWriterMayEndFirst) {
  const std::string listing = ordinary_lines(3 * kBlock + 17);
  for (bool reader_first : {true, false}) {
    SCOPED_TRACE(reader_first ? "reader first" : "writer first");
    testing::TempDir dir;
    testing::write_file("B.ULS", listing);
    testing::write_file("C", "");
    StallingWrites files;
    const int in = ::open("B.ULS", O_RDONLY), out = ::open("C", O_WRONLY);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    auto copy = [&](DosReader& reader, DosWriter& writer) {
      reader.copy_to(&writer);
      for (InPlaceLine line; reader.line_in_place(line, 1 << 16);) {
        if (line.out_size != 0)
          reader.copy_in_place();
        else
          writer.write_line({line.text, line.size});
      }
    };
    if (reader_first) {
      DosWriter writer(files, out);
      {
        DosReader reader(files, in);
        copy(reader, writer);
      }
      EXPECT_TRUE(writer.flush());
    } else {
      DosReader reader(files, in);
      {
        DosWriter writer(files, out);
        copy(reader, writer);
        EXPECT_TRUE(writer.flush());
      }
      std::string line;
      EXPECT_FALSE(reader.read_piece(line, 0));
    }
    ::close(in);
    ::close(out);
    EXPECT_EQ(difference(testing::read_file("C"), listing), "");
    EXPECT_FALSE(files.read_into_write());
  }
}

// Holds the writer's thread in its first write a while, counting the
// reads made meanwhile.
class HeldWrites : public FileOps {
 public:
  ssize_t read(int fd, void* b, size_t n) override {
    ++reads_;
    return FileOps::read(fd, b, n);
  }
  ssize_t write(int fd, const void* b, size_t n) override {
    if (std::this_thread::get_id() != main_ && !held_.exchange(true)) {
      const unsigned before = reads_;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      during_ = reads_ - before;
    }
    return FileOps::write(fd, b, n);
  }
  unsigned reads() const { return reads_; }
  unsigned reads_during_hold() const { return during_; }

 private:
  const std::thread::id main_ = std::this_thread::get_id();
  std::atomic<unsigned> reads_ = 0, during_ = 0;
  std::atomic<bool> held_ = false;
};

// The real pass over B.ULS through files, with the list window as a run
// has it: its copy is the one the simple path makes.
void expect_copied_as_line_by_line(FileOps& files, const std::string& listing, const Rules& rules) {
  testing::FakeDevice dev;
  Console con(dev);
  ListWindow list(con);
  ScratchFiles scratch;
  Tally tally;
  {
    RunFiles rf(files, scratch, "B.ULS");
    const Outcome o = listing_pass(rf, rules, list, tally);
    ASSERT_FALSE(o.failed()) << reason_of(o);
    EXPECT_EQ(difference(read_fd(rf.temp.fd.get()), line_by_line(listing, rules)), "");
  }
  scratch.remove_all(files);
}

// While the writer is held up the reader runs out of free blocks and
// waits, reading nothing, then reads on once blocks come back.
TEST(CopyFromTheWritersThread, ReaderWaitsWhileNoBlockIsFree) {
  const Rules rules = rules_from({"T>KEPS"});
  const std::string listing = ordinary_lines(16 * kBlock + 3);
  testing::TempDir dir;
  testing::write_file("B.ULS", listing);
  HeldWrites files;
  ASSERT_NO_FATAL_FAILURE(expect_copied_as_line_by_line(files, listing, rules));
  EXPECT_GE(files.reads(), 17u);
  EXPECT_LT(files.reads_during_hold(), 8u);
}

// The writer's thread's writes fail from the nth on, as on a full disk.
class FailingWrites : public FileOps {
 public:
  explicit FailingWrites(unsigned nth) : nth_(nth) {}
  ssize_t read(int fd, void* b, size_t n) override {
    ++reads_;
    return FileOps::read(fd, b, n);
  }
  ssize_t write(int fd, const void* b, size_t n) override {
    if (std::this_thread::get_id() != main_ && ++writes_ >= nth_) {
      errno = ENOSPC;
      return -1;
    }
    return FileOps::write(fd, b, n);
  }
  unsigned reads() const { return reads_; }

 private:
  const std::thread::id main_ = std::this_thread::get_id();
  const unsigned nth_;
  std::atomic<unsigned> reads_ = 0, writes_ = 0;
};

// A write that fails on the writer's thread ends the pass soon after, the
// listing unread from there on, with the failure's errno.
TEST(CopyFromTheWritersThread, WriteErrorFromTheThreadEndsThePass) {
  const Rules rules = rules_from({"T>KEPS"});
  const std::string listing = ordinary_lines(40 * kBlock);
  testing::TempDir dir;
  testing::write_file("B.ULS", listing);
  for (unsigned nth : {1u, 3u}) {
    SCOPED_TRACE(nth);
    testing::FakeDevice dev;
    Console con(dev);
    ListWindow list(con);
    ScratchFiles scratch;
    FailingWrites files(nth);
    Tally tally;
    {
      RunFiles rf(files, scratch, "B.ULS");
      const Outcome o = listing_pass(rf, rules, list, tally);
      EXPECT_EQ(o.kind, Outcome::kListingUnwritable);
      EXPECT_EQ(o.err, ENOSPC);
    }
    scratch.remove_all(files);
    EXPECT_LT(files.reads(), 20u);
    EXPECT_EQ(testing::read_file("B.ULS"), listing);
  }
}

// The writer flushed while the reader still holds the block of the lines
// last copied in place: what is in the file is always the start of the
// right copy (no line feed written where its carriage return goes back),
// and the rest follows with the block.
TEST(CopyFromTheWritersThread, FlushWhileTheReaderHoldsTheBlock) {
  const std::string listing = ordinary_lines(3 * kBlock + 17) + long_line(70000) + ordinary_lines(kBlock);
  testing::TempDir dir;
  testing::write_file("B.ULS", listing);
  testing::write_file("C", "");
  StallingWrites files;
  const int in = ::open("B.ULS", O_RDONLY), out = ::open("C", O_RDWR);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  {
    DosWriter writer(files, out);
    DosReader reader(files, in);
    reader.copy_to(&writer);
    std::string piece;
    for (unsigned n = 1;; ++n) {
      InPlaceLine line;
      if (reader.line_in_place(line, 1 << 16)) {
        if (line.out_size != 0)
          reader.copy_in_place();
        else
          writer.write_line({line.text, line.size});
      } else if (reader.read_piece(piece, 1 << 16)) {
        writer.write_line(piece);
      } else {
        break;
      }
      if (n % 997 == 0 || piece.size() == 1 << 16) {
        ASSERT_TRUE(writer.flush());
        const std::string so_far = read_fd(out);
        ASSERT_EQ(difference(so_far, listing.substr(0, so_far.size())), "") << "line " << n;
      }
    }
    EXPECT_TRUE(writer.flush());
  }
  ::close(in);
  ::close(out);
  EXPECT_EQ(difference(testing::read_file("C"), listing), "");
  EXPECT_FALSE(files.read_into_write());
}

// Holds the first flush to the device until the reader has read on by
// `reads` blocks (or 5 s pass), and sends the run a signal meanwhile;
// notes what it sees from there.
class HeldSync : public testing::FaultyFiles {
 public:
  explicit HeldSync(unsigned reads) : reads_wanted_(reads) {}
  ssize_t read(int fd, void* b, size_t n) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++reads_;
    }
    changed_.notify_all();
    return FaultyFiles::read(fd, b, n);
  }
  int data_sync(int fd) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (syncs_++ == 0) {
      sigset_t mask;
      pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      signals_held_ = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
                      sigismember(&mask, SIGUSR1) == 1;
      other_thread_ = std::this_thread::get_id() != main_;
      ::kill(::getpid(), SIGUSR1);
      const unsigned before = reads_;
      changed_.wait_for(lock, std::chrono::seconds(5), [&] { return reads_ >= before + reads_wanted_; });
      reads_during_ = reads_ - before;
    }
    lock.unlock();
    return FaultyFiles::data_sync(fd);
  }
  struct Seen {
    unsigned syncs, reads_during;
    bool signals_held, other_thread;
  };
  Seen seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {syncs_, reads_during_, signals_held_, other_thread_};
  }

 private:
  const unsigned reads_wanted_;
  const std::thread::id main_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  unsigned reads_ = 0, syncs_ = 0, reads_during_ = 0;
  bool signals_held_ = false, other_thread_ = false;
};

std::atomic<bool> usr1_on_main{false}, usr1_elsewhere{false};
pthread_t main_thread;
void note_usr1(int) {
  if (pthread_equal(pthread_self(), main_thread))
    usr1_on_main = true;
  else
    usr1_elsewhere = true;
}

// The flush to the device goes on beside the pass: the reader reads on
// while it is held up, on a thread that holds the run's signals off, so
// that a signal meanwhile comes to the run's own thread and the flush goes
// on; the copy is the one the simple path makes.
TEST(CopyFromTheWritersThread, FlushedToTheDeviceWhileThePassGoesOn) {
  const Rules rules = rules_from({"T>KEPS"});
  const std::string listing =
      ordinary_lines(3 * kBlock - 5) + long_line(3 * kBlock) + ordinary_lines(40 * kBlock) + long_line(70000, false);
  testing::TempDir dir;
  testing::write_file("B.ULS", listing);
  main_thread = pthread_self();
  struct sigaction on_usr1 {}, old {};
  on_usr1.sa_handler = note_usr1;
  sigemptyset(&on_usr1.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &on_usr1, &old), 0);
  HeldSync files(8);
  expect_copied_as_line_by_line(files, listing, rules);
  sigaction(SIGUSR1, &old, nullptr);
  const HeldSync::Seen seen = files.seen();
  EXPECT_GE(seen.syncs, 2u);
  EXPECT_GE(seen.reads_during, 8u);
  EXPECT_TRUE(seen.other_thread);
  EXPECT_TRUE(seen.signals_held);
  EXPECT_TRUE(usr1_on_main);
  EXPECT_FALSE(usr1_elsewhere);
}

// A flush to the device that fails, the first or a later one, is a write
// error of the copy: the run ends with status 1, the listing as it was.
TEST(CopyFromTheWritersThread, AFailedFlushLeavesTheListing) {
  const std::string listing = ordinary_lines(24 * kBlock + 11);
  bool failed_once = false;
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    ASSERT_LT(nth, 20);
    testing::TempDir dir;
    testing::write_file("B.ULS", listing);
    testing::write_file("R.CFG", "T>KEPS\r\n");
    testing::FakeDevice dev;
    Console con(dev);
    ScratchFiles scratch;
    testing::FaultyFiles files;
    files.fail = testing::FaultyFiles::kDataSync;
    files.nth = nth;
    files.err = EIO;
    const char* args[] = {"VMSEL41b", "B.ULS", "R.CFG"};
    const int status = vmsel::run(3, args, con, files, scratch);
    if (!files.fired) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(difference(testing::read_file("B.ULS"), line_by_line(listing, rules_from({"T>KEPS"}))), "");
      break;
    }
    failed_once = true;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(dev.err, "VMSEL41b: B.ULS: cannot replace the listing (Input/output error); it is unchanged\n");
    EXPECT_EQ(difference(testing::read_file("B.ULS"), listing), "");
    EXPECT_EQ(testing::names_in(dir.path()), "B.ULS R.CFG");
  }
  EXPECT_TRUE(failed_once);
}

}  // namespace
}  // namespace vmsel
