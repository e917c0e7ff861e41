// The program on a file layer that stops at one named call, so a test can
// act at exactly that moment instead of watching for it from outside:
//   VMSEL_STALL_AT    write, scan_dir or exchange (a rename that exchanges
//                     two names)
//   VMSEL_STALL_NTH   which call of that kind, counted from 1 (default 1)
//   VMSEL_STALL_FLAG  a path: at that call the run creates it, then waits
//                     until FLAG.go exists (for at most 20 s) before the
//                     call goes on.
// A signal that comes during the wait finds the run inside that call, or,
// where the run holds signals off around it, right after it.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/file_ops.h"
#include "run/program.h"

namespace {

using vmsel::FileOps;

class StallingFiles : public FileOps {
 public:
  StallingFiles() {
    const char* at = std::getenv("VMSEL_STALL_AT");
    const char* nth = std::getenv("VMSEL_STALL_NTH");
    const char* flag = std::getenv("VMSEL_STALL_FLAG");
    if (at != nullptr) at_ = at;
    if (nth != nullptr) nth_ = std::atoi(nth);
    if (flag != nullptr) flag_ = flag;
  }

  ssize_t write(int fd, const void* b, size_t n) override {
    stall_at("write");
    return FileOps::write(fd, b, n);
  }
  // On the writer's thread that flushes the copy to the device during the
  // pass: the signal finds the run's own thread reading on.
  int data_sync(int fd) override {
    stall_at("data_sync");
    return FileOps::data_sync(fd);
  }
  int scan_dir(int dir, const std::function<void(const char*)>& each) override {
    stall_at("scan_dir");
    return FileOps::scan_dir(dir, each);
  }
  int rename(int from_dir, const char* from, int to_dir, const char* to, Rename how) override {
    if (how == Rename::kExchange) stall_at("exchange");
    return FileOps::rename(from_dir, from, to_dir, to, how);
  }

 private:
  void stall_at(const char* call) {
    if (flag_.empty() || at_ != call || ++calls_ != nth_) return;
    const int fd = ::open(flag_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    const std::string go = flag_ + ".go";
    for (int waited = 0; waited < 4000 && ::access(go.c_str(), F_OK) != 0; ++waited) {
      const timespec slice{0, 5'000'000};
      ::nanosleep(&slice, nullptr);
    }
  }

  std::string at_, flag_;
  int nth_ = 1;
  std::atomic<int> calls_{0};
};

}  // namespace

int main(int argc, char** argv) {
  static StallingFiles files;
  return vmsel::program(argc, argv, files);
}
