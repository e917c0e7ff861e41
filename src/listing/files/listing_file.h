#pragma once

#include <sys/stat.h>

#include <string>

#include "common/file_ops.h"
#include "common/outcome.h"

namespace vmsel {

// The listing as the run opened it: the one file it reads and the only one
// it may replace. Its links are resolved once, at the opening; from then on
// the directory it lies in is held, and the file itself is locked, so two
// runs never work on one listing at once, whatever directory each runs in.
struct ListingFile {
  ListingFile(FileOps& f, std::string as_typed) : files(f), typed(std::move(as_typed)) {}

  FileOps& files;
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
// run holds is kListingInUse; any other failure is kListingUnreadable, a
// file whose directory cannot be found too.
Outcome open_listing(ListingFile& l);

// The file read still lies under its name in the directory held, the name
// as typed still leads to it, and it is as it was read: the same size,
// modification time and status-change time (which no one can set back).
Outcome check_unchanged(const ListingFile& l);

// After the listing's name was exchanged with the copy's: why what came out
// under the copy's name is not the file read as it was read (size,
// modification time, mode, and the status-change time where the exchange
// left it), or nullptr. copy_before: the copy as it was just before.
const char* exchanged_out_differs(const ListingFile& l, const char* copy_name, const struct stat& copy_before);

}  // namespace vmsel
