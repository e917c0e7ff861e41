#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vmsel::testing {

// A run of the real binary: in dir, stdin from /dev/null, stdout and
// stderr captured, the handled signals at their defaults.
struct Proc {
  std::string dir;
  std::vector<std::string> args;
  std::vector<std::string> prefix;  // a command the binary runs under, as {"nohup"}
  std::string program;              // the binary: VMSEL41b's when empty
  // Standard output on an 80x25 pseudo-terminal (TERM=xterm-256color) that
  // nobody reads but a drain, so the screen is shown, with its pause.
  bool on_terminal = false;
  pid_t drain = -1;
  pid_t pid = -1;
  int status = -1;       // exit status, or 128 + signal
  int wait_status = 0;   // as waitpid gave it
  double seconds = 0;
  long max_rss_kb = 0;  // peak memory
  std::string out, err;
};

// A Proc for the binary in dir with args.
Proc make_proc(const std::string& dir, std::vector<std::string> args);
// Starts p; several can run at once.
void start(Proc& p);
// Waits for p, killing it after timeout_s.
void finish(Proc& p, double timeout_s = 30);
// start + finish.
Proc run_binary(const std::string& dir, std::vector<std::string> args);

// Whether pid has ended, without reaping it: until it is reaped its number
// cannot pass to another process, so a signal sent meanwhile is safe.
bool has_ended(pid_t pid);

// A helper program (found on PATH) run to its end with stdin from
// /dev/null: its exit status, or -1.
int run_command(const std::vector<std::string>& args, double timeout_s = 60);
// The same, for what it writes to standard output.
std::string output_of(const std::vector<std::string>& args);

}  // namespace vmsel::testing
