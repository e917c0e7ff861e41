#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vmsel::testing {

// A run of the real binary: in dir, stdin from /dev/null, stdout and
// stderr captured.
struct Proc {
  std::string dir;
  std::vector<std::string> args;
  std::vector<std::string> prefix;  // a command the binary runs under, as {"nohup"}
  pid_t pid = -1;
  int status = -1;  // exit status, or 128 + signal
  double seconds = 0;
  long max_rss_kb = 0;  // peak memory
  std::string out, err;
};

// A Proc for the binary in dir with args.
Proc make_proc(const std::string& dir, std::vector<std::string> args);

// Starts p; several can run at once (each run pauses three seconds).
void start(Proc& p);
// Waits for p, killing it after timeout_s.
void finish(Proc& p, double timeout_s = 30);
// start + finish.
Proc run_binary(const std::string& dir, std::vector<std::string> args);

}  // namespace vmsel::testing
