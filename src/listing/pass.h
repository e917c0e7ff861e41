#pragma once

#include <cstdint>
#include <future>
#include <string>

#include "common/ascii.h"
#include "common/file_ops.h"
#include "common/scratch_files.h"
#include "console/console.h"
#include "listing/tally.h"
#include "rules/rules.h"

namespace vmsel {

inline constexpr const char* kTempName = "TEMP.$$$";

// The files of one run and what touches them.
struct ListingFiles {
  FileOps& files;
  ScratchFiles& scratch;
  std::string listing;  // as typed: the name the file is opened under
  std::string shown;    // upper-cased, for the screen and messages
  // "TEMP.$$$" is flushed to disk and closed while the summary pauses;
  // 0 when that went well.
  std::future<int> temp_flushed = {};
};

// Reads the listing, classifies, marks, shows and tallies each line, and
// copies it to "TEMP.$$$". A missing listing leaves status 0.
void listing_pass(Console& con, ListingFiles& lf, const Rules& rules, Tally& tally);

// Puts the marked copy in the listing's place, when the listing was found.
void replace_listing(Console& con, ListingFiles& lf, const Tally& tally);

// Ends the run with a file error drawn on a cleared screen.
[[noreturn]] void file_error(Console& con, ListingFiles& lf, const std::string& message);
// The error for a listing that cannot be read or replaced.
[[noreturn]] void listing_write_error(Console& con, ListingFiles& lf);


}  // namespace vmsel
