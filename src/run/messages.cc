/*
 * Turns an Outcome into the words the user reads. describe picks the wording by the outcome's kind
 * and splits it into the parts of a Report; report_text joins those parts into one line, and
 * stderr_line runs both and hands the text to shell_line. The error screens in run.cc call
 * describe themselves and lay out the parts their own way, so a wording changed here changes there
 * too. Nothing here keeps state or writes output.
 */
#include "run/messages.h"

#include <cerrno>
#include <cstring>

#include "common/shell_line.h"
#include "listing/pass/dos_marks.h"
#include "rules/rules.h"

namespace vmsel {

std::string report_text(const Report& report, bool utf8) {
  // An empty reason drops the brackets with it. With "a.uls", ": cannot read the listing",
  // "Permission denied" and "; it is unchanged" the text is "a.uls: cannot read the listing
  // (Permission denied); it is unchanged".
  const std::string reason = report.reason.empty() ? "" : " (" + report.reason + ")";
  // Only the name is escaped here: a file name put into why_text must be escaped by whoever puts
  // it there, as one_listing_a_run does.
  return report.before + escape_controls(report.name, utf8) + report.what + reason + report.after;
}

namespace {

// The scratch file is made in the current directory: one the user may not
// write to, or on a read-only file system, has no room for it.
bool here_unwritable(const Outcome& o) {
  // An outcome with words of its own has a reason other than errno, so the advice about the
  // directory is held back.
  return o.why == nullptr && o.why_text.empty() && (o.err == EACCES || o.err == EPERM || o.err == EROFS);
}

}  // namespace

Report describe(const Outcome& o) {
  const std::string reason = o.kind == Outcome::kDone ? "" : reason_of(o);
  const std::string& name = o.name;
  // The hint goes after the closing part, so it ends the line even where that part is empty.
  auto told = [&](std::string what, std::string why, std::string after) {
    return Report{name, std::move(what), std::move(why), std::move(after) + o.hint};
  };
  switch (o.kind) {
    case Outcome::kListingMissing: return told(": cannot open the listing", reason, "");
    case Outcome::kTempRefused:
      return told(": cannot create the scratch file", reason,
                  std::string("; the listing is unchanged") +
                      (here_unwritable(o) ? "; run it from a directory you can write to" : ""));
    case Outcome::kListingUnreadable: return told(": cannot read the listing", reason, "; it is unchanged");
    case Outcome::kListingInUse: return told(": cannot mark the listing", reason, "; it is unchanged");
    case Outcome::kListingUnwritable:
      // A reason no errno names is someone else's change to the listing.
      return told(": cannot replace the listing", reason, o.err != 0 ? "; it is unchanged" : "; nothing was replaced");
    case Outcome::kCopyUnreadable: return told(": cannot read the scratch file", reason, "");
    case Outcome::kCopyChanged:
      return told(": changed by something else during the run", "", "; the listing is unchanged");
    case Outcome::kListingHoldsRules:
      return told(" holds rules, not messages: are the two arguments swapped?", "nothing was changed", "");
    case Outcome::kNotAListing: return told(": does not look like a listing", reason, "; nothing was changed");
    case Outcome::kScratchLeft: return told(": cannot remove the scratch file", reason, "; the listing was replaced");
    case Outcome::kRulesUnreadable: return told(": cannot read the rules file", reason, "");
    case Outcome::kRulesUtf16: return told(": " + std::string(kUtf16Rules), "", "");
    case Outcome::kRulesListing:
      return told(": looks like a listing, not a rules file", "", "; nothing was changed");
    // why_text is the whole message; one_listing_a_run sets no name to stand before it.
    case Outcome::kOneListingARun: return told(o.why_text, "", "");
    case Outcome::kRulesNoRule: return told(": holds no rule: every message is selected", "", "");
    case Outcome::kRulesLimitUnread: return told(": warning: " + o.why_text, "", "");
    // vmsel-check's own; told here as it tells them.
    case Outcome::kRulesChanged:
    // The reason is the message itself here, so it follows the colon without brackets.
    case Outcome::kBadArguments: return told(": " + reason, "", "");
    case Outcome::kRulesChangedSinceRead:
    case Outcome::kRulesUnwritable: return told(": cannot add the new rules", reason, "; neither file was changed");
    case Outcome::kRulesAdded: return told(": holds the new rules", "", "; the listing is unchanged");
    case Outcome::kRulesNul:
      return told(": " + std::string(kNulRules), std::string(kNulRulesHint), "; nothing was changed");
    case Outcome::kScratchNotRemoved: return told(": cannot remove the scratch file", reason, "");
    case Outcome::kLeftInPlace: return told(": left in place", "not this run's to remove", "");
    case Outcome::kCtrlZCut: return told(": " + o.why_text, "", "");
    case Outcome::kReviewLeft: return told(": review left", "", "; the listing is unchanged");
    case Outcome::kReviewNeedsTerminal: return told("--review needs a terminal that can show the screen", "", "");
    // The one kind with words before its name: "--sumary" gives "unknown option '--sumary'", the
    // closing quote coming from what.
    case Outcome::kUnknownOption: {
      Report r = told("'", reason, "");
      r.before = "unknown option '";
      return r;
    }
    case Outcome::kStdoutUnwritable:
      // with_output_checked copies listing_replaced from the run's end, so a failing status does
      // not hide that the listing was replaced.
      return told("cannot write to standard output", reason, o.listing_replaced ? "; the listing was replaced" : "");
    case Outcome::kOutOfMemory: return told("out of memory", std::strerror(ENOMEM), "");
    case Outcome::kUnforeseen: return told("the run stopped on a failure it did not foresee", o.why_text, "");
    case Outcome::kDone: break;
  }
  // Reached by kDone, and by a kind without a case above: the report is empty, and the hint is
  // lost too.
  return {};
}

std::string stderr_line(const Outcome& o, bool utf8) { return shell_line(report_text(describe(o), utf8)); }

}  // namespace vmsel
