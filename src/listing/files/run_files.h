#pragma once

#include <sys/stat.h>

#include <future>
#include <string>

#include "common/file_ops.h"
#include "common/scratch_files.h"
#include "listing/files/listing_file.h"
#include "listing/files/own_file.h"

namespace vmsel {

inline constexpr const char* kTempName = "TEMP.$$$";

// "TEMP.$$$", the marked copy: the run's own while it holds the descriptor
// and the lock on it, recorded in the scratch files until it is gone or has
// become the listing.
struct TempFile {
  TempFile(FileOps& f, ScratchFiles& s) : files(f), scratch(s) {}

  FileOps& files;
  ScratchFiles& scratch;
  OwnedFd fd{files};
  struct stat made_as {};
  AsMade as_made;  // as the run last changed it
  // Flushed to disk while the summary is shown. Declared after fd, so it
  // is waited for before fd closes.
  std::future<Outcome> flushed = {};
};

// The two files of one run: the listing read and the copy that replaces it.
struct RunFiles {
  RunFiles(FileOps& f, ScratchFiles& s, std::string typed) : listing(f, std::move(typed)), temp(f, s) {}

  ListingFile listing;
  TempFile temp;
};

}  // namespace vmsel
