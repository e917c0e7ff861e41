#include "e2e/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/signals.h"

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

// The environment with TERM set to term, made before fork: the child of a
// threaded test may only exec.
std::vector<std::string> environment_with_term(const char* term) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "TERM=", 5) != 0) env.emplace_back(*e);
  env.push_back(std::string("TERM=") + term);
  return env;
}

// A pseudo-terminal of 80x25: the master and the slave, both close-on-exec.
bool open_terminal(int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return false;
  winsize ws{25, 80, 0, 0};
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ioctl(master, TIOCSWINSZ, &ws) != 0) {
    close(master);
    return false;
  }
  slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) close(master);
  return slave >= 0;
}

// Reads what the run shows until its last hold on the terminal goes. The
// drain holds no other descriptor, so no other run's terminal waits on it.
pid_t start_drain(int master) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (master != 3 && dup2(master, 3) != 3) _exit(1);
  master = 3;
  close_range(4, ~0U, 0);
  char buf[4096];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    _exit(0);
  }
}

}  // namespace

Proc make_proc(const std::string& dir, std::vector<std::string> args) {
  Proc p;
  p.dir = dir;
  p.args = std::move(args);
  return p;
}

void start(Proc& p) {
  int master = -1, slave = -1;
  if (p.on_terminal && !open_terminal(master, slave)) {
    ADD_FAILURE() << "no pseudo-terminal";
    p.on_terminal = false;
  }
  std::vector<std::string> env = environment_with_term("xterm-256color");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  p.seconds = now();
  p.pid = fork();
  if (p.pid != 0) {
    if (p.on_terminal) {
      p.drain = start_drain(master);
      close(master);
      close(slave);
    }
    return;
  }
  if (chdir(p.dir.c_str()) != 0) _exit(126);
  int in = open("/dev/null", O_RDONLY);
  int out = p.on_terminal ? slave
                          : open((p.dir + "/../" + std::to_string(getpid()) + ".out").c_str(),
                                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
  if (p.on_terminal)
    execvpe(argv[0], argv.data(), envp.data());
  else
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
  // What the run left unread on its terminal is of no interest.
  if (p.drain > 0) {
    kill(p.drain, SIGKILL);
    waitpid(p.drain, nullptr, 0);
  }
  p.drain = -1;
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
