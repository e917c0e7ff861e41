#pragma once

#include <gtest/gtest.h>

#include "common/scratch_files.h"
#include "console/console.h"
#include "listing/decide/tally.h"
#include "screen/list_window.h"
#include "support/fake_device.h"
#include "support/temp_dir.h"

namespace vmsel::testing {

// What a test of the pass and the replacement has around them, as a run
// has it: a fresh current directory, the fake device with the list window
// the lines go to, the record of the run's scratch files, and the sums.
class PassTestBase : public ::testing::Test {
 protected:
  TempDir dir;
  FakeDevice dev;
  Console con{dev};
  ListWindow list{con};
  ScratchFiles scratch;
  Tally tally;
};

}  // namespace vmsel::testing
