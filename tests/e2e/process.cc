#include "e2e/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/signal_block.h"

extern char** environ;

namespace vmsel::testing {

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Reaps pid, killing it first if it runs past the deadline (a hang).
int reap(pid_t pid, double deadline, rusage* ru) {
  int st = 0;
  while (!has_ended(pid)) {
    if (now() > deadline) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  wait4(pid, &st, 0, ru);
  return st;
}

pid_t spawn(std::vector<std::string> args, int out_fd) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

}  // namespace

Proc make_proc(const std::string& dir, std::vector<std::string> args) {
  Proc p;
  p.dir = dir;
  p.args = std::move(args);
  return p;
}

void start(Proc& p) {
  p.seconds = now();
  p.pid = fork();
  if (p.pid != 0) return;
  if (chdir(p.dir.c_str()) != 0) _exit(126);
  int in = open("/dev/null", O_RDONLY);
  int out = open((p.dir + "/../" + std::to_string(getpid()) + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open((p.dir + "/../" + std::to_string(getpid()) + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // The handled signals at their defaults and unblocked, as a shell would
  // start it, so the signals a test sends reach the program's handlers.
  for_each_handled_signal([](int sig) { signal(sig, SIG_DFL); });
  for (int sig : kFaultSignals) signal(sig, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  // A run killed by SIGABRT or the like leaves no core file among its files.
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::vector<char*> argv;
  std::string bin = p.program.empty() ? VMSEL_BINARY : p.program;
  for (std::string& a : p.prefix) argv.push_back(a.data());
  argv.push_back(bin.data());
  for (std::string& a : p.args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

void finish(Proc& p, double timeout_s) {
  rusage ru{};
  int st = reap(p.pid, p.seconds + timeout_s, &ru);
  p.max_rss_kb = ru.ru_maxrss;
  p.seconds = now() - p.seconds;
  p.wait_status = st;
  p.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  std::string base = p.dir + "/../" + std::to_string(p.pid);
  p.out = slurp(base + ".out");
  p.err = slurp(base + ".err");
  unlink((base + ".out").c_str());
  unlink((base + ".err").c_str());
}

Proc run_binary(const std::string& dir, std::vector<std::string> args) {
  Proc p = make_proc(dir, std::move(args));
  start(p);
  finish(p);
  return p;
}

bool has_ended(pid_t pid) {
  siginfo_t si{};
  return waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOHANG | WNOWAIT) == 0 && si.si_pid == pid;
}

int run_command(const std::vector<std::string>& args, double timeout_s) {
  pid_t pid = spawn(args, -1);
  if (pid < 0) return -1;
  int st = reap(pid, now() + timeout_s, nullptr);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string output_of(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  pid_t pid = spawn(args, fds[1]);
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while (pid > 0 && (n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  if (pid > 0) reap(pid, now() + 60, nullptr);
  return out;
}

}  // namespace vmsel::testing
