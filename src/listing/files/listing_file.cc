#include "listing/files/listing_file.h"

#include <fcntl.h>

#include <cerrno>

#include "listing/files/own_file.h"

namespace vmsel {

namespace {


// Only a name as typed that leads to nothing is the listing not found;
// every other failure to open it is an error of the run.
Outcome not_opened(int err) {
  const bool absent = err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG;
  return {absent ? Outcome::kListingMissing : Outcome::kListingUnreadable, err};
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same_size_and_time(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && same_time(a.st_mtim, b.st_mtim);
}

// Where a path taken from `from` leads: a link's target from the
// directory that holds the link.
std::string joined(const std::string& from, const std::string& path) {
  if (path.empty() || path[0] == '/' || from.empty() || from == ".") return path;
  return from + (from == "/" ? "" : "/") + path;
}

// Finds the directory entry the name as typed leads to, following a link
// in the last place one step at a time, each step from the directory held
// before it (the kernel resolves each directory part), so no path is ever
// put together and the depth of the directories does not matter. On
// success dir holds that directory, name and st the entry, and shown the
// path taken, for messages; else the errno.
int find_entry(ListingFile& l, struct stat& st, std::string& shown) {
  FileOps& files = l.files;
  std::string rest = l.typed, dir_part;
  shown.clear();
  for (int links = 0; links < 40; ++links) {
    split_path(rest, dir_part, l.name);
    const int from = l.dir.valid() ? l.dir.get() : AT_FDCWD;
    OwnedFd next(files, files.open_at(from, dir_part.c_str(), O_PATH | O_DIRECTORY));
    if (!next.valid()) return errno;
    l.dir.reset(next.release());
    shown = joined(shown, dir_part);
    if (files.lstat_at(l.dir.get(), l.name.c_str(), &st) != 0) return errno;
    if (!S_ISLNK(st.st_mode)) {
      shown = joined(shown, l.name);
      return 0;
    }
    if (files.readlink_at(l.dir.get(), l.name.c_str(), rest) != 0) return errno;
  }
  return ELOOP;
}

// A file opened under its name whose directory entry cannot be found: the
// listing error, never a listing not found.
Outcome no_entry(int err) {
  if (err == ENOENT) return {Outcome::kListingUnreadable, err, "no directory holds the file it names"};
  return {Outcome::kListingUnreadable, err};
}

// One try: the file the name as typed leads to now, opened, found in its
// directory, locked and still under its name there once the lock is had.
// Only that opening can find the listing missing. kDone with no descriptor
// left: it was replaced in the meantime.
Outcome try_open(ListingFile& l) {
  FileOps& files = l.files;
  l.dir.reset();
  l.fd.reset(files.open(l.typed.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!l.fd.valid()) return not_opened(errno);
  if (files.fstat(l.fd.get(), &l.read_as) != 0) return {Outcome::kListingUnreadable, errno};
  if (const char* why = not_regular(l.read_as)) return {Outcome::kListingMissing, 0, why};
  struct stat entry;
  std::string shown;
  if (const int err = find_entry(l, entry, shown); err != 0) return no_entry(err);
  if (!same_file(entry, l.read_as)) {
    l.fd.reset();
    return {};
  }
  // The path for messages: absolute where it can be had.
  if (!files.realpath(l.typed.c_str(), l.path)) l.path = shown;
  if (files.lock(l.fd.get()) != 0) {
    if (errno == EWOULDBLOCK) return {Outcome::kListingInUse, EWOULDBLOCK, l.held_as->in_use};
    return {Outcome::kListingUnreadable, errno};
  }
  // A run that replaced the listing while this one waited to open it has
  // ended and let the old file go: the name leads to its new listing now.
  struct stat there;
  if (files.lstat_at(l.dir.get(), l.name.c_str(), &there) != 0) return no_entry(errno);
  if (!same_file(there, l.read_as)) l.fd.reset();
  return {};
}

}  // namespace

Outcome open_listing(ListingFile& l) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    Outcome o = try_open(l);
    if (o.kind != Outcome::kDone) {
      l.fd.reset();
      return o;
    }
    if (l.fd.valid()) return o;
  }
  return {Outcome::kListingInUse, EWOULDBLOCK, l.held_as->in_use};
}

Outcome held_as_read(const ListingFile& l) {
  const HeldAs& as = *l.held_as;
  struct stat held;
  if (l.files.fstat(l.fd.get(), &held) != 0) return failure(as.fails_as, errno);
  if (!same_size_and_time(held, l.read_as) || !same_time(held.st_ctim, l.read_as.st_ctim))
    return failure(as.changed_as, 0, as.changed);
  return {};
}

Outcome check_unchanged(const ListingFile& l) {
  FileOps& files = l.files;
  const HeldAs& as = *l.held_as;
  struct stat named, there;
  if (files.lstat_at(l.dir.get(), l.name.c_str(), &there) != 0) return failure(as.fails_as, errno);
  if (!same_file(there, l.read_as)) return failure(as.changed_as, 0, as.replaced);
  if (files.stat(l.typed.c_str(), &named) != 0) return failure(as.fails_as, errno);
  if (!same_file(named, l.read_as)) return failure(as.changed_as, 0, as.led_away);
  return held_as_read(l);
}

const char* exchanged_out_differs(const ListingFile& l, const char* copy_name, const struct stat& copy_before) {
  struct stat out, held, in;
  if (l.files.lstat_at(l.dir.get(), copy_name, &out) != 0 || !same_file(out, l.read_as)) return l.held_as->replaced;
  const char* const kChanged = l.held_as->changed;
  if (l.files.fstat(l.fd.get(), &held) != 0 || !same_size_and_time(held, l.read_as) ||
      held.st_mode != l.read_as.st_mode)
    return kChanged;
  // Most file systems stamp both files with the exchange's time, which then
  // covers any change before it; one that left the copy's as it was left
  // the old listing's too, and there a change shows.
  if (l.files.lstat_at(l.dir.get(), l.name.c_str(), &in) != 0) return kChanged;
  if (same_time(in.st_ctim, copy_before.st_ctim) && !same_time(held.st_ctim, l.read_as.st_ctim)) return kChanged;
  return nullptr;
}

}  // namespace vmsel
