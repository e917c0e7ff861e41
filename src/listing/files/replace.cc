#include "listing/files/replace.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/signals.h"
#include "listing/files/own_file.h"
#include "listing/files/temp_file.h"

namespace vmsel {

// The listing is never rewritten in place: the marked copy, whole and
// flushed to disk, is put beside the listing under a short name of the
// run's own and the two names are exchanged, so the file under the
// listing's name is at every instant either the old listing or the new
// one. On the same file system the copy is "TEMP.$$$" itself, moved there;
// elsewhere it is a new file written beside the listing, which has no name
// until it is whole.
using Rename = FileOps::Rename;

void sync_dir(FileOps& files, int dir) {
  OwnedFd fd(files, files.open_at(dir, ".", O_RDONLY | O_DIRECTORY));
  if (fd.valid()) (void)files.fsync(fd.get());
}

void remove_dead_runs_copies(const ListingFile& l) {
  std::vector<std::string> names;
  (void)l.files.scan_dir(l.dir.get(), [&](const char* name) {
    pid_t pid = short_name_owner(name);
    if (pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH && names.size() < 100)
      names.emplace_back(name);
  });
  for (const std::string& name : names) (void)remove_if_left(l.files, l.dir.get(), name.c_str(), l.read_as, true, Outcome::kListingUnwritable);
}

Outcome put_in_place(ListingFile& l, ScratchFiles& scratch, ScratchFiles::Slot slot, const OwnFile& copy, int fd,
                     const AsMade& made) {
  FileOps& files = l.files;
  const HeldAs& as = *l.held_as;
  const int dir = l.dir.get();
  const char* name = copy.name.c_str();
  struct stat copy_before, st;
  if (files.lstat_at(dir, name, &copy_before) != 0 || !same_file(copy_before, copy.made_as))
    return failure(as.fails_as, 0, as.new_not_own);
  if (Outcome o = check_unchanged(l); o.failed()) return o;
  if (Outcome o = still_as_made(files, fd, made, copy.path); o.failed()) return o;
  if (files.rename(dir, name, dir, l.name.c_str(), Rename::kExchange) != 0) {
    if (errno != EINVAL) return failure(as.fails_as, errno);
    if (files.rename(dir, name, dir, l.name.c_str(), Rename::kReplace) != 0) return failure(as.fails_as, errno);
    scratch.renamed_into_place(slot);
    return {};
  }
  if (const char* why = exchanged_out_differs(l, name, copy_before)) {
    if (files.lstat_at(dir, l.name.c_str(), &st) == 0 && same_file(st, copy.made_as) &&
        files.rename(dir, name, dir, l.name.c_str(), Rename::kExchange) == 0)
      return failure(as.changed_as, 0, why);
    // What the copy's name holds is not the run's to remove.
    scratch.forget(slot);
    Outcome o = failure(as.changed_as, 0, as.left_beside);
    o.left_name = copy.path;
    return o;
  }
  scratch.now_names(slot, l.read_as.st_dev, l.read_as.st_ino);
  return {};
}

bool kept_read_only(const ListingFile& l) {
  if ((l.read_as.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return l.files.access_at(l.dir.get(), l.name.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
}

namespace {

Place beside_the_listing(const ListingFile& l) { return {l.dir.get(), dir_of(l.path), nullptr, ScratchFiles::kNewListing}; }

// Another file system: the copy is written beside the listing, unnamed
// where the file system allows it, and named only once it is whole and
// flushed, so a crash during the copy leaves nothing behind.
Outcome copy_beside(RunFiles& rf) {
  ListingFile& l = rf.listing;
  TempFile& t = rf.temp;
  FileOps& files = l.files;
  const Place beside = beside_the_listing(l);
  OwnFile out(files);
  if (Outcome o = make_own_file(files, t.scratch, beside, O_WRONLY, false, out, Outcome::kListingUnwritable);
      o.failed())
    return o;
  // Unnamed, the copy can take the listing's mode at once; under a name,
  // only once it is whole.
  // What is copied is what the run wrote: "TEMP.$$$" is as the run left
  // it before the copy and after.
  if (Outcome o = still_as_made(files, t.fd.get(), t.as_made, kTempName); o.failed()) return o;
  if (!copy_range(files, t.fd.get(), 0, std::numeric_limits<off_t>::max(), out.fd.get())) return unwritable(errno);
  if (Outcome o = still_as_made(files, t.fd.get(), t.as_made, kTempName); o.failed()) return o;
  if (!take_over_mode(files, out.fd.get(), l.read_as) || files.fsync(out.fd.get()) != 0) return unwritable(errno);
  if (Outcome o = note_as_made(files, out.fd.get(), out.as_made); o.failed()) return o;
  if (Outcome o = check_unchanged(l); o.failed()) return o;
  // Named and put in place with nothing slow between, and the lock held
  // until it is done.
  SignalBlock hold;
  if (Outcome o = name_own_file(files, t.scratch, beside, out, Outcome::kListingUnwritable); o.failed()) return o;
  // Naming it changed its status time.
  if (Outcome o = note_status_change(files, out.fd.get(), out.as_made, out.path); o.failed()) return o;
  return put_in_place(l, t.scratch, ScratchFiles::kNewListing, out, out.fd.get(), out.as_made);
}

// The same file system: "TEMP.$$$" itself is moved beside the listing, so
// the names exchanged lie in one directory and the old listing never shows
// in the current one. `elsewhere` when it lies on another file system.
Outcome move_temp(RunFiles& rf, bool& elsewhere) {
  ListingFile& l = rf.listing;
  TempFile& t = rf.temp;
  FileOps& files = l.files;
  // The listing's mode comes on the copy only now, so no one else can have
  // opened it on the way.
  if (!t.scratch.names_own(ScratchFiles::kTemp, files)) return unwritable(0, "TEMP.$$$ is no longer this run's file");
  const int fd = t.fd.get();
  if (Outcome o = own_change(files, fd, t.as_made, kTempName, [&] { return take_over_mode(files, fd, l.read_as); });
      o.failed())
    return o;
  const Place beside = beside_the_listing(l);
  OwnFile moved(files);
  moved.made_as = t.made_as;
  // Noted a moment ago, after its mode.
  auto move = [&](const char* n) { return files.rename(AT_FDCWD, kTempName, l.dir.get(), n, Rename::kNoReplace) == 0; };
  if (claim_short_name(beside, moved, move)) {
    if (!t.scratch.add(files, ScratchFiles::kNewListing, l.dir.get(), moved.name.c_str(), moved.path.c_str(),
                       t.made_as.st_dev, t.made_as.st_ino)) {
      // Unrecorded, the copy would outlive the run: it goes now, moved a
      // moment ago by this run.
      const int err = errno;
      files.unlink_at(l.dir.get(), moved.name.c_str());
      return unwritable(err);
    }
    t.scratch.forget(ScratchFiles::kTemp);
    // The move changed its status time.
    if (Outcome o = note_status_change(files, fd, t.as_made, moved.path); o.failed()) return o;
    return put_in_place(l, t.scratch, ScratchFiles::kNewListing, moved, fd, t.as_made);
  }
  const int err = errno;
  if (err == EXDEV) {
    // The copy beside the listing gets the mode instead.
    elsewhere = true;
    return own_change(files, fd, t.as_made, kTempName, [&] { return files.fchmod(fd, kOwnerOnly) == 0; });
  }
  if (err != EINVAL) return unwritable(err);
  // A file system that cannot refuse to replace a name cannot exchange two
  // either: renamed over the listing right after the last look.
  if (Outcome o = still_as_made(files, fd, t.as_made, kTempName); o.failed()) return o;
  if (files.rename(AT_FDCWD, kTempName, l.dir.get(), l.name.c_str(), Rename::kReplace) != 0) return unwritable(errno);
  t.scratch.renamed_into_place(ScratchFiles::kTemp);
  return {};
}

// Removes what the replacement left to remove: the old listing under the
// copy's name, and "TEMP.$$$" after a copy to another file system.
Outcome remove_scratch(ScratchFiles& scratch, FileOps& files) {
  const ScratchFiles::Left left = scratch.remove_all(files);
  if (left.count == 0) return {};
  Outcome o{Outcome::kScratchLeft, left.items[0].err};
  o.left_name = scratch.paths[left.items[0].slot];
  return o;
}

}  // namespace

Outcome replace_listing(RunFiles& rf) {
  ListingFile& l = rf.listing;
  TempFile& t = rf.temp;
  FileOps& files = l.files;
  if (Outcome flushed = t.flushed.valid() ? t.flushed.get() : unwritable(EIO); flushed.failed()) return flushed;
  if (kept_read_only(l)) return unwritable(EACCES, "it is read-only");
  if (Outcome o = check_unchanged(l); o.failed()) return o;
  remove_dead_runs_copies(l);
  Outcome o;
  bool elsewhere = false;
  {
    SignalBlock hold;
    o = move_temp(rf, elsewhere);
  }
  if (!o.failed() && elsewhere) o = copy_beside(rf);
  if (o.failed()) return o;
  // The old listing goes at once; one flush of the directory then makes
  // the exchange and the removal durable.
  o = remove_scratch(t.scratch, files);
  if (!elsewhere) (void)files.fsync(t.fd.get());  // its mode; the contents are on disk already
  sync_dir(files, l.dir.get());
  return o;
}

}  // namespace vmsel
