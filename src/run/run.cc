#include "run/run.h"

#include <fcntl.h>

#include "common/dos_text.h"
#include "listing/pass.h"
#include "rules/rules.h"
#include "screen/frame.h"
#include "screen/panel.h"

namespace vmsel {

namespace {

void usage(Console& con) {
  con_printf(con, "\r\nVeldmar Mail-Selector V1.41b %s\r\n", kMakerNotice);
  con_printf(con, "~~~~~~~ %s\r\n", kMakerAddress);
  con_printf(con, "\r\nUsage  : VMSEL41b <Input File> <Config File>");
  con_printf(con, "\r\nExample: VMSEL41b C:\\VELDMAR\\DO1ZOV.ULS C:\\VELDMAR\\DO1ZOV.CFG\r\n\n\n");
  beep(con);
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
      usage(con);
      return 1;
    }
    Rules rules;
    load_rules(con, files, argstring[2], rules);

    ListingFiles lf{files, scratch, argstring[1], upcase_ascii(argstring[1])};
    draw_frame(con, lf.shown, con.dev.utf8_locale());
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
