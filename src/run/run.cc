#include "run/run.h"

#include <fcntl.h>

#include "common/dos_text.h"
#include "listing/pass.h"
#include "rules/rules.h"
#include "run/options.h"
#include "screen/frame.h"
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

// The rules file is opened under its name as typed; only the message shows
// it upper-cased.
void load_rules(Console& con, FileOps& files, const char* path, Rules& rules) {
  int fd = files.open(path, O_RDONLY);
  if (fd < 0) {
    con_printf(con, "\r\n*** Error: Config File '%s' not found.", upcase_ascii(path).c_str());
    quit(con);
  }
  DosReader in(files, fd);
  read_rules(in, rules);
  files.close(fd);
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
    load_rules(con, files, argstring[2], rules);

    ListingFiles lf{files, scratch, argstring[1], upcase_ascii(argstring[1])};
    draw_frame(con, lf.shown);
    Tally tally;
    listing_pass(con, lf, rules, tally);
    draw_panel(con, tally);
    replace_listing(con, lf, tally);
    restore_screen(con);
    return 0;
  } catch (const QuitRun& q) {
    return q.status;
  }
}

}  // namespace vmsel
