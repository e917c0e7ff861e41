// The copy as a user's run writes it: spans of the read buffers sent from
// the writer's own thread, through a file layer whose writes from that
// thread stall until the reader reads on (or a few milliseconds pass), so
// that a reader refilling a buffer still being written from is caught,
// both as it happens and in the bytes written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/dos_text.h"
#include "listing/classify.h"
#include "listing/pass.h"
#include "listing/replace.h"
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
      if (!writing_.empty() && at < writing_.data() + writing_.size() && writing_.data() < at + n)
        read_into_write_ = true;
      ++reads_;
    }
    changed_.notify_all();
    return FaultyFiles::read(fd, b, n);
  }
  bool read_into_write() {
    std::lock_guard<std::mutex> lock(mutex_);
    return read_into_write_;
  }
  unsigned stalled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stalled_;
  }

 private:
  const std::thread::id main_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string_view writing_;
  unsigned reads_ = 0, stalled_ = 0;
  bool read_into_write_ = false;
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

TEST(CopyFromTheWritersThread, EveryLayoutIsCopiedAsLineByLine) {
  const Rules rules = rules_from({"T>KEPS"});
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    testing::TempDir dir;
    testing::write_file("B.ULS", layout.listing);
    testing::FakeDevice dev;
    Console con(dev);
    ListWindow list(con);
    ScratchFiles scratch;
    StallingWrites files;
    Tally tally;
    {
      RunFiles rf(files, scratch, "B.ULS");
      const Outcome o = listing_pass(rf, rules, list, tally);
      ASSERT_FALSE(o.failed()) << reason_of(o);
      EXPECT_EQ(difference(read_fd(rf.temp.fd.get()), line_by_line(layout.listing, rules)), "");
    }
    scratch.remove_all(files);
    EXPECT_FALSE(files.read_into_write());
    EXPECT_GT(files.stalled(), 0u);  // the copy went through the thread
  }
}

// A tail of NUL bytes (what a crash of the host can leave) after blocks
// of lines already on their way to the copy: the whole run refuses the
// file, and the listing is as it was, byte for byte.
TEST(CopyFromTheWritersThread, NulTailAfterSeveralBlocksLeavesTheListing) {
  for (std::size_t tail : {std::size_t{1}, std::size_t{200000}, 3 * kBlock}) {
    SCOPED_TRACE(tail);
    testing::TempDir dir;
    const std::string listing = ordinary_lines(2 * kBlock + 250000) + std::string(tail, '\0');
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
      reader.set_span_writer(&writer);
      for (InPlaceLine line; reader.line_in_place(line, 1 << 16);) {
        if (line.out_size != 0)
          writer.write_span({line.text, line.out_size});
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

}  // namespace
}  // namespace vmsel
