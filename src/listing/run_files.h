#pragma once

#include <sys/stat.h>

#include <future>
#include <string>

#include "common/file_ops.h"
#include "common/scratch_files.h"

namespace vmsel {

inline constexpr const char* kTempName = "TEMP.$$$";

// The marked copy is the user's alone until it replaces the listing: a
// descriptor opened on it meanwhile would reach into the new listing,
// whatever mode and directory that has.
inline constexpr mode_t kOwnerOnly = 0600;

// The directory of an absolute path with its links resolved: "/" for a
// file in the root.
inline std::string dir_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The files of one run. The listing is resolved to the file it names once,
// when it is opened; that file, as it was then, is the only one the run
// replaces. "TEMP.$$$" is the run's own while it holds the descriptor (and
// the lock on it).
struct RunFiles {
  RunFiles(FileOps& f, ScratchFiles& s, std::string typed, std::string upper)
      : files(f), scratch(s), listing(std::move(typed)), shown(std::move(upper)) {}

  FileOps& files;
  ScratchFiles& scratch;
  std::string listing;  // as typed: the name the file is found under
  std::string shown;    // upper-cased, for the screen and messages
  std::string target;   // the file read: links resolved when it was opened
  // The directory the file read lies in, held from the opening on, and the
  // file's name there: the replacement goes by these, not by the path.
  OwnedFd target_dir{files};
  std::string target_name;
  struct stat read_as {};  // the listing as it was opened
  OwnedFd in{files};
  OwnedFd temp{files};
  struct stat temp_as {};
  // "TEMP.$$$" is flushed to disk while the summary pauses; 0 when that
  // went well. Declared after temp, so it is waited for before temp closes.
  std::future<int> temp_flushed = {};
};

}  // namespace vmsel
