#include "common/signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/scratch_files.h"
#include "support/temp_dir.h"

namespace vmsel {
namespace {

struct LineCase {
  const char* rules;  // the rules file's name as told, or nullptr: never told
  bool rules_replaced, listing_replaced;
  const char* after;  // what the line says after the signal's name
};

// What the handler writes on standard error, in a child the signal ends.
std::string line_on_signal(const LineCase& c, int& status) {
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDERR_FILENO);
    ::close(out[0]);
    std::signal(SIGTERM, SIG_DFL);  // as a shell's background job may have it ignored
    static ScratchFiles scratch;
    handle_signals(scratch, {});
    tell_on_signal("B.ULS");
    if (c.rules != nullptr) tell_rules_on_signal(c.rules);
    scratch.rules_replaced = c.rules_replaced;
    scratch.listing_replaced = c.listing_replaced;
    ::raise(SIGTERM);
    ::_exit(99);
  }
  ::close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return text;
}

TEST(SignalLine, SaysWhatBecameOfTheListingAndTheRules) {
  const LineCase cases[] = {
      {nullptr, false, false, "; the listing is unchanged"},
      {nullptr, false, true, "; the new listing is in place"},
      {"R.CFG", false, false, "; R.CFG and the listing are unchanged"},
      {"R.CFG", true, false, "; R.CFG holds the new rules; the listing is unchanged"},
      {"R.CFG", true, true, "; R.CFG holds the new rules; the new listing is in place"},
      {"R.CFG", false, true, "; R.CFG is unchanged; the new listing is in place"},
      {"C:\\\\VELDMAR\\\\R\\033.CFG", true, false,
       "; C:\\\\VELDMAR\\\\R\\033.CFG holds the new rules; the listing is unchanged"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.after);
    int status = 0;
    EXPECT_EQ(line_on_signal(c, status), std::string("VMSEL41b: B.ULS: ended by SIGTERM") + c.after + "\n");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  }
}

// Cut short as the listing's name is, the rest of the line whole.
TEST(SignalLine, ARulesNameTooLongIsCutShort) {
  const std::string name(5 * ScratchFiles::kPathMax, 'r');
  int status = 0;
  EXPECT_EQ(line_on_signal({name.c_str(), true, false, ""}, status),
            "VMSEL41b: B.ULS: ended by SIGTERM; " + name.substr(0, 4 * ScratchFiles::kPathMax - 3) +
                "... holds the new rules; the listing is unchanged\n");
}

// The new rules file, or the old one under its name after the exchange,
// goes as "TEMP.$$$" does.
TEST(SignalLine, TheNewRulesFileIsRemovedToo) {
  testing::ScratchDir dir;
  const std::filesystem::path p = dir.path() / ".VMSEL41b-1-0";
  std::ofstream(p) << "T>ALL\r\n";
  const pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGTERM, SIG_DFL);
    static ScratchFiles scratch;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 ||
        !scratch.add(real_files(), ScratchFiles::kNewRules, AT_FDCWD, p.c_str(), p.c_str(), st.st_dev, st.st_ino))
      ::_exit(98);
    handle_signals(scratch, {});
    ::raise(SIGTERM);
    ::_exit(99);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_FALSE(std::filesystem::exists(p));
}

}  // namespace
}  // namespace vmsel
