#include "run/run.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "common/ascii.h"
#include "common/dos_text.h"
#include "common/locale_charset.h"
#include "common/version.h"
#include "listing/dos_marks.h"
#include "listing/pass.h"
#include "listing/replace.h"
#include "rules/rules.h"
#include "run/options.h"
#include "screen/error_screen.h"
#include "screen/frame.h"
#include "screen/list_window.h"
#include "screen/panel.h"
#include "screen/text_cells.h"

namespace vmsel {

namespace {

void usage(Console& con) {
  con_printf(con, "\r\nVeldmar Mail-Selector V" VMSEL_VERSION " %s\r\n", kMakerNotice);
  con_printf(con, "~~~~~~~ %s\r\n", kMakerAddress);
  con_printf(con, "\r\nUsage  : VMSEL41b <Input File> <Config File>");
  con_printf(con, "\r\nExample: VMSEL41b C:\\VELDMAR\\DO1ZOV.ULS C:\\VELDMAR\\DO1ZOV.CFG\r\n\n\n");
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

// A name as the screen shows it, through the user's locale.
std::string screen_cells(std::string_view text) { return text_cells(locale_chars(text)); }

// The rules-file error goes to standard output, where the user's shell is.
RunEnd rules_error(Console& con, const char* path, const std::string& reason) {
  const std::string shown = escape_controls(upcase_ascii(path), con.dev.utf8_locale(), false);
  con_printf(con, "\r\n*** Error: Config File '%s' not found.", shown.c_str());
  return {1, {Report{path, ": cannot read the rules file", reason, ""}}, true};
}

// A scratch file's name with its directory ("TEMP.$$$" is made in the
// current one), so the shell's line says where.
std::string with_directory(FileOps& files, const std::string& path) {
  std::string dir;
  if (path.empty() || path[0] == '/' || !files.realpath(".", dir)) return path;
  return dir + (dir == "/" ? "" : "/") + path;
}

Report listing_report(RunFiles& rf, const Outcome& o) {
  const std::string& typed = rf.listing.typed;
  FileOps& files = rf.listing.files;
  const std::string reason = reason_of(o);
  switch (o.kind) {
    case Outcome::kListingMissing: return {typed, ": cannot open the listing", reason, ""};
    case Outcome::kTempRefused:
      return {with_directory(files, kTempName), ": cannot create the scratch file", reason, "; the listing is unchanged"};
    case Outcome::kListingUnreadable: return {typed, ": cannot read the listing", reason, "; it is unchanged"};
    case Outcome::kListingInUse: return {typed, ": cannot mark the listing", reason, "; it is unchanged"};
    case Outcome::kListingUnwritable:
      // A reason no errno names is someone else's change to the listing.
      return {typed, ": cannot replace the listing", reason, o.err != 0 ? "; it is unchanged" : "; nothing was replaced"};
    case Outcome::kListingHoldsRules:
      return {typed, " holds rules, not messages: are the two arguments swapped?", "nothing was changed", ""};
    case Outcome::kNotAListing: return {typed, ": does not look like a listing", reason, "; nothing was changed"};
    case Outcome::kScratchLeft:
      return {with_directory(files, o.left_name), ": cannot remove the scratch file", reason,
              "; the listing was replaced"};
    case Outcome::kDone: break;
  }
  return {};
}

// Ends the run on a file error: the scratch files go, and the message is
// shown on a cleared screen with the reason and the key that ends the run.
// A file the run could not remove, or must not, gets a line of its own.
RunEnd file_error(Console& con, RunFiles& rf, const std::string& shown, const Outcome& o) {
  ScratchFiles& scratch = rf.temp.scratch;
  FileOps& files = rf.listing.files;
  const ScratchFiles::Left left = scratch.remove_all(files);
  const std::string message = o.kind == Outcome::kTempRefused
                                  ? std::string("*** Error: Can't create TEMP-file 'TEMP.$$$'.")
                                  : "*** Error: Can't write ULS-file '" + screen_cells(shown) + "'.";
  RunEnd end{1, {listing_report(rf, o)}, true};
  const Report& report = end.reports.front();
  draw_error_screen(con, message, screen_cells(report.name) + report.what + " (" + report.reason + ")" + report.after);
  if (!o.left_name.empty())
    end.reports.push_back({with_directory(files, o.left_name), ": left in place", "not this run's to remove", ""});
  for (std::size_t i = 0; i < left.count; ++i)
    end.reports.push_back({with_directory(files, scratch.paths[left.items[i].slot]), ": cannot remove the scratch file",
                           std::strerror(left.items[i].err), ""});
  return end;
}

RunEnd short_command_line(Console& con, int arglengte, const char* const* argstring) {
  LoneOption option = lone_option(arglengte, argstring);
  if (option == LoneOption::kVersion) {
    con_printf(con, "%s", version_line().c_str());
    return {0, {}, false};
  }
  usage(con);
  // Asked-for help is no mistake to beep at.
  if (option == LoneOption::kHelp) return {0, {}, false};
  beep(con);
  return {1, {}, false};
}

}  // namespace

RunEnd select_mail(int arglengte, const char* const* argstring, Console& con, FileOps& files, ScratchFiles& scratch) {
  if (arglengte < 3) return short_command_line(con, arglengte, argstring);
  Rules rules;
  if (std::optional<std::string> reason = load_rules(files, argstring[2], rules))
    return rules_error(con, argstring[2], *reason);

  RunFiles rf(files, scratch, argstring[1]);
  const std::string shown = upcase_ascii(argstring[1]);
  draw_frame(con, screen_cells(shown));
  Tally tally;
  ListWindow window(con);
  Outcome o = listing_pass(rf, rules, window, tally);
  if (o.failed()) return file_error(con, rf, shown, o);
  // Told before the pause, so that a signal ending it leaves the line too.
  if (o.kind == Outcome::kListingMissing) tell_shell(con, listing_report(rf, o));
  draw_panel(con, tally);
  const CtrlZCut cut{o.ctrl_z_line, o.after_ctrl_z};
  if (tally.status == 1) {
    o = replace_listing(rf);
    if (o.failed()) return file_error(con, rf, shown, o);
  }
  restore_screen(con);
  RunEnd end;
  // Said once the bytes after the Ctrl-Z are gone with the old listing.
  if (cut.line != 0) end.reports.push_back({rf.listing.typed, ": " + ctrl_z_text(cut), "", ""});
  if (o.kind == Outcome::kScratchLeft) end.reports.push_back(listing_report(rf, o));
  return end;
}

void tell_shell(Console& con, const Report& report) {
  con.dev.write_stderr(stderr_line(report, con.dev.utf8_locale()));
}

int report_end(Console& con, const RunEnd& end) {
  for (const Report& report : end.reports) tell_shell(con, report);
  if (end.awaits_key) {
    beep(con);
    getch(con);
    con_printf(con, "\r\n");
  }
  return end.status;
}

int with_output_checked(Device& dev, int status) {
  if (const int err = dev.stdout_error(); err != 0) {
    dev.write_stderr(stderr_line({"", "cannot write to standard output", std::strerror(err), ""}, dev.utf8_locale()));
    status = 1;
  }
  return dev.stderr_error() != 0 ? 1 : status;
}

int run(int arglengte, const char* const* argstring, Console& con, FileOps& files, ScratchFiles& scratch) {
  RunEnd end;
  try {
    end = select_mail(arglengte, argstring, con, files, scratch);
  } catch (const std::bad_alloc&) {
    scratch.remove_all(files);
    end = {1, {Report{"", "out of memory", std::strerror(ENOMEM), ""}}, false};
  } catch (const std::exception& e) {
    scratch.remove_all(files);
    end = {1, {Report{"", "the run stopped on a failure it did not foresee", e.what(), ""}}, false};
  }
  return report_end(con, end);
}

}  // namespace vmsel
