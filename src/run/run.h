#pragma once

#include "common/file_ops.h"
#include "common/scratch_files.h"
#include "console/console.h"

namespace vmsel {

// The whole run, from the argument check to the restored screen:
// arglengte counts the arguments with the program's name, argstring holds
// them (the listing, then the rules file). Returns the exit status; quit's
// unwinding ends here too, after every file the run opened has been closed.
int run(int arglengte, const char* const* argstring, Console& con, FileOps& files, ScratchFiles& scratch);

}  // namespace vmsel
