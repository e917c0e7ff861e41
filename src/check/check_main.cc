#include "check/check_main.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "check/dry_run.h"
#include "check/file_warnings.h"
#include "check/near_miss.h"
#include "check/row_writer.h"
#include "check/rules_check.h"
#include "check/size_picture.h"
#include "check/text_rows.h"
#include "check/tsv_rows.h"
#include "check/usage.h"
#include "common/any_case.h"
#include "common/dos_text.h"
#include "common/escapes.h"
#include "common/version.h"
#include "listing/decide/classify.h"
#include "listing/pass/dos_marks.h"

namespace vmsel::check {

namespace {

constexpr const char* kUsage =
    "Usage: vmsel-check [--tsv] [--usage] [--sizes] [--fresh] RULES [LISTING...]\n"
    "Checks a rules file of VMSEL41b and, given listings, shows what VMSEL41b\n"
    "would do with each of their lines, without changing any file.\n"
    "\n"
    "  RULES     the rules file (.CFG): each line that does something other\n"
    "            than it seems to, as FILE:LINE: warning: ..., then a summary\n"
    "  LISTING   a listing (.ULS): each line's outcome and why, then the totals;\n"
    "            several listings each in turn, as runs one after another\n"
    "            would take them, then the totals over all\n"
    "  --tsv     with a listing, only a line per listing line, tab-separated:\n"
    "            listing, line number, outcome, size, rules-file line, rule\n"
    "            kind, message number\n"
    "  --fresh   with a listing, a '*' in column 1 is taken as a blank, as\n"
    "            VMSEL41b --fresh takes it: the rules decide every line\n"
    "  --usage   with a listing, after the dry run, each rules line that holds\n"
    "            an entry, a word or a limit, and what it decided in the\n"
    "            listings, with a bar (with --tsv, tab-separated under a header\n"
    "            row)\n"
    "  --sizes   with a listing, only a picture of the messages' sizes: how\n"
    "            many in each size class, their Kb, how many are selected, and\n"
    "            what >MAXSIZE and >MAXGET leave out (with --tsv, as rows)\n"
    "  --help    this text\n"
    "  --version the version\n"
    "\n"
    "With a listing, the lines go to standard output and the warnings to\n"
    "standard error.\n"
    "\n"
    "Exit status: RULES alone: 0 no warning, 1 warnings; with a LISTING: 0 the\n"
    "dry run ran, warnings or not; 2 a file cannot be read or wrong arguments.\n";

// The forms of standard output, each chosen by its option; the first is
// the one without an option, and the others need a listing. Each has its
// rows and, for --sizes, its picture of the sizes.
struct Form {
  const char* option;
  using Make = std::unique_ptr<RowWriter> (*)(const RulesReport& report, const Look& look);
  Make make;
  Make make_sizes;
};
constexpr Form kForms[] = {{"", text_rows, text_sizes}, {"--tsv", tsv_rows, tsv_sizes}};

struct Args {
  bool help = false, version = false, usage = false, fresh = false, sizes = false;
  const Form* form = &kForms[0];
  std::vector<const char*> files;  // the rules file, then the listings
};

// The form an option chooses; nullptr for an option that chooses none.
const Form* form_named(const char* option) {
  for (const Form& f : kForms)
    if (f.option[0] != '\0' && std::strcmp(option, f.option) == 0) return &f;
  return nullptr;
}

// kBadArguments, saying why, when the arguments are wrong.
Outcome parse_args(int argc, const char* const* argv, Args& args) {
  auto wrong = [](std::string why) {
    Outcome o{Outcome::kBadArguments};
    o.why_text = std::move(why);
    return o;
  };
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (options && std::strcmp(a, "--") == 0) {
      options = false;
    } else if (options && std::strcmp(a, "--help") == 0) {
      args.help = true;
    } else if (options && std::strcmp(a, "--version") == 0) {
      args.version = true;
    } else if (const Form* form = options ? form_named(a) : nullptr) {
      args.form = form;
    } else if (options && std::strcmp(a, "--usage") == 0) {
      args.usage = true;
    } else if (options && std::strcmp(a, "--fresh") == 0) {
      args.fresh = true;
    } else if (options && std::strcmp(a, "--sizes") == 0) {
      args.sizes = true;
    } else if (options && a[0] == '-' && a[1] != '\0') {
      return wrong(std::string(a) + ": unknown option (try --help)");
    } else {
      args.files.push_back(a);
    }
  }
  if (args.help || args.version) return {};
  if (args.files.empty()) return wrong("no rules file given (try --help)");
  for (const auto& [given, name] :
       {std::pair{args.form != &kForms[0], args.form->option}, std::pair{args.usage, "--usage"},
        std::pair{args.sizes, "--sizes"}})
    if (given && args.files.size() < 2) return wrong(std::string(name) + ": needs a listing (try --help)");
  if (args.sizes && args.usage) return wrong("--sizes: prints only the picture, not with --usage (try --help)");
  return {};
}

// What the stderr line says of a failure, after the file it names.
std::string failure_text(const Outcome& o) {
  switch (o.kind) {
    case Outcome::kRulesUtf16: return std::string(kUtf16Rules);
    case Outcome::kRulesNul: return std::string(kNulRules) + " (" + std::string(kNulRulesHint) + ")";
    default: return reason_of(o);
  }
}

// Tells the failure on standard error; vmsel-check's status for it.
int fail(TextOut& err, const Outcome& o) {
  err << "vmsel-check: " << o.name << (o.name.empty() ? "" : ": ") << failure_text(o) << o.hint << '\n';
  err.flush();
  return 2;
}

// The failure, naming the file as the stream shows it.
Outcome naming(Outcome o, std::string_view name) {
  o.name = name;
  return o;
}

// The status, or 2 where either stream cannot be written: a full disk
// under standard error ends the run as one under standard output does.
int finished(int status, TextOut& out, TextOut& err) {
  if (!out.flush()) return fail(err, naming(failure(Outcome::kStdoutUnwritable, out.error()), "standard output"));
  return err.flush() ? status : 2;
}

// A file's name as each stream writes it, as VMSEL41b writes names: its
// control bytes escaped, so that a name can neither act on the terminal
// nor split a row, and on standard error its backslashes doubled too, so
// the line reads back unambiguously.
struct ShownName {
  std::string out, err;
};
ShownName shown(std::string_view name, bool utf8) {
  return {escape_controls(name, utf8, false), escape_controls(name, utf8)};
}

void write_warnings(TextOut& out, const RulesReport& report, std::string_view rules) {
  for (const Warning& w : report.warnings) {
    out << rules;
    if (w.line > 0) out << ':' << static_cast<unsigned long long>(w.line);
    out << ": warning: " << w.text << '\n';
  }
  // warning_count counts past the kept ones: with 10 kept of 12 counted, the last line tells of 2
  // more.
  const std::uint64_t hidden = report.warning_count - report.warnings.size();
  if (hidden > 0)
    out << rules << ": warning: " << count_of(hidden, "more warning") << " not shown (only the first "
        << static_cast<unsigned long long>(kKeptWarnings) << " are listed)\n";
}

// Opens a file under the name VMSEL41b would open for the one typed (the
// one name that differs from it only in case, where it leads to nothing);
// a failure names it as typed, with the near names when there are several.
Outcome open_as_typed(FileOps& files, const NameFound& found, std::string_view typed_shown, Outcome::Kind kind,
                      int& opened) {
  Outcome o = open_regular(files, found.name.c_str(), kind, opened);
  if (!o.failed()) return o;
  o = naming(o, typed_shown);
  o.hint = found.hint;
  return o;
}

// After the rules' use: lines marked by an earlier run are selected again
// whatever the rules say, so no rule decides them, and a rule that only
// they would have met reads as having decided nothing.
std::string marked_before_note(std::uint64_t marked) {
  return count_of(marked, "line") + (marked == 1 ? " was" : " were") +
         " marked before (a '*' in column 1): selected again whatever the rules say, so no rule above decided " +
         (marked == 1 ? "it" : "them") + "; --fresh shows what the rules decide on " + (marked == 1 ? "it" : "them") +
         "\n";
}

// Each listing can be opened, so that a wrong name is told before any
// output; each is opened again when its turn comes.
Outcome listings_open(FileOps& files, const std::vector<NameFound>& listings, const std::vector<const char*>& typed,
                      bool utf8) {
  for (std::size_t i = 0; i < listings.size(); ++i) {
    int opened = -1;
    const Outcome o =
        open_as_typed(files, listings[i], escape_controls(typed[i], utf8), Outcome::kListingUnreadable, opened);
    OwnedFd fd(files, opened);
    if (o.failed()) return o;
  }
  return {};
}

}  // namespace

