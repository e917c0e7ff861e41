#pragma once

#include <cstdint>
#include <string>

namespace vmsel {

// What went wrong, or what the shell is to be told, from the file layer up
// to the stderr line: the one value every step returns, and the run's end
// carries; the wording is made of it in one place (run/messages).
struct Outcome {
  enum Kind {
    kDone,
    kListingMissing,     // its name leads to nothing, or to no regular file: not an error
    kTempRefused,        // "TEMP.$$$" could not be made the run's own
    kListingUnreadable,  // opening or reading the listing failed
    kListingInUse,       // another run holds the listing: nothing is done
    kListingUnwritable,  // the marked copy could not replace it
    kCopyChanged,        // the marked copy (name) was changed by something else: it replaces nothing
    kCopyUnreadable,     // the marked copy could not be read back
    kListingHoldsRules,  // more of its lines read as rules keys than as messages: the arguments are swapped
    kNotAListing,        // it holds NUL bytes, or no line of it looks like a message (see why_text)
    kScratchLeft,        // replaced, but a scratch file (left_name) could not be removed
    kRulesUnreadable,    // the rules file cannot be opened or read
    kRulesUtf16,         // the rules file is UTF-16 text
    kRulesNul,           // the rules file holds NUL bytes before its end
    kRulesListing,       // the rules file reads as a listing: no key, its lines shaped as messages
    kOneListingARun,     // told after kRulesListing when more names were given: why_text, how to take them
    kRulesNoRule,        // told: the rules file holds no key, so every message is selected
    kRulesLimitUnread,   // told: a limit line is not read as written (name "FILE:LINE", why_text)
    kRulesChanged,       // the rules file read twice did not read the same (why)
    kRulesChangedSinceRead,  // the new rules were not added: the rules file is not as the run read it (why)
    kRulesUnwritable,        // the new rules could not be added to the rules file, which is unchanged
    kRulesAdded,             // told after a failure: the rules file holds the new rules all the same
    kBadArguments,       // the command line cannot be taken (why_text)
    kScratchNotRemoved,  // after a failure, a scratch file could not be removed
    kLeftInPlace,        // after a failure, a file not the run's own is left where it is
    kCtrlZCut,           // told: a Ctrl-Z ended the listing before bytes that are dropped
    kReviewLeft,         // the user left the review: the listing is unchanged
    kReviewNeedsTerminal,
    kUnknownOption,  // a word before "--" begins with '-' and is no option (name); why_text: what to do
    kStdoutUnwritable,
    kOutOfMemory,
    kUnforeseen,  // an exception the run did not foresee (why_text)
  };
  Kind kind = kDone;
  int err = 0;                // the errno that caused it
  const char* why = nullptr;  // a reason no errno names; says more than err
  std::string why_text = {};  // the same, put together during the run; says more than why
  std::string left_name = {};  // for kScratchLeft and kLeftInPlace: the file's name as recorded
  bool listing_replaced = false;  // for kStdoutUnwritable: the run replaced the listing all the same
  // The file the shell's line names, as typed (or a scratch file's path),
  // and what is said after it ("; did you mean ...?"); set by the run.
  std::string name = {};
  std::string hint = {};

  bool failed() const {
    return kind != kDone && kind != kListingMissing && kind != kScratchLeft && kind != kCtrlZCut &&
           kind != kOneListingARun && kind != kRulesNoRule && kind != kRulesLimitUnread;
  }
};

// A failure of that kind, for that errno or reason.
inline Outcome failure(Outcome::Kind kind, int err, const char* why = nullptr) { return {kind, err, why}; }
// The marked copy could not replace the listing.
inline Outcome unwritable(int err, const char* why = nullptr) { return failure(Outcome::kListingUnwritable, err, why); }
// The marked copy could not be read back.
inline Outcome unreadable(int err) { return failure(Outcome::kCopyUnreadable, err); }

// The reason for the stderr line: why, or the text of err.
std::string reason_of(const Outcome& o);

}  // namespace vmsel
