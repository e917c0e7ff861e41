#pragma once

#include <csignal>
#include <string_view>

namespace vmsel {

struct ScratchFiles;

// The one place that knows which signals end a run, what is done then and
// in which order, and how they are held off. The layers above hand in
// their part of the cleanup (handle_signals); nothing else installs a
// handler for these signals or blocks them.

// The signals from outside that end a run with the terminal given back and
// the scratch files removed: every one whose default is to end the
// process, the real-time ones included (see for_each_handled_signal); those
// ignored at start stay ignored.
inline constexpr int kHandledSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGALRM, SIGUSR1,
                                          SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

// The signals a fault raises (and `kill -ABRT` and the like send): the
// terminal is given back and the scratch files removed too, then the
// signal takes its default course, a core dump. Left alone where another
// handler (a sanitizer's) is in place.
inline constexpr int kFaultSignals[] = {SIGABRT, SIGTRAP, SIGSYS, SIGBUS, SIGSEGV, SIGFPE, SIGILL};

// Calls f with each handled signal: kHandledSignals, then the real-time
// signals, whose numbers are known only at run time.
template <typename F>
void for_each_handled_signal(F f) {
  for (int sig : kHandledSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

// What the layers above do when a signal ends the run, each
// async-signal-safe; run in this order, before the scratch files go: the
// terminal first (the user sees the shell again at once), then the tty's
// modes.
struct SignalCleanup {
  void (*give_back_terminal)() = nullptr;
  void (*give_back_tty_modes)() = nullptr;
};

// From now on, each handled signal not ignored at start runs the cleanup,
// removes the run's scratch files, then ends the run by that signal's
// default action (the shell says 128 + its number), without a core dump;
// a fault signal the same, then its default course. SIGXFSZ is ignored,
// so a file-size limit is a write error.
void handle_signals(ScratchFiles& scratch, const SignalCleanup& cleanup);

// The cleanup a signal would run, for a way out that cannot unwind (memory
// run out); async-signal-safe.
void clean_up_as_a_signal_would();

// From now on a signal that ends the run writes, after its cleanup, one
// line on standard error that says what became of the listing, named as
// `shown` (as the stderr lines show it): "VMSEL41b: B.ULS: ended by SIGINT;
// the listing is unchanged", or "...; the new listing is in place" once
// the run's ScratchFiles say so. Kept in fixed storage, as the handler can
// only copy; a name too long for it is cut short, marked "...". Before the
// run has a listing no such line is written.
void tell_on_signal(std::string_view shown);

// From now on that line says what became of the rules file too, named as
// `shown`, before the run starts to add rules to it: "...; R.CFG and the
// listing are unchanged", "...; R.CFG holds the new rules; the listing is
// unchanged", "...; R.CFG holds the new rules; the new listing is in
// place", as the run's ScratchFiles say. Kept and cut short as the
// listing's name is.
void tell_rules_on_signal(std::string_view shown);

// Holds off the handled signals for its lifetime, so a file is never
// created without being recorded in ScratchFiles (or the reverse).
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t saved_;
};

// For a wait for a key: SIGCONT (after a stop, Ctrl-Z then fg) is caught
// for its lifetime and held off, except in the mask `waiting`, for ppoll,
// so that none comes between setting the terminal's modes and waiting.
class ContinueWakes {
 public:
  ContinueWakes();
  ~ContinueWakes();
  ContinueWakes(const ContinueWakes&) = delete;
  ContinueWakes& operator=(const ContinueWakes&) = delete;
  const sigset_t* waiting() const { return &waiting_; }

 private:
  struct sigaction old_ {};
  sigset_t before_, waiting_;
};

}  // namespace vmsel
