#include "run/run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "common/ascii.h"
#include "common/dos_text.h"
#include "common/locale_charset.h"
#include "common/signals.h"
#include "common/version.h"
#include "listing/pass/dos_marks.h"
#include "listing/decide/explain.h"
#include "listing/pass/pass.h"
#include "listing/files/replace.h"
#include "listing/files/rules_file.h"
#include "listing/decide/rules_shape.h"
#include "listing/review/review_copy.h"
#include "rules/rules.h"
#include "common/any_case.h"
#include "run/options.h"
#include "run/summary.h"
#include "screen/error_screen.h"
#include "screen/frame.h"
#include "screen/list_window.h"
#include "screen/panel.h"
#include "screen/review.h"
#include "screen/text_cells.h"

namespace vmsel {

namespace {

void usage(Console& con) {
  con_printf(con, "\r\nVeldmar Mail-Selector V" VMSEL_VERSION " %s\r\n", kMakerNotice);
  con_printf(con, "~~~~~~~ %s\r\n", kMakerAddress);
  con_printf(con, "\r\nUsage  : VMSEL41b <Input File> <Config File>");
  con_printf(con, "\r\nExample: VMSEL41b C:\\VELDMAR\\DO1ZOV.ULS C:\\VELDMAR\\DO1ZOV.CFG\r\n\n\n");
}

// What --help adds after the usage text.
constexpr const char* kOptionsHelp =
    "Option : -s, --summary  then one line on standard output: what was selected\r\n"
    "         -r, --review   after the summary, look through the marked listing on\r\n"
    "                        the whole terminal: each line with why it is in or\r\n"
    "                        out, Get and the bar; h shows the keys, Space\r\n"
    "                        changes a mark, '-' and '+' make a rule of the line\r\n"
    "                        (added to the rules file on writing), u takes it\r\n"
    "                        back, Enter writes, Esc leaves it unchanged (asking\r\n"
    "                        first after changes)\r\n"
    "         --fresh        a '*' left in column 1 by an earlier run is taken as\r\n"
    "                        a blank, so the rules decide every line again\r\n"
    "         -h, --help     this text; --version: the program's version\r\n"
    "         --             ends the options: a name after it may begin with '-'\r\n";

// The rules file as it was read, and the line the first rule added to it
// would get.
struct RulesNoted {
  RulesRead read;
  int next_line = 1;
};
// Reads the rules file under its name as typed, look told of each line;
// why it cannot be used, if it cannot (it cannot be read, it is UTF-16
// text, holds NUL bytes, or is a listing: one typed where the rules go
// would select every message). Anything but a regular file is refused,
// and opening does not wait, so a FIFO or a device cannot hold the run.
// With noted, notes the file as it was read.
Outcome load_rules(FileOps& files, const char* path, Rules& rules, RulesLook& look, RulesNoted* noted = nullptr) {
  int opened = -1;
  const Outcome refused = open_regular(files, path, Outcome::kRulesUnreadable, opened);
  OwnedFd fd(files, opened);
  if (refused.failed()) return refused;
  DosReader in(files, fd.get());
  if (Outcome o = read_rules(in, rules, &look); o.failed()) return o;
  if (refused_as_listing(look.shape)) return failure(Outcome::kRulesListing, 0);
  if (noted != nullptr) {
    noted->read.name = path;
    if (files.fstat(fd.get(), &noted->read.read_as) != 0) return failure(Outcome::kRulesUnreadable, errno);
    RulesEnding ending;
    if (!read_ending(files, fd.get(), ending)) return failure(Outcome::kRulesUnreadable, errno);
    noted->next_line = ending.next_line();
  }
  return {};
}

// Whether the file at path reads as a rules file: it holds a key, and does
// not read as a listing. Given as the listing beside a rules file that
// reads as one, the two are swapped, which the listing's refusal says.
bool reads_as_rules(FileOps& files, const char* path) {
  int opened = -1;
  const Outcome refused = open_regular(files, path, Outcome::kRulesUnreadable, opened);
  OwnedFd fd(files, opened);
  if (refused.failed()) return false;
  DosReader in(files, fd.get());
  const auto rules = std::make_unique<Rules>();
  RulesLook look(*rules, nullptr);
  return !read_rules(in, *rules, &look).failed() && look.shape.key_lines > 0 && !refused_as_listing(look.shape);
}

// What the shell is told of rules that are read, though not as the user
// may think: none at all, or a limit not read as written.
std::vector<Outcome> rules_notes(const std::string& typed, const RulesLook& look) {
  std::vector<Outcome> notes;
  if (look.shape.key_lines == 0) {
    notes.push_back(Outcome{Outcome::kRulesNoRule});
    notes.back().name = typed;
  }
  // In the file's order, as vmsel-check tells them.
  std::vector<LineNote> unread_lines;
  for (const LineNote& unread : look.limits_unread)
    if (unread.line != 0) unread_lines.push_back(unread);
  std::sort(unread_lines.begin(), unread_lines.end(),
            [](const LineNote& a, const LineNote& b) { return a.line < b.line; });
  for (const LineNote& unread : unread_lines) {
    Outcome o{Outcome::kRulesLimitUnread};
    o.name = typed + ":" + std::to_string(unread.line);
    o.why_text = unread.text;
    notes.push_back(std::move(o));
  }
  return notes;
}

// A name as a shell takes it back: as it is when it holds nothing a shell
// reads otherwise, else in single quotes.
std::string shell_word(std::string_view name) {
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return ascii_letter(c) || ascii_digit(c) || std::string_view("._-/+:,@%").find(c) != std::string_view::npos;
  });
  if (plain) return std::string(name);
  std::string out = "'";
  for (char c : name) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A run takes one listing: given more names, the user likely meant each of
// them but the last as a listing, and the last as their rules file. The
// names are written as the shell takes them back, so the lines can be
// pasted: a control byte as its escape, but a backslash as it is.
Outcome one_listing_a_run(const std::vector<const char*>& args, bool utf8) {
  auto word = [utf8](const char* name) { return shell_word(escape_controls(name, utf8, false)); };
  const std::size_t last = args.size() - 1;
  std::string listings;
  for (std::size_t i = 1; i < last; ++i) listings += (i > 1 ? " " : "") + word(args[i]);
  const std::string rules = word(args[last]);
  Outcome o{Outcome::kOneListingARun};
  o.why_text = "a run takes one listing, then its rules file; for several: for f in " + listings +
               "; do VMSEL41b \"$f\" " + rules + "; done (or vmsel-check " + rules + " " + listings +
               " to see them all at once)";
  return o;
}

// A name as the screen shows it, through the user's locale.
std::string screen_cells(std::string_view text) { return text_cells(locale_chars(text)); }

// The rules-file error goes to standard output, where the user's shell is.
RunEnd rules_error(Console& con, const char* path, Outcome o) {
  const std::string shown = escape_controls(upcase_ascii(path), con.dev.utf8_locale(), false);
  if (o.kind == Outcome::kRulesUtf16)
    con_printf(con, "\r\n*** Error: Config File '%s' is UTF-16 text.", shown.c_str());
  else if (o.kind == Outcome::kRulesNul)
    con_printf(con, "\r\n*** Error: Config File '%s' holds NUL bytes.", shown.c_str());
  else if (o.kind == Outcome::kRulesListing)
    con_printf(con, "\r\n*** Error: Config File '%s' looks like a listing.", shown.c_str());
  else
    con_printf(con, "\r\n*** Error: Config File '%s' not found.", shown.c_str());
  RunEnd end{1, {std::move(o)}, true};
  end.key_after_lines = true;
  return end;
}

// A scratch file's name with its directory ("TEMP.$$$" is made in the
// current one), so the shell's line says where.
std::string with_directory(FileOps& files, const std::string& path) {
  std::string dir;
  if (path.empty() || path[0] == '/' || !files.realpath(".", dir)) return path;
  return dir + (dir == "/" ? "" : "/") + path;
}

// The outcome with the file its line names: the listing as typed, or the
// scratch file with its directory.
Outcome named(RunFiles& rf, Outcome o) {
  FileOps& files = rf.listing.files;
  switch (o.kind) {
    case Outcome::kTempRefused: o.name = with_directory(files, kTempName); break;
    case Outcome::kScratchLeft: o.name = with_directory(files, o.left_name); break;
    case Outcome::kCopyChanged: o.name = with_directory(files, o.name); break;
    // Named by the run: the rules file as typed.
    case Outcome::kRulesUnwritable:
    case Outcome::kRulesChangedSinceRead:
    case Outcome::kRulesAdded: break;
    default: o.name = rf.listing.typed; break;
  }
  return o;
}

// Ends the run early, with status 1 and o's line: the scratch files go,
// and a file the run could not remove, or must not, gets a line of its own
// after it.
RunEnd ended_early(RunFiles& rf, const Outcome& o, bool awaits_key) {
  ScratchFiles& scratch = rf.temp.scratch;
  FileOps& files = rf.listing.files;
  const ScratchFiles::Left left = scratch.remove_all(files);
  RunEnd end{1, {named(rf, o)}, awaits_key};
  if (!o.left_name.empty()) {
    Outcome in_place{Outcome::kLeftInPlace};
    in_place.name = with_directory(files, o.left_name);
    end.reports.push_back(std::move(in_place));
  }
  for (std::size_t i = 0; i < left.count; ++i) {
    Outcome not_removed = failure(Outcome::kScratchNotRemoved, left.items[i].err);
    not_removed.name = with_directory(files, scratch.paths[left.items[i].slot]);
    end.reports.push_back(std::move(not_removed));
  }
  return end;
}

// Ends the run on a file error, the message shown on a cleared screen
// with the reason and the key that ends the run.
RunEnd file_error(Console& con, RunFiles& rf, const std::string& shown, const Outcome& o) {
  RunEnd end = ended_early(rf, o, true);
  const std::string message = o.kind == Outcome::kTempRefused
                                  ? std::string("*** Error: Can't create TEMP-file 'TEMP.$$$'.")
                                  : "*** Error: Can't write ULS-file '" + screen_cells(shown) + "'.";
  const Report report = describe(end.reports.front());
  draw_error_screen(con, message, screen_cells(report.name) + report.what + " (" + report.reason + ")" + report.after);
  return end;
}

// The rules file could not take the rules made in the review: nothing is
// written, and the message waits on a cleared screen for the key.
RunEnd rules_write_error(Console& con, RunFiles& rf, const Outcome& o) {
  RunEnd end = ended_early(rf, o, true);
  const Report report = describe(end.reports.front());
  draw_error_screen(con, "*** Error: Can't write Config File '" + screen_cells(upcase_ascii(o.name)) + "'.",
                    screen_cells(report.name) + report.what + " (" + report.reason + ")" + report.after);
  return end;
}

RunEnd short_command_line(Console& con, Asked asked) {
  if (asked == Asked::kVersion) {
    con_printf(con, "%s", version_line().c_str());
    return {0, {}, false};
  }
  usage(con);
  // Asked-for help is no mistake to beep at.
  if (asked == Asked::kHelp) {
    con_printf(con, "%s", kOptionsHelp);
    return {0, {}, false};
  }
  beep(con);
  return {1, {}, false};
}

// A mistyped option is no name of a listing that is missing: the run is
// refused before anything is read.
RunEnd unknown_option(const char* word) {
  Outcome o{Outcome::kUnknownOption};
  o.name = word;
  const std::string_view meant = meant_option(word);
  o.why_text = meant.empty() ? "a name that begins with '-' goes after --"
                             : "did you mean " + std::string(meant) + "?";
  return {1, {std::move(o)}, false};
}

// What the pass needs to leave for the review: the rules' origins, and
// the index of the marked copy, filled as the lines go to the window.
struct ReviewInput {
  RuleOrigins origins;
  std::unique_ptr<ReviewIndex> index;
  std::string rules_name;  // as the reasons give it
  RulesNoted rules_file;
  bool fresh = false;
};

// A change by hand as it is to be written, once the pass has run again
// too: the line, the change, and its column 1 as decided.
struct HandMark {
  std::uint64_t line;
  ReviewChange change;
  char as_decided;
};

// What the user asked to be written: the rules lines made, with the rules
// they make (as the review decided by them), and the changes by hand.
struct Reviewed {
  std::vector<std::string> added;
  std::unique_ptr<Rules> rules;
  std::vector<HandMark> marks;
};

// The review of the marked copy, from the keys the user presses: kDone
// when the user asked for the copy to be written (what to write is then
// in `out`), kReviewLeft when the user left it; a failure otherwise.
Outcome look_through(Console& con, RunFiles& rf, const Rules& rules, ReviewInput& in, const Tally& tally,
                     Reviewed& out) {
  TempFile& t = rf.temp;
  const Classifier classifier(rules);
  ReviewCopy copy(t.files, t.fd.get(), *in.index, classifier, {rules, in.origins, in.rules_name},
                  {&rf.listing, in.fresh, in.rules_file.next_line});
  Review r = start_review(copy, tally, rules.MAXGET);
  r.name = screen_cells(upcase_ascii(rf.listing.typed));
  r.rules_name = in.rules_name;
  // Nothing typed before the review is seen may write the listing.
  con.dev.drop_typed_ahead();
  fit_review_screen(con, r, copy);
  draw_review(con, r);
  WorkOnScreen work(con);
  while (r.end == Review::End::kNone) {
    const int key = work.read_key();
    if (key == kKeyResize) {
      fit_review_screen(con, r, copy);
    } else {
      work.start();
      review_key(r, copy, key, &work);
    }
    draw_review(con, r);
  }
  // What follows draws on the run's screen.
  resize(con.screen, TextScreen::kWidth, TextScreen::kHeight);
  if (r.end == Review::End::kLeave) return Outcome{Outcome::kReviewLeft};
  out.added = r.added;
  if (!r.added.empty()) out.rules = std::make_unique<Rules>(copy.rules());
  for (const auto& [n, change] : r.changes) {
    const char before = in.index->before_mark(n);
    out.marks.push_back({n, change, before != 0 ? before : change.in_copy});
  }
  return {};
}

// Column 1 of each line changed by hand, in the copy open in t, where its
// index says the line starts and whether the pass marked it: the sums and
// the counts take the changes in (each as the review counted it, against
// the rules it ended with, which made the copy), the copy is flushed
// again.
Outcome put_hand_marks(TempFile& t, const ReviewIndex& index, const std::vector<HandMark>& marks, Tally& tally,
                       RunCounts& counts) {
  if (marks.empty()) return {};
  // The copy is read and changed only once the flush of the pass is done,
  // and only while it is as the pass left it; then it is flushed again.
  if (Outcome flushed = t.flushed.valid() ? t.flushed.get() : Outcome{}; flushed.failed()) return flushed;
  if (Outcome o = still_as_made(t.files, t.fd.get(), t.as_made, kTempName); o.failed()) return o;
  CopyPlaces places(t.files, t.fd.get(), index);
  std::vector<ColumnOne> columns;
  for (const HandMark& m : marks) {
    off_t at = 0;
    if (Outcome o = places.start_of(m.line, at); o.failed()) return o;
    const char in_copy = index.before_mark(m.line) != 0 ? '*' : m.as_decided;
    columns.push_back({at, in_copy, m.change.marked ? '*' : ' '});
    if (m.change.marked == m.change.rules_marked) continue;
    const std::uint32_t size = m.change.size;
    tally.getBYTES += m.change.marked ? size : 0 - std::uint64_t{size};
    tally.totBYTES += m.change.marked ? size : 0 - std::uint64_t{size};
    counts.selected += m.change.marked ? 1 : -1;
  }
  if (Outcome o = places.put_marks(columns); o.failed()) return o;
  if (Outcome o = note_as_made(t.files, t.fd.get(), t.as_made); o.failed()) return o;
  std::promise<Outcome> done;
  done.set_value({});
  t.flushed = done.get_future();
  return {};
}

// The review, then, where the user asked for it, the copy as it is to be
// written: with rules made, the listing is passed again into a new copy,
// as a run with the new rules file would pass it; then the changes by
// hand. kDone with the copy ready, kReviewLeft, or a failure.
Outcome review(Console& con, RunFiles& rf, const Rules& rules, ReviewInput& in, Tally& tally, RunCounts& counts,
               std::vector<std::string>& added) {
  Reviewed asked;
  if (Outcome o = look_through(con, rf, rules, in, tally, asked); o.failed() || o.kind == Outcome::kReviewLeft)
    return o;
  added = asked.added;
  if (added.empty()) return put_hand_marks(rf.temp, *in.index, asked.marks, tally, counts);
  const Rules& now = *asked.rules;
  // The first index goes before the second is made: a listing of millions
  // of lines needs only one.
  in.index.reset();
  in.index = std::make_unique<ReviewIndex>(now, in.fresh);
  ReviewIndex& index = *in.index;
  LineSink* const sinks[] = {&index};
  tally = {};
  PassResult found;
  if (Outcome o = listing_pass_again(rf, now, sinks, tally, &index, &found); o.failed()) return o;
  counts = {found.messages, found.selected};
  return put_hand_marks(rf.temp, index, asked.marks, tally, counts);
}

RunEnd review_left(Console& con, RunFiles& rf) {
  RunEnd end = ended_early(rf, Outcome{Outcome::kReviewLeft}, false);
  restore_screen(con);
  return end;
}

RunEnd marking(Console& con, FileOps& files, ScratchFiles& scratch, const char* const* argstring,
               const RunArgs& given) {
  Rules rules;
  ReviewInput in;
  OriginRecorder recorder(in.origins);
  RulesLook look(rules, given.review ? &recorder : nullptr);
  const NameFound rules_name = name_in_any_case(files, argstring[2]);
  Outcome loaded = load_rules(files, rules_name.name.c_str(), rules, look, given.review ? &in.rules_file : nullptr);
  const bool swapped =
      loaded.kind == Outcome::kRulesListing && reads_as_rules(files, name_in_any_case(files, argstring[1]).name.c_str());
  if (swapped) loaded = {};
  if (Outcome o = std::move(loaded); o.failed()) {
    o.name = rules_name.name;
    o.hint = rules_name.hint;
    const bool listing = o.kind == Outcome::kRulesListing;
    RunEnd end = rules_error(con, argstring[2], std::move(o));
    if (listing && given.args.size() > 3) end.reports.push_back(one_listing_a_run(given.args, con.dev.utf8_locale()));
    return end;
  }

  const NameFound listing_name = name_in_any_case(files, argstring[1]);
  RunFiles rf(files, scratch, listing_name.name);
  const std::string shown = upcase_ascii(argstring[1]);
  draw_frame(con, screen_cells(shown));
  // Once the screen is up, which holds them until it is given back.
  if (!swapped)
    for (const Outcome& note : rules_notes(argstring[2], look)) tell_shell(con, note);
  Tally tally;
  ListWindow window(con);
  FreshMarks fresh;
  std::vector<LineSink*> sinks{&window};
  FirstColumn* first = given.fresh ? &fresh : nullptr;
  if (given.review) {
    in.rules_name = screen_cells(argstring[2]);
    in.fresh = given.fresh;
    in.index = std::make_unique<ReviewIndex>(rules, given.fresh);
    ReviewIndex& index = *in.index;
    sinks.insert(sinks.begin(), &index);
    first = &index;
  }
  PassResult found;
  Outcome o = listing_pass(rf, rules, sinks, tally, first, &found);
  if (o.failed()) return file_error(con, rf, shown, o);
  // 1 when the listing was there to be read.
  const std::uint8_t status = o.kind == Outcome::kListingMissing ? 0 : 1;
  RunCounts counts{found.messages, found.selected};
  // Told before the pause, so that a signal ending it leaves the line too.
  if (o.kind == Outcome::kListingMissing) {
    Outcome missing = named(rf, o);
    missing.hint = listing_name.hint;
    tell_shell(con, missing);
  }
  const bool reviewed = given.review && status == 1;
  draw_panel(con, tally, status, !reviewed);
  std::vector<std::string> added;
  if (reviewed) {
    const Outcome looked = review(con, rf, rules, in, tally, counts, added);
    if (looked.kind == Outcome::kReviewLeft) return review_left(con, rf);
    if (looked.failed()) return file_error(con, rf, shown, looked);
  }
  // First the rules file, then the listing: a rules file that cannot take
  // the rules leaves both as they were.
  if (!added.empty()) {
    // The copy was made from the listing as it was read: one changed since
    // would be refused anyway, and then the rules must not have been added.
    if (Outcome o = check_unchanged(rf.listing); o.failed()) return file_error(con, rf, shown, o);
    const std::string rules_shown = escape_controls(argstring[2], con.dev.utf8_locale(), false);
    tell_rules_on_signal(rules_shown);
    if (Outcome w = add_rules_lines(files, scratch, in.rules_file.read, added); w.failed()) {
      w.name = argstring[2];
      return rules_write_error(con, rf, w);
    }
    counts.rules_added = added.size();
    counts.rules_file = rules_shown;
  }
  if (status == 1) {
    o = replace_listing(rf);
    if (o.failed()) {
      RunEnd end = file_error(con, rf, shown, o);
      if (!added.empty()) {
        Outcome kept{Outcome::kRulesAdded};
        kept.name = argstring[2];
        end.reports.push_back(std::move(kept));
      }
      return end;
    }
  }
  restore_screen(con);
  RunEnd end;
  end.replaced = status == 1;
  // Said once the bytes after the Ctrl-Z are gone with the old listing.
  if (found.cut.line != 0) {
    Outcome told{Outcome::kCtrlZCut};
    told.why_text = ctrl_z_text(found.cut);
    end.reports.push_back(named(rf, std::move(told)));
  }
  if (o.kind == Outcome::kScratchLeft) end.reports.push_back(named(rf, o));
  // Held back by a device showing the screen until it is given back.
  if (given.summary)
    con.dev.write_stdout(
        summary_line(escape_controls(argstring[1], con.dev.utf8_locale(), false), status, tally, counts));
  return end;
}

}  // namespace

