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
  pid_t pid = -1;
  int status = -1;  // exit status, or 128 + signal
  double seconds = 0;
  std::string out, err;
};

// Starts p; several can run at once (each run pauses three seconds).
void start(Proc& p);
// Waits for p, killing it after timeout_s.
void finish(Proc& p, double timeout_s = 30);
// start + finish.
Proc run_binary(const std::string& dir, std::vector<std::string> args);

}  // namespace vmsel::testing
