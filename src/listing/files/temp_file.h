#pragma once

#include "common/outcome.h"
#include "listing/files/run_files.h"

namespace vmsel {

// A scratch file that another run of this program may have left, under
// `name` in the directory open on dir: removed if it is a regular file,
// not the listing (read_as), that no live run holds locked (the run that
// made it has ended) and that is still under its name when it goes; with
// own_only, only a file of this user's. Anything else is left alone, and
// is a failure of the kind fails_as that says why; a file removed, or none
// there, is kDone.
Outcome remove_if_left(FileOps& files, int dir, const char* name, const struct stat& read_as, bool own_only,
                       Outcome::Kind fails_as);

// Makes "TEMP.$$$" in the current directory a new file of the run's own,
// locked for the run's life. An existing "TEMP.$$$" is replaced only when
// it is a regular file of this user's that is not the listing (read_as)
// and that no live run holds locked; anything else of that name is left
// alone (even by root: in a shared directory it is another user's work).
Outcome make_temp(TempFile& t, const struct stat& read_as);

// The copy must be on disk before it may replace the listing, which waits
// for this flush. Flushing 80 MB takes a while, so a thread of its own
// flushes the file while the summary is drawn (and, on a terminal, during
// its pause); where no thread can be had, this one does it now. Signals
// stay with the main thread.
void flush_in_background(TempFile& t);

}  // namespace vmsel
