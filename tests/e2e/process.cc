#include "e2e/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace vmsel::testing {

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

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
  // The handled signals at their defaults, as a shell would start it.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
  std::vector<char*> argv;
  std::string bin = VMSEL_BINARY;
  for (std::string& a : p.prefix) argv.push_back(a.data());
  argv.push_back(bin.data());
  for (std::string& a : p.args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

void finish(Proc& p, double timeout_s) {
  int st = 0;
  double deadline = p.seconds + timeout_s;
  for (;;) {
    rusage ru{};
    pid_t r = wait4(p.pid, &st, WNOHANG, &ru);
    if (r == p.pid) {
      p.max_rss_kb = ru.ru_maxrss;
      break;
    }
    if (now() > deadline) kill(p.pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  p.seconds = now() - p.seconds;
  p.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  std::string base = p.dir + "/../" + std::to_string(p.pid);
  p.out = slurp(base + ".out");
  p.err = slurp(base + ".err");
  unlink((base + ".out").c_str());
  unlink((base + ".err").c_str());
}

Proc make_proc(const std::string& dir, std::vector<std::string> args) {
  Proc p;
  p.dir = dir;
  p.args = std::move(args);
  return p;
}

Proc run_binary(const std::string& dir, std::vector<std::string> args) {
  Proc p = make_proc(dir, std::move(args));
  start(p);
  finish(p);
  return p;
}

}  // namespace vmsel::testing
