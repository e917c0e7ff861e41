#pragma once

#include "common/outcome.h"
#include "common/scratch_files.h"
#include "listing/files/own_file.h"
#include "listing/files/run_files.h"

namespace vmsel {

// Puts the marked copy in the listing's place, once it is on disk: only
// the file that was read, and only while it is as it was read. Otherwise
// nothing is replaced. The scratch files go with a replacement done; one
// that cannot be removed is kScratchLeft.
Outcome replace_listing(RunFiles& rf);

// Puts the run's new file (copy), named beside the held file l, recorded
// in `slot` and open on fd, in l's place, with the handled signals held
// off by the caller. The last looks before, at l and at the new file
// (still as the run made it, `made`), come just before the exchange. The
// names are exchanged in one step, and the last look at what was replaced
// is at the file that came out: when it is not the file read, as it was
// read, the names are exchanged back. Where the file system cannot
// exchange names, the new file is renamed over l right after the last
// look. Once the exchange is done the new file's name holds the old file,
// recorded in its place for removal. Failures are of l's held_as.
Outcome put_in_place(ListingFile& l, ScratchFiles& scratch, ScratchFiles::Slot slot, const OwnFile& copy, int fd,
                     const AsMade& made);

// Makes the renames in the directory open on dir durable. They come after
// the new file is in place, whole, so a failure here is not told.
void sync_dir(FileOps& files, int dir);

// A run killed between naming its new file and the exchange cannot remove
// that file, nor one killed between the exchange and the removal the old
// file under the new one's name. The next run on a file in that directory
// removes it, when the process named in it is gone and the file is the
// user's and otherwise as remove_if_left takes it; a failure here never
// stops the run.
void remove_dead_runs_copies(const ListingFile& l);

// A file no one may write, or the user could not write in place, is kept
// as it is, as a DOS read-only file, which cannot be deleted either.
bool kept_read_only(const ListingFile& l);

}  // namespace vmsel
