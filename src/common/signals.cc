#include "common/signals.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "common/scratch_files.h"

namespace vmsel {

namespace {

// A signal handler can reach the run's state only through globals; they
// are set once, by handle_signals, before anything is created.
ScratchFiles* g_scratch = nullptr;
SignalCleanup g_cleanup;

// The start of the line a signal writes, "VMSEL41b: NAME: ended by ", set
// once by tell_on_signal with the signals held; a name escaped as stderr
// escapes it takes up to four bytes for each of its own.
struct SignalLine {
  char start[4 * ScratchFiles::kPathMax + 64] = {};
  std::size_t len = 0;
  volatile std::sig_atomic_t ready = 0;
};
SignalLine g_line;

// The rules file's name as the line names it, set once by
// tell_rules_on_signal with the signals held.
struct RulesName {
  char shown[4 * ScratchFiles::kPathMax] = {};
  std::size_t len = 0;
  volatile std::sig_atomic_t ready = 0;
};
RulesName g_rules;

struct Named {
  int sig;
  const char* name;
};
constexpr Named kNames[] = {
    {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},       {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
    {SIGTRAP, "SIGTRAP"},     {SIGABRT, "SIGABRT"},     {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
    {SIGUSR1, "SIGUSR1"},     {SIGSEGV, "SIGSEGV"},     {SIGUSR2, "SIGUSR2"}, {SIGPIPE, "SIGPIPE"},
    {SIGALRM, "SIGALRM"},     {SIGTERM, "SIGTERM"},     {SIGSTKFLT, "SIGSTKFLT"}, {SIGXCPU, "SIGXCPU"},
    {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},     {SIGIO, "SIGIO"},     {SIGPWR, "SIGPWR"},
    {SIGSYS, "SIGSYS"},
};

// Appends what fits of text at buf + used; the new length.
std::size_t put(char* buf, std::size_t cap, std::size_t used, const char* text, std::size_t len) {
  for (std::size_t i = 0; i < len && used < cap; ++i) buf[used++] = text[i];
  return used;
}

std::size_t put(char* buf, std::size_t cap, std::size_t used, const char* text) {
  std::size_t len = 0;
  while (text[len] != '\0') ++len;
  return put(buf, cap, used, text, len);
}

// Appends shown, cut short and marked "..." where it is longer than room.
std::size_t put_cut(char* buf, std::size_t cap, std::size_t used, std::string_view shown, std::size_t room) {
  constexpr std::string_view kCut = "...";
  if (shown.size() <= room) return put(buf, cap, used, shown.data(), shown.size());
  used = put(buf, cap, used, shown.data(), room - kCut.size());
  return put(buf, cap, used, kCut.data(), kCut.size());
}

std::size_t put_number(char* buf, std::size_t cap, std::size_t used, int n) {
  char digits[12];
  std::size_t k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (k > 0 && used < cap) buf[used++] = digits[--k];
  return used;
}

// The signal as kill -l names it: SIGINT, SIGRTMIN+3, SIGRTMAX-2.
std::size_t put_signal_name(char* buf, std::size_t cap, std::size_t used, int sig) {
  for (const Named& n : kNames)
    if (n.sig == sig) return put(buf, cap, used, n.name);
  // The lower half counted up from SIGRTMIN, the upper down from SIGRTMAX.
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
    const bool low = sig - SIGRTMIN <= (SIGRTMAX - SIGRTMIN) / 2;
    used = put(buf, cap, used, low ? "SIGRTMIN" : "SIGRTMAX");
    const int off = low ? sig - SIGRTMIN : SIGRTMAX - sig;
    if (off == 0) return used;
    used = put(buf, cap, used, low ? "+" : "-");
    return put_number(buf, cap, used, off);
  }
  used = put(buf, cap, used, "signal ");
  return put_number(buf, cap, used, sig);
}

// The handler's own buffer: the handler runs with every signal held and
// ends the run, so it is never used twice at once.
char g_written[sizeof g_line.start + sizeof g_rules.shown + 128];

// The whole line into g_written; its length.
std::size_t signal_line(int sig, bool listing_replaced, bool rules_replaced) {
  char* buf = g_written;
  const std::size_t cap = sizeof g_written;
  std::size_t used = put(buf, cap, 0, g_line.start, g_line.len);
  used = put_signal_name(buf, cap, used, sig);
  const char* listing = listing_replaced ? "; the new listing is in place\n" : "; the listing is unchanged\n";
  if (g_rules.ready == 0) return put(buf, cap, used, listing);
  used = put(buf, cap, used, "; ");
  used = put(buf, cap, used, g_rules.shown, g_rules.len);
  if (!rules_replaced && !listing_replaced) return put(buf, cap, used, " and the listing are unchanged\n");
  used = put(buf, cap, used, rules_replaced ? " holds the new rules" : " is unchanged");
  return put(buf, cap, used, listing);
}

void tell_what_became_of_the_listing(int sig) {
  if (g_line.ready == 0) return;
  const int saved = errno;
  const bool listing = g_scratch != nullptr && g_scratch->listing_replaced != 0;
  const bool rules = g_scratch != nullptr && g_scratch->rules_replaced != 0;
  const std::size_t len = signal_line(sig, listing, rules);
  for (std::size_t done = 0; done < len;) {
    const ssize_t n = write(STDERR_FILENO, g_written + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  errno = saved;
}

// Ends the run by the signal itself, so that the shell that started it sees
// a child killed by it (and stops a loop on Ctrl-C) where an exit with
// 128 + n would count as the signal handled. A core dump of a run that has
// cleaned up would show only this, and be a file left behind.
void die_by(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  const struct rlimit no_core {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  raise(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + sig);
}

extern "C" void on_signal(int sig) {
  clean_up_as_a_signal_would();
  tell_what_became_of_the_listing(sig);
  die_by(sig);
}

// The signal stays blocked until the handler returns; then it comes again
// (a fault again, as the instruction runs again) and takes its default
// course.
extern "C" void on_fault(int sig) {
  clean_up_as_a_signal_would();
  tell_what_became_of_the_listing(sig);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

extern "C" void on_continue(int) {}

}  // namespace

void clean_up_as_a_signal_would() {
  if (g_cleanup.give_back_terminal != nullptr) g_cleanup.give_back_terminal();
  if (g_cleanup.give_back_tty_modes != nullptr) g_cleanup.give_back_tty_modes();
  if (g_scratch != nullptr) g_scratch->remove_all_in_handler();
}

void tell_on_signal(std::string_view shown) {
  constexpr std::string_view kStart = "VMSEL41b: ", kEnded = ": ended by ";
  char* buf = g_line.start;
  const std::size_t cap = sizeof g_line.start;
  SignalBlock hold;
  std::size_t used = put(buf, cap, 0, kStart.data(), kStart.size());
  used = put_cut(buf, cap, used, shown, cap - kStart.size() - kEnded.size());
  g_line.len = put(buf, cap, used, kEnded.data(), kEnded.size());
  g_line.ready = 1;
}

void tell_rules_on_signal(std::string_view shown) {
  SignalBlock hold;
  g_rules.len = put_cut(g_rules.shown, sizeof g_rules.shown, 0, shown, sizeof g_rules.shown);
  g_rules.ready = 1;
}

void handle_signals(ScratchFiles& scratch, const SignalCleanup& cleanup) {
  g_scratch = &scratch;
  g_cleanup = cleanup;
  // Past a file-size limit a write then fails with EFBIG, as on a full
  // disk, instead of ending the run with its scratch files in place.
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigfillset(&sa.sa_mask);
  for_each_handled_signal([&](int sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;  // as nohup wants
    sigaction(sig, &sa, nullptr);
  });
  struct sigaction fault = sa;
  fault.sa_handler = on_fault;
  for (int sig : kFaultSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL)
      sigaction(sig, &fault, nullptr);
  }
}

SignalBlock::SignalBlock() {
  sigset_t block;
  sigemptyset(&block);
  for_each_handled_signal([&](int sig) { sigaddset(&block, sig); });
  pthread_sigmask(SIG_BLOCK, &block, &saved_);
}

SignalBlock::~SignalBlock() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

ContinueWakes::ContinueWakes() {
  sigset_t only_cont;
  sigemptyset(&only_cont);
  sigaddset(&only_cont, SIGCONT);
  pthread_sigmask(SIG_BLOCK, &only_cont, &before_);
  struct sigaction cont {};
  cont.sa_handler = on_continue;
  sigemptyset(&cont.sa_mask);
  sigaction(SIGCONT, &cont, &old_);
  waiting_ = before_;
  sigdelset(&waiting_, SIGCONT);
}

ContinueWakes::~ContinueWakes() {
  sigaction(SIGCONT, &old_, nullptr);
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace vmsel
