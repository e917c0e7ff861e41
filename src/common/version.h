#pragma once

// The one place the version is written; CMakeLists.txt reads it from here
// for the package. A macro, so the fixed texts that show it stay string
// literals.
#define VMSEL_VERSION "1.41b"
