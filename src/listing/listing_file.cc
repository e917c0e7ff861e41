#include "listing/listing_file.h"

#include <fcntl.h>

#include <cerrno>

#include "listing/own_file.h"

namespace vmsel {

namespace {

Outcome unwritable(int err, const char* why = nullptr) { return {Outcome::kListingUnwritable, err, why}; }

// Only a name that leads to nothing is the listing not found; every other
// failure to open it is an error of the run.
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

// One try: the file the name leads to now, opened, locked and still under
// its name once the lock is had. kDone with no descriptor left: it was
// replaced between the opening and the lock.
Outcome try_open(ListingFile& l) {
  FileOps& files = l.files;
  if (!files.realpath(l.typed.c_str(), l.path)) return not_opened(errno);
  const std::size_t slash = l.path.rfind('/');
  // The listing "/" is refused below as a directory.
  l.name = slash + 1 < l.path.size() ? std::string_view(l.path).substr(slash + 1) : std::string_view(".");
  l.dir.reset(files.open(dir_of(l.path).c_str(), O_PATH | O_DIRECTORY));
  if (!l.dir.valid()) return not_opened(errno);
  l.fd.reset(files.open_at(l.dir.get(), l.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
  if (!l.fd.valid()) return not_opened(errno);
  if (files.fstat(l.fd.get(), &l.read_as) != 0) return {Outcome::kListingUnreadable, errno};
  if (const char* why = not_regular(l.read_as)) return {Outcome::kListingMissing, 0, why};
  if (files.lock(l.fd.get()) != 0) {
    if (errno == EWOULDBLOCK) return {Outcome::kListingInUse, EWOULDBLOCK, "another run is using the listing"};
    return {Outcome::kListingUnreadable, errno};
  }
  // A run that replaced the listing while this one waited to open it has
  // ended and let the old file go: the name leads to its new listing now.
  struct stat there;
  if (files.lstat_at(l.dir.get(), l.name.c_str(), &there) != 0) return not_opened(errno);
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
  return {Outcome::kListingInUse, EWOULDBLOCK, "another run is using the listing"};
}

Outcome check_unchanged(const ListingFile& l) {
  FileOps& files = l.files;
  struct stat named, there, held;
  if (files.lstat_at(l.dir.get(), l.name.c_str(), &there) != 0) return unwritable(errno);
  if (!same_file(there, l.read_as)) return unwritable(0, "the listing was replaced during the run");
  if (files.stat(l.typed.c_str(), &named) != 0) return unwritable(errno);
  if (!same_file(named, l.read_as)) return unwritable(0, "the listing's name now leads to another file");
  if (files.fstat(l.fd.get(), &held) != 0) return unwritable(errno);
  if (!same_size_and_time(held, l.read_as) || !same_time(held.st_ctim, l.read_as.st_ctim))
    return unwritable(0, "the listing was changed during the run");
  return {};
}

const char* exchanged_out_differs(const ListingFile& l, const char* copy_name, const struct stat& copy_before) {
  struct stat out, held, in;
  if (l.files.lstat_at(l.dir.get(), copy_name, &out) != 0 || !same_file(out, l.read_as))
    return "the listing was replaced during the run";
  constexpr const char* kChanged = "the listing was changed during the run";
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
