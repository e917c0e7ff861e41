#include "common/scratch_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace vmsel {
namespace {

// Notes, at each look and unlink, whether a signal that ends the run could
// come in: one that came after the slot was forgotten and before the file
// went would leave the file behind.
struct MaskWatch : FileOps {
  int calls = 0;
  int open_to_sigterm = 0;
  void note() {
    ++calls;
    sigset_t now;
    sigprocmask(SIG_BLOCK, nullptr, &now);
    if (!sigismember(&now, SIGTERM)) ++open_to_sigterm;
  }
  int lstat_at(int dir, const char* name, struct stat* st) override {
    note();
    return FileOps::lstat_at(dir, name, st);
  }
  int unlink_at(int dir, const char* name) override {
    note();
    return FileOps::unlink_at(dir, name);
  }
};

TEST(ScratchFiles, SignalsAreHeldOffWhileAFileIsRemoved) {
  testing::ScratchDir dir;
  const std::filesystem::path p = dir.path() / "TEMP.$$$";
  std::ofstream(p) << "scratch";
  struct stat st;
  ASSERT_EQ(::lstat(p.c_str(), &st), 0);
  ScratchFiles scratch;
  ASSERT_TRUE(scratch.add(real_files(), ScratchFiles::kTemp, AT_FDCWD, p.c_str(), p.c_str(), st.st_dev, st.st_ino));
  MaskWatch files;
  EXPECT_EQ(scratch.remove_all(files).count, 0u);
  EXPECT_FALSE(std::filesystem::exists(p));
  EXPECT_EQ(files.calls, 2);
  EXPECT_EQ(files.open_to_sigterm, 0);
}

}  // namespace
}  // namespace vmsel
