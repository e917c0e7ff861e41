#pragma once

#include <sys/stat.h>

#include <string>

#include "common/file_ops.h"
#include "common/outcome.h"

namespace vmsel {

// What a file opened as the listing is opened as, for the failures told of
// it: their kinds, and the reasons given where someone else had a hand in
// it.
struct HeldAs {
  Outcome::Kind fails_as;    // a call that failed
  Outcome::Kind changed_as;  // another's change to it, or to the run's new file beside it
  const char* replaced;      // another file is under its name
  const char* led_away;      // the name as typed leads to another file
  const char* changed;       // its contents or its status changed
  const char* in_use;        // another run holds it locked
  const char* new_not_own;   // the run's new file beside it is not under its name any more
  const char* left_beside;   // a file put in its place is left under the new file's name
};

inline constexpr HeldAs kHeldAsListing{
    Outcome::kListingUnwritable,
    Outcome::kListingUnwritable,
    "the listing was replaced during the run",
    "the listing's name now leads to another file",
    "the listing was changed during the run",
    "another run is using the listing",
    "the copy beside the listing is no longer this run's file",
    "a file put in the listing's place during the run is left under the copy's name",
};

// The listing as the run opened it: the one file it reads and the only one
// it may replace. Its links are resolved once, at the opening; from then on
// the directory it lies in is held, and the file itself is locked, so two
// runs never work on one listing at once, whatever directory each runs in.
struct ListingFile {
  ListingFile(FileOps& f, std::string as_typed) : files(f), typed(std::move(as_typed)) {}

  FileOps& files;
  const HeldAs* held_as = &kHeldAsListing;
  std::string typed;  // the name it is found under
  std::string path;   // links resolved, for messages: absolute where it can be had
  // A path handle, needing no permission: only a place to open and rename
  // in, so a directory moved or swapped meanwhile does not redirect them.
  OwnedFd dir{files};
  std::string name;  // its name there
  OwnedFd fd{files};  // open to read, and locked
  struct stat read_as {};
};

// Opens and locks the listing. A name that leads to nothing is
// kListingMissing, as is a file that is no regular file; a listing another
// run holds is kListingInUse (held_as says why); any other failure is
// kListingUnreadable, a file whose directory cannot be found too.
Outcome open_listing(ListingFile& l);

// The file held is as it was read: the same size, modification time and
// status-change time. A failure is of the kinds and reasons of held_as.
Outcome held_as_read(const ListingFile& l);

// The file read still lies under its name in the directory held, the name
// as typed still leads to it, and it is as it was read: the same size,
// modification time and status-change time (which no one can set back).
// A failure is of the kinds and reasons of held_as.
Outcome check_unchanged(const ListingFile& l);

// After the listing's name was exchanged with the copy's: why what came out
// under the copy's name is not the file read as it was read (size,
// modification time, mode, and the status-change time where the exchange
// left it), or nullptr. copy_before: the copy as it was just before.
const char* exchanged_out_differs(const ListingFile& l, const char* copy_name, const struct stat& copy_before);

}  // namespace vmsel
