#include "common/dos_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/memory_files.h"
#include "support/temp_dir.h"

namespace vmsel {
namespace {

using testing::StringFiles;

// Reads data to its end in pieces of at most max bytes, where 0 sets no limit; chunk caps what one
// read hands over, so a small value splits lines across reads.
std::vector<std::string> lines_of(const std::string& data, std::size_t max = 0, std::size_t chunk = 1 << 16) {
  StringFiles files(data, chunk);
  DosReader in(files, 0);
  std::vector<std::string> out;
  std::string line;
  while (in.read_piece(line, max)) out.push_back(line);
  return out;
}

using Lines = std::vector<std::string>;

TEST(DosReader, Lines) {
  struct Case {
    const char* name;
    std::string data;
    Lines expect;
  } cases[] = {
      {"empty file", "", {}},
      {"crlf lines", "ab\r\ncd\r\n", {"ab\n", "cd\n"}},
      {"bare lf", "ab\ncd\n", {"ab\n", "cd\n"}},
      {"last line without lf", "ab\r\ncd", {"ab\n", "cd"}},
      {"cr dropped anywhere", "a\rb\r\r\n\rc\r", {"ab\n", "c"}},
      {"blank lines kept", "\r\n\r\nx\r\n", {"\n", "\n", "x\n"}},
      {"ctrl-z ends the file", "ab\r\ncd\x1A" "ef\r\ngh\r\n", {"ab\n", "cd"}},
      {"ctrl-z at line start", "ab\r\n\x1A" "cd\r\n", {"ab\n"}},
      {"bytes kept", std::string("a\0b\t\xE9\xFF\r\n", 8), {std::string("a\0b\t\xE9\xFF\n", 7)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines_of(c.data), c.expect) << c.name;
    // One byte a read puts a boundary between CR and LF and around Ctrl-Z, so the result can't
    // depend on how the input is split.
    EXPECT_EQ(lines_of(c.data, 0, 1), c.expect) << c.name << ", one byte a read";
  }
}

TEST(DosReader, LongLineIsOneLine) {
  std::string big(100000, 'x');
  EXPECT_EQ(lines_of(big + "\r\nz\r\n", 0, 4096), (Lines{big + "\n", "z\n"}));
}

// The line feed counts towards the limit: 254 letters fill a piece and leave "\n" for the next,
// while 253 letters and the line feed fit in one.
TEST(DosReader, PiecesOfAtMost254) {
  std::string a(254, 'a');
  EXPECT_EQ(lines_of(a + "\r\n", 254), (Lines{a, "\n"}));
  std::string b(253, 'b');
  EXPECT_EQ(lines_of(b + "\r\n", 254), (Lines{b + "\n"}));
  std::string c(600, 'c');
  EXPECT_EQ(lines_of(c + "\r\nT>", 254), (Lines{std::string(254, 'c'), std::string(254, 'c'), std::string(92, 'c') + "\n", "T>"}));
  // Carriage returns do not count towards a piece.
  EXPECT_EQ(lines_of(std::string(200, 'd') + std::string(100, '\r') + "dd\n", 254, 7),
            (Lines{std::string(202, 'd') + "\n"}));
}

// read_piece returns false for a failed read just as at the end of input, so a caller has to ask
// failed() to tell the two apart.
TEST(DosReader, ReadErrorEndsLikeEndOfFile) {
  testing::FaultyFiles files;
  files.fail = testing::FaultyFiles::kRead;
  DosReader in(files, -1);
  std::string line;
  EXPECT_FALSE(in.read_piece(line, 0));
  EXPECT_TRUE(in.failed());
}

class CollectWrites : public FileOps {
 public:
  std::string data;
  std::size_t max_write = 1 << 20;
  ssize_t write(int, const void* b, size_t n) override {
    // Returning a smaller count than offered makes the writer send the rest itself; at 3 bytes a
    // call, 15 bytes need at least five writes.
    n = std::min(n, max_write);
    data.append(static_cast<const char*>(b), n);
    return static_cast<ssize_t>(n);
  }
};

TEST(DosWriter, LineFeedsBecomeCrLfAndNothingIsAdded) {
  CollectWrites files;
  files.max_write = 3;  // short writes are resumed
  DosWriter out(files, 1);
  out.write_line("ab\n");
  out.write_line(std::string("c\0d\n", 4));
  out.write_line("\n");
  out.write_line("last");
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(files.data, std::string("ab\r\nc\0d\r\n\r\nlast", 15));
}

TEST(DosWriter, LargeWritesPassThrough) {
  CollectWrites files;
  DosWriter out(files, 1);
  std::string big(200000, 'q');
  out.write_line("a\n");
  out.write_line(big);
  out.write_line("\n");
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(files.data, "a\r\n" + big + "\r\n");
}

// Takes the writes, from any thread, and notes how much of the copy each
// flush to the device found written and which thread asked; a flush can
// be held until let go.
class SyncedWrites : public FileOps {
 public:
  explicit SyncedWrites(bool any_thread) : any_thread_(any_thread) {}
  ssize_t write(int, const void* b, size_t n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    data_.append(static_cast<const char*>(b), n);
    return static_cast<ssize_t>(n);
  }
  int data_sync(int) override {
    std::unique_lock<std::mutex> lock(mutex_);
    synced_.push_back(data_.size());
    if (std::this_thread::get_id() != main_) from_other_thread_ = true;
    changed_.wait(lock, [this] { return !hold_; });
    return 0;
  }
  bool any_thread() const override { return any_thread_; }

  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = true;
  }
  void let_go() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hold_ = false;
    }
    changed_.notify_all();
  }
  std::string data() {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
  }
  std::vector<std::size_t> synced() {
    std::lock_guard<std::mutex> lock(mutex_);
    return synced_;
  }
  bool from_other_thread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return from_other_thread_;
  }

 private:
  const bool any_thread_;
  const std::thread::id main_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string data_;
  std::vector<std::size_t> synced_;
  bool hold_ = false, from_other_thread_ = false;
};