RunEnd select_mail(int arglengte, const char* const* argstring, Console& con, FileOps& files, ScratchFiles& scratch) {
  const RunArgs given = take_options(arglengte, argstring);
  if (given.unknown != nullptr) return unknown_option(given.unknown);
  if (given.asked != Asked::kRun || given.args.size() < 3) return short_command_line(con, given.asked);
  // Before anything is read: a review nobody can see or answer would
  // leave the listing as it was, or worse, hold the run.
  if (given.review && !con.dev.can_show_screen())
    return {1, {Outcome{Outcome::kReviewNeedsTerminal}}, false};
  tell_on_signal(escape_controls(given.args[1], con.dev.utf8_locale()));
  return marking(con, files, scratch, given.args.data(), given);
}

void tell_shell(Console& con, const Outcome& o) { con.dev.write_stderr(stderr_line(o, con.dev.utf8_locale())); }

int report_end(Console& con, const RunEnd& end) {
  // A key wait right after the lines is said at the end of the last one.
  const bool key_follows = end.awaits_key && end.key_after_lines && con.dev.shows_messages();
  for (std::size_t i = 0; i < end.reports.size(); ++i) {
    std::string line = stderr_line(end.reports[i], con.dev.utf8_locale());
    if (key_follows && i + 1 == end.reports.size()) line.insert(line.size() - 1, kKeyFollows);
    con.dev.write_stderr(line);
  }
  if (end.awaits_key) {
    beep(con);
    // Without a screen nobody sees what the key would end: the run ends at once.
    if (con.dev.shows_messages()) getch(con);
    con_printf(con, "\r\n");
  }
  return end.status;
}

int with_output_checked(Device& dev, const RunEnd& end) {
  int status = end.status;
  if (const int err = dev.stdout_error(); err != 0) {
    Outcome unwritten = failure(Outcome::kStdoutUnwritable, err);
    unwritten.listing_replaced = end.replaced;
    dev.write_stderr(stderr_line(unwritten, dev.utf8_locale()));
    status = 1;
  }
  return dev.stderr_error() != 0 ? 1 : status;
}

int run(int arglengte, const char* const* argstring, Console& con, FileOps& files, ScratchFiles& scratch) {
  return run_to_end(arglengte, argstring, con, files, scratch).status;
}

RunEnd run_to_end(int arglengte, const char* const* argstring, Console& con, FileOps& files, ScratchFiles& scratch) {
  RunEnd end;
  try {
    end = select_mail(arglengte, argstring, con, files, scratch);
  } catch (const std::exception& e) {
    // Memory that runs out ends the run before this, by the new-handler.
    scratch.remove_all(files);
    Outcome unforeseen{Outcome::kUnforeseen};
    unforeseen.why_text = e.what();
    end = {1, {std::move(unforeseen)}, false};
  }
  end.status = report_end(con, end);
  return end;
}

}  // namespace vmsel
