#include "run/run.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "common/ascii.h"
#include "common/dos_text.h"
#include "listing/pass.h"
#include "listing/replace.h"
#include "rules/rules.h"
#include "run/messages.h"
#include "screen/error_screen.h"
#include "run/options.h"
#include "screen/frame.h"
#include "screen/list_window.h"
#include "screen/panel.h"
#include "common/version.h"

namespace vmsel {

namespace {

void usage(Console& con) {
  con_printf(con, "\r\nVeldmar Mail-Selector V" VMSEL_VERSION " %s\r\n", kMakerNotice);
  con_printf(con, "~~~~~~~ %s\r\n", kMakerAddress);
  con_printf(con, "\r\nUsage  : VMSEL41b <Input File> <Config File>");
  con_printf(con, "\r\nExample: VMSEL41b C:\\VELDMAR\\DO1ZOV.ULS C:\\VELDMAR\\DO1ZOV.CFG\r\n\n\n");
}

// Tells the shell: written at once, or, while the terminal shows the full
// screen, as soon as it is given back.
void tell(Console& con, std::string_view message, std::string_view reason) {
  con.dev.write_stderr(stderr_line(message, reason, con.dev.utf8_locale()));
}

// Reads the rules file under its name as typed; the reason it cannot be
// read, if it cannot. Anything but a regular file is refused, and opening
// does not wait, so a FIFO or a device cannot hold the run.
std::optional<std::string> load_rules(FileOps& files, const char* path, Rules& rules) {
  std::string why;
  OwnedFd fd(files, open_regular(files, path, why));
  if (!fd.valid()) return why;
  DosReader in(files, fd.get());
  read_rules(in, rules);
  if (in.failed()) return std::strerror(in.error());
  return std::nullopt;
}

[[noreturn]] void rules_error(Console& con, const char* path, const std::string& reason) {
  const std::string message = "*** Error: Config File '" + upcase_ascii(path) + "' not found.";
  con_printf(con, "\r\n%s", message.c_str());
  tell(con, message, reason);
  quit(con);
}

// Ends the run on a file error: the scratch files go, the message is shown
// on a cleared screen and told to the shell, and quit waits for a key.
[[noreturn]] void file_error(Console& con, RunFiles& rf, const Outcome& o) {
  rf.scratch.remove_all(rf.files);
  const std::string message = o.kind == Outcome::kTempRefused
                                  ? std::string("*** Error: Can't create TEMP-file 'TEMP.$$$'.")
                                  : "*** Error: Can't write ULS-file '" + rf.shown + "'.";
  draw_error_screen(con, message);
  if (o.kind == Outcome::kListingHoldsRules)
    tell(con, rf.listing + " holds rules, not messages: are the two arguments swapped?", "nothing was changed");
  else
    tell(con, message, reason_of(o));
  quit(con);
}

// Memory that cannot be had ends the work on the listing as a write error
// does: nothing replaced, nothing left behind.
template <typename Step>
Outcome guarded(Step step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return {Outcome::kListingUnwritable, ENOMEM};
  }
}

}  // namespace

int run(int arglengte, const char* const* argstring, Console& con, FileOps& files, ScratchFiles& scratch) {
  try {
    if (arglengte < 3) {
      LoneOption option = lone_option(arglengte, argstring);
      if (option == LoneOption::kVersion) {
        con_printf(con, "%s", version_line().c_str());
        return 0;
      }
      usage(con);
      // Asked-for help is no mistake to beep at.
      if (option == LoneOption::kHelp) return 0;
      beep(con);
      return 1;
    }
    Rules rules;
    if (std::optional<std::string> reason = load_rules(files, argstring[2], rules))
      rules_error(con, argstring[2], *reason);

    RunFiles rf(files, scratch, argstring[1], upcase_ascii(argstring[1]));
    draw_frame(con, rf.shown, con.dev.utf8_locale());
    Tally tally;
    ListWindow window(con);
    Outcome o = guarded([&] { return listing_pass(rf, rules, window, tally); });
    if (o.failed()) file_error(con, rf, o);
    if (o.kind == Outcome::kListingMissing) tell(con, rf.listing + ": File not found", reason_of(o));
    draw_panel(con, tally);
    if (tally.status == 1) {
      o = guarded([&] { return replace_listing(rf); });
      if (o.failed()) file_error(con, rf, o);
    }
    restore_screen(con);
    if (o.kind == Outcome::kTempLeft) tell(con, "*** Warning: Can't remove TEMP-file 'TEMP.$$$'.", reason_of(o));
    return 0;
  } catch (const QuitRun& q) {
    return q.status;
  }
}

}  // namespace vmsel
