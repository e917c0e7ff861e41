#pragma once

#include "common/file_ops.h"

namespace vmsel {

// The whole program, main's work, on the file layer given: the real one
// for the program itself, another for a test build of it.
int program(int argc, char** argv, FileOps& files);

}  // namespace vmsel
