#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/dos_text.h"
#include "listing/pass.h"

namespace vmsel {

// The listing is never rewritten in place: the marked copy, whole and
// flushed to disk, is renamed over it, so the file under the listing's name
// is at every instant either the old listing or the new one. On the same
// file system the copy is "TEMP.$$$" itself (a new file of this run's own);
// elsewhere it is first copied to a new file beside the listing.
namespace {

struct Target {
  std::string path;  // the file to replace: a link's target, not the link
  std::string dir;
  std::string base;
};

bool resolve(const std::string& listing, Target& t) {
  char* real = ::realpath(listing.c_str(), nullptr);
  if (real == nullptr) return false;
  t.path = real;
  std::free(real);
  std::size_t slash = t.path.rfind('/');
  t.dir = slash == 0 ? "/" : t.path.substr(0, slash);
  t.base = t.path.substr(slash + 1);
  return true;
}

// Creates the new file exclusively, under a name no other file has.
int create_new(ListingFiles& lf, const Target& t, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = t.dir + (t.dir == "/" ? "" : "/") + "." + t.base + "." + std::to_string(::getpid()) + "." +
           std::to_string(attempt) + ".new";
    if (name.size() >= ScratchFiles::kPathMax) return -1;
    SignalBlock hold;
    int fd = lf.files.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      lf.scratch.add(ScratchFiles::kNewListing, name.c_str());
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool copy_all(FileOps& files, int from, int to) {
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = files.read(from, buf.data(), buf.size());
    if (n < 0) return false;
    if (n == 0) return true;
    if (!write_fully(files, to, buf.data(), static_cast<std::size_t>(n))) return false;
  }
}

// Keeps the listing's permission bits and, where allowed, its owner.
bool take_over_mode(FileOps& files, int fd, const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if (files.fchmod(fd, st.st_mode & 07777) != 0) return false;
  if (::geteuid() == 0) (void)::fchown(fd, st.st_uid, st.st_gid);
  return true;
}

void sync_dir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

enum class Moved { kDone, kCrossDevice, kFailed };

Moved move_temp(ListingFiles& lf, int temp, const Target& t) {
  if (!take_over_mode(lf.files, temp, t.path)) return Moved::kFailed;
  SignalBlock hold;
  if (lf.files.rename(kTempName, t.path.c_str()) != 0) return errno == EXDEV ? Moved::kCrossDevice : Moved::kFailed;
  lf.scratch.forget(ScratchFiles::kTemp);
  return Moved::kDone;
}

bool copy_over(ListingFiles& lf, int temp, const Target& t) {
  std::string name;
  int out = create_new(lf, t, name);
  bool ok = out >= 0 && take_over_mode(lf.files, out, t.path) && copy_all(lf.files, temp, out) &&
            lf.files.fsync(out) == 0;
  if (out >= 0 && lf.files.close(out) != 0) ok = false;
  if (!ok) return false;
  SignalBlock hold;
  if (lf.files.rename(name.c_str(), t.path.c_str()) != 0) return false;
  lf.scratch.forget(ScratchFiles::kNewListing);
  lf.files.unlink(kTempName);
  lf.scratch.forget(ScratchFiles::kTemp);
  return true;
}

bool same_device(FileOps& files, int fd, const std::string& dir) {
  struct stat a, b;
  return files.fstat(fd, &a) == 0 && ::stat(dir.c_str(), &b) == 0 && a.st_dev == b.st_dev;
}

bool replace(ListingFiles& lf) {
  if (!lf.temp_flushed.valid() || lf.temp_flushed.get() != 0) return false;
  Target t;
  if (!resolve(lf.listing, t)) return false;
  int temp = lf.files.open(kTempName, O_RDONLY | O_NOFOLLOW);
  if (temp < 0) return false;
  Moved moved = same_device(lf.files, temp, t.dir) ? move_temp(lf, temp, t) : Moved::kCrossDevice;
  bool ok = moved == Moved::kDone || (moved == Moved::kCrossDevice && copy_over(lf, temp, t));
  lf.files.close(temp);
  if (ok) sync_dir(t.dir);
  return ok;
}

}  // namespace

void replace_listing(Console& con, ListingFiles& lf, const Tally& tally) {
  if (tally.status != 1) return;
  if (!replace(lf)) listing_write_error(con, lf);
}

}  // namespace vmsel
