#include "check/check_main.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "check/dry_run.h"
#include "check/rules_check.h"
#include "check/swapped.h"
#include "check/visible.h"
#include "common/dos_text.h"
#include "common/version.h"
#include "listing/classify.h"
#include "listing/dos_marks.h"

namespace vmsel::check {

namespace {

constexpr const char* kUsage =
    "Usage: vmsel-check [--tsv] RULES [LISTING]\n"
    "Checks a rules file of VMSEL41b and, given a listing, shows what VMSEL41b\n"
    "would do with each of its lines, without changing any file.\n"
    "\n"
    "  RULES     the rules file (.CFG): each line that does something other\n"
    "            than it seems to, as FILE:LINE: warning: ..., then a summary\n"
    "  LISTING   a listing (.ULS): each line's outcome and why, then the totals\n"
    "  --tsv     with a listing, only a line per listing line, tab-separated:\n"
    "            line number, outcome, size, rules-file line, rule kind,\n"
    "            message number\n"
    "  --help    this text\n"
    "  --version the version\n"
    "\n"
    "With a listing, the lines go to standard output and the warnings to\n"
    "standard error.\n"
    "\n"
    "Exit status: RULES alone: 0 no warning, 1 warnings; with a LISTING: 0 the\n"
    "dry run ran, warnings or not; 2 a file cannot be read or wrong arguments.\n";

struct Args {
  bool help = false, version = false, tsv = false;
  std::vector<const char*> files;
};

// False with the message (less the program's name) when the arguments are
// wrong.
bool parse_args(int argc, const char* const* argv, Args& args, std::string& error) {
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (options && std::strcmp(a, "--") == 0) {
      options = false;
    } else if (options && std::strcmp(a, "--help") == 0) {
      args.help = true;
    } else if (options && std::strcmp(a, "--version") == 0) {
      args.version = true;
    } else if (options && std::strcmp(a, "--tsv") == 0) {
      args.tsv = true;
    } else if (options && a[0] == '-' && a[1] != '\0') {
      error = std::string(a) + ": unknown option (try --help)";
      return false;
    } else if (args.files.size() == 2) {
      error = std::string(a) + ": too many arguments (try --help)";
      return false;
    } else {
      args.files.push_back(a);
    }
  }
  if (args.help || args.version) return true;
  if (args.files.empty()) {
    error = "no rules file given (try --help)";
    return false;
  }
  if (args.tsv && args.files.size() < 2) {
    error = "--tsv: needs a listing (try --help)";
    return false;
  }
  return true;
}

int fail(TextOut& err, std::string_view what, std::string_view why) {
  err << "vmsel-check: " << what << ": " << why << '\n';
  err.flush();
  return 2;
}

void write_warnings(TextOut& out, const RulesReport& report, const FileNames& names) {
  for (const Warning& w : report.warnings) {
    out << (w.in_listing ? names.listing : names.rules);
    if (w.line > 0) out << ':' << static_cast<unsigned long long>(w.line);
    out << ": warning: " << w.text << '\n';
  }
  const std::uint64_t hidden = report.warning_count - report.warnings.size();
  if (hidden > 0)
    out << names.rules << ": warning: " << count_of(hidden, "more warning") << " not shown (only the first "
        << static_cast<unsigned long long>(kKeptWarnings) << " are listed)\n";
}

}  // namespace

int check_main(int argc, const char* const* argv, FileOps& files, TextOut& out, TextOut& err) {
  Args args;
  std::string error;
  if (!parse_args(argc, argv, args, error)) {
    err << "vmsel-check: " << error << '\n';
    err.flush();
    return 2;
  }
  if (args.help || args.version) {
    out << (args.help ? kUsage : "vmsel-check " VMSEL_VERSION "\n");
    return out.flush() ? 0 : fail(err, "standard output", std::strerror(out.error()));
  }

  const FileNames names{args.files[0], args.files.size() > 1 ? args.files[1] : ""};
  std::string why;
  OwnedFd rules_in(files, open_regular(files, args.files[0], why));
  if (!rules_in.valid()) return fail(err, names.rules, why);
  OwnedFd listing_in(files);
  if (args.files.size() > 1) {
    listing_in.reset(open_regular(files, args.files[1], why));
    if (!listing_in.valid()) return fail(err, names.listing, why);
  }

  RulesReport report;
  {
    DosReader reader(files, rules_in.get());
    check_rules(reader, report);
    if (reader.failed()) return fail(err, names.rules, std::strerror(reader.error()));
    if (reader.bytes_after_ctrl_z()) warn_ctrl_z(report);
    warn_whole_file(report, listing_in.valid());
  }
  const Classifier classifier(report.rules);
  if (listing_in.valid()) {
    DosReader reader(files, listing_in.get());
    warn_listing(report, look_at_listing(files, listing_in.get(), reader, classifier));
    if (reader.failed()) return fail(err, names.listing, std::strerror(reader.error()));
    if (files.lseek(listing_in.get(), 0, SEEK_SET) != 0) return fail(err, names.listing, std::strerror(errno));
  }
  // In a dry run the rows go to standard output alone, the warnings to
  // standard error.
  const bool dry = listing_in.valid();
  if (!args.tsv || dry) write_warnings(dry ? err : out, report, names);
  if (!args.tsv) out << rules_summary(report);

  if (listing_in.valid()) {
    DosReader reader(files, listing_in.get());
    skip_byte_order_mark(reader);
    DryTotals totals;
    dry_run(reader, report, classifier, names, args.tsv, {out, err}, totals);
    if (reader.failed()) {
      out.flush();
      return fail(err, names.listing, std::strerror(reader.error()));
    }
    if (!args.tsv) out << totals_text(totals);
  }
  if (!out.flush()) return fail(err, "standard output", std::strerror(out.error()));
  err.flush();
  if (dry) return 0;
  return report.warning_count == 0 ? 0 : 1;
}

}  // namespace vmsel::check
