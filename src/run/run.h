#pragma once

#include <vector>

#include "common/file_ops.h"
#include "common/scratch_files.h"
#include "console/console.h"
#include "run/messages.h"

namespace vmsel {

// How a run ended: its exit status, the lines the shell is told (why it
// failed, or the bytes a Ctrl-Z dropped; then any file it leaves; a
// missing listing is told before the pause, so it is not here), and whether an error message stands on the
// screen or standard output, waiting for one key.
struct RunEnd {
  int status = 0;
  std::vector<Outcome> reports;
  bool awaits_key = false;
  bool replaced = false;  // the marked copy replaced the listing
  // The key wait comes right after the stderr lines, with no screen to hold
  // them back (an error before the screen): the last of them says so.
  bool key_after_lines = false;
};

// What ends the last stderr line before a key wait.
inline constexpr std::string_view kKeyFollows = "; press a key to end";

// The work of a run, from the argument check to the restored screen (or
// the error screen): arglengte counts the arguments with the program's
// name, argstring holds them (the listing, then the rules file). Every
// file it opened is closed when it returns; its scratch files are gone
// unless it replaced the listing and one could not be removed.
RunEnd select_mail(int arglengte, const char* const* argstring, Console& con, FileOps& files, ScratchFiles& scratch);

// The one place a run's stderr line is written: at once, or, while the
// terminal shows the full screen, as soon as it is given back.
void tell_shell(Console& con, const Outcome& o);

// Tells the shell how the run ended, then, after an error message, beeps
// and waits for a key. Returns the exit status.
int report_end(Console& con, const RunEnd& end);

// The exit status once the run's output is out: a write to standard output
// that failed is told on standard error (with whether the listing was
// replaced all the same) and makes it 1, as does one to standard error
// (which cannot be told).
int with_output_checked(Device& dev, const RunEnd& end);

// select_mail, then report_end: the end as told, with report_end's status.
// Memory that runs out, or any other failure the work did not foresee,
// ends it with status 1 and its line.
RunEnd run_to_end(int arglengte, const char* const* argstring, Console& con, FileOps& files, ScratchFiles& scratch);
// The same, for its exit status alone.
int run(int arglengte, const char* const* argstring, Console& con, FileOps& files, ScratchFiles& scratch);

}  // namespace vmsel