int check_main(int argc, const char* const* argv, FileOps& files, TextOut& out, TextOut& err, bool utf8,
               std::size_t width) {
  Args args;
  if (Outcome o = parse_args(argc, argv, args); o.failed()) {
    o.why_text = escape_controls(o.why_text, utf8);
    return fail(err, o);
  }
  if (args.help || args.version) {
    out << (args.help ? kUsage : "vmsel-check " VMSEL_VERSION "\n");
    return finished(0, out, err);
  }

  const ShownName rules_name = shown(args.files[0], utf8);
  const std::vector<const char*> listings(args.files.begin() + 1, args.files.end());
  std::vector<NameFound> found;
  for (const char* typed : listings) found.push_back(name_in_any_case(files, typed));
  int opened = -1;
  const Outcome rules_open = open_as_typed(files, name_in_any_case(files, args.files[0]), rules_name.err,
                                           Outcome::kRulesUnreadable, opened);
  OwnedFd rules_in(files, opened);
  if (rules_open.failed()) return fail(err, rules_open);
  if (Outcome o = listings_open(files, found, listings, utf8); o.failed()) return fail(err, o);

  RulesReport report;
  {
    DosReader reader(files, rules_in.get());
    check_rules(reader, report);
    if (report.read.failed()) return fail(err, naming(report.read, rules_name.err));
    if (reader.bytes_after_ctrl_z()) warn_ctrl_z(report);
    warn_whole_file(report, !listings.empty());
  }
  // In a dry run the rows go to standard output alone, the warnings to
  // standard error.
  const bool dry = !listings.empty();
  write_warnings(dry ? err : out, report, dry ? rules_name.err : rules_name.out);
  const Look look{utf8, width};
  const std::unique_ptr<RowWriter> rows = (args.sizes ? args.form->make_sizes : args.form->make)(report, look);
  rows->rules(out);
  if (!dry) return finished(report.warning_count == 0 ? 0 : 1, out, err);

  const Classifier classifier(report.rules);
  const auto usage = args.usage ? std::make_unique<RuleUsage>() : nullptr;
  NearMisses near(report);
  const bool several = listings.size() > 1;
  DryTotals all;
  for (std::size_t i = 0; i < listings.size(); ++i) {
    const ShownName name = shown(listings[i], utf8);
    const Outcome listing_open = open_as_typed(files, found[i], name.err, Outcome::kListingUnreadable, opened);
    OwnedFd listing_in(files, opened);
    if (listing_open.failed()) {
      out.flush();
      return fail(err, listing_open);
    }
    // Each from a fresh start, with a budget of its own, as runs one after
    // another would take them.
    DryTotals totals;
    DosReader reader(files, listing_in.get());
    dry_run(reader, report, classifier, {rules_name.out, name.out, name.err}, *rows, {out, err}, totals, usage.get(),
            args.fresh, &near);
    if (reader.failed()) {
      out.flush();
      return fail(err, naming(failure(Outcome::kListingUnreadable, reader.error()), name.err));
    }
    const CtrlZCut cut = ctrl_z_cut(files, listing_in.get(), reader, totals.counts.lines);
    write_listing_warning(err, name.err, ctrl_z_warning(totals.counts, cut));
    rows->end_listing(out, totals, several);
    add_totals(all, totals);
  }
  rows->end_all(out, all, listings.size());
  const std::vector<NearMiss> near_misses = near.found();
  write_near_misses(err, rules_name.err, near_misses);
  if (usage != nullptr) {
    if (files.lseek(rules_in.get(), 0, SEEK_SET) != 0)
      return fail(err, naming(failure(Outcome::kRulesUnreadable, errno), rules_name.err));
    DosReader reader(files, rules_in.get());
    if (Outcome o = write_usage(reader, report, *usage, rules_name.out, *rows, out); o.failed()) {
      out.flush();
      return fail(err, naming(o, rules_name.err));
    }
    rows->near_misses(out, near_misses);
  }
  // On standard output in the text form, where the rules' use is read; on
  // standard error beside rows for a program.
  if (usage != nullptr && all.counts.marked > 0) {
    if (args.form == &kForms[0])
      out << marked_before_note(all.counts.marked);
    else
      err << "vmsel-check: " << marked_before_note(all.counts.marked);
  }
  return finished(0, out, err);
}

}  // namespace vmsel::check