std::string lines_of_bytes(std::size_t bytes) {
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) out += "line " + std::to_string(i) + " of the copy\n";
  return out;
}

void write_lines(DosWriter& out, const std::string& lines) {
  for (std::size_t at = 0, lf; at < lines.size(); at = lf + 1) {
    lf = lines.find('\n', at);
    out.write_line(std::string_view(lines).substr(at, lf + 1 - at));
  }
}

std::string crlf(const std::string& lines) {
  std::string out;
  for (char c : lines) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The copy is flushed to the device at 512 KiB, 1, 2 and 4 MiB as it
// grows; from a thread of the writer's own where the file layer allows,
// else from the caller's, one flush for each.
TEST(DosWriter, FlushesToTheDeviceAsTheCopyGrows) {
  const std::string lines = lines_of_bytes(5 << 20);
  for (bool any_thread : {true, false}) {
    SCOPED_TRACE(any_thread ? "a thread of its own" : "the caller's thread");
    SyncedWrites files(any_thread);
    DosWriter out(files, 1);
    write_lines(out, lines);
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(files.data(), crlf(lines));
    const std::vector<std::size_t> synced = files.synced();
    EXPECT_EQ(files.from_other_thread(), any_thread);
    ASSERT_FALSE(synced.empty());
    EXPECT_GE(synced.front(), std::size_t{1} << 19);
    if (!any_thread) {
      // A flush asked for while another is on its way joins the next one;
      // from the caller's thread each comes at once.
      ASSERT_EQ(synced.size(), 4u);
      for (std::size_t i = 0; i < synced.size(); ++i) {
        EXPECT_GE(synced[i], std::size_t{1} << (19 + i)) << i;
        EXPECT_LT(synced[i], (std::size_t{1} << (19 + i)) + (1 << 16) + 64) << i;
      }
    }
  }
}

// A flush held up holds up no write: the copy grows meanwhile, and the
// flushes asked for in that time are done as one once it is over, before
// flush() returns.
TEST(DosWriter, WritesGoOnWhileAFlushIsOnItsWay) {
  SyncedWrites files(true);
  files.hold();
  DosWriter out(files, 1);
  const std::string lines = lines_of_bytes(3 << 20);
  write_lines(out, lines);
  for (int i = 0; i < 2000 && files.synced().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(files.synced().size(), 1u);
  // All but the last lines gathered, which wait for a flush().
  EXPECT_GT(files.data().size(), crlf(lines).size() - (1 << 16));
  files.let_go();
  EXPECT_TRUE(out.flush());
  // One more flush for all those asked for meanwhile; none when the held
  // one began late enough to be the last (a loaded machine).
  const std::vector<std::size_t> synced = files.synced();
  ASSERT_LE(synced.size(), 2u);
  EXPECT_GE(synced.back(), std::size_t{2} << 20);
  EXPECT_EQ(files.data(), crlf(lines));
}

// A failed flush to the device is a failed write: sticky, with its errno,
// and told by the flush that ends the writing however late it came.
TEST(DosWriter, AFailedFlushIsAWriteError) {
  testing::TempDir dir;
  testing::write_file("C", "");
  const int fd = ::open("C", O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::string lines = lines_of_bytes(4 << 20);
  {
    testing::FaultyFiles files;
    files.fail = testing::FaultyFiles::kDataSync;
    files.err = EIO;
    DosWriter out(files, fd);
    write_lines(out, lines);
    EXPECT_FALSE(out.flush());
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(out.error(), EIO);
    EXPECT_TRUE(files.fired);
  }
  ::close(fd);
}

TEST(DosWriter, AWriteErrorSticks) {
  testing::FaultyFiles files;
  files.fail = testing::FaultyFiles::kWrite;
  DosWriter out(files, -1);
  out.write_line("ab\n");
  EXPECT_FALSE(out.flush());
  EXPECT_FALSE(out.ok());
}

}  // namespace
}  // namespace vmsel

namespace vmsel {
namespace {

// Each form of the line search against a byte-by-byte look, on every
// length up to a few of the widest steps, with the low byte at every place
// and bytes just above and below the limit around it.
TEST(LineSearch, EveryFormFindsTheFirstByteBelowFourteen) {
  // Indexed by the enum's value, so the order has to match LowSearch.
  const char* const names[] = {"AVX2", "SSE2", "plain"};
  for (LowSearch how : {LowSearch::kAvx2, LowSearch::kSse2, LowSearch::kPlain}) {
    SCOPED_TRACE(names[static_cast<int>(how)]);
    if (!can_search_with(how)) {
      EXPECT_EQ(first_low_with(how, "", ""), nullptr);
      continue;
    }
    for (std::size_t size = 0; size <= 100; ++size) {
      // With low equal to size no low byte is planted, and the search must return the end.
      for (std::size_t low = 0; low <= size; ++low) {
        for (unsigned char byte : {0, 10, 13}) {
          std::string data(size + 32, '\x0e');
          // 0xff is -1 as a signed char, so a signed comparison with 14 would stop there; the
          // other filler bytes run from 15 to 112.
          for (std::size_t i = 0; i < size; ++i) data[i] = i % 3 == 0 ? '\xff' : static_cast<char>(14 + i % 100);
          if (low < size) data[low] = static_cast<char>(byte);
          data[size] = '\n';  // past the end: never found
          const char* p = data.data();
          const char* want = p + size;
          for (const char* q = p; q < p + size; ++q)
            if (static_cast<unsigned char>(*q) < 14) {
              want = q;
              break;
            }
          ASSERT_EQ(first_low_with(how, p, p + size) - p, want - p) << "size " << size << ", low at " << low;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vmsel
