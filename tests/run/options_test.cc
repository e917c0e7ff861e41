/*
 * Checks how the command line is split into options and file names, and which option a mistyped
 * word is matched to. The first test passes each row's words through a helper that puts the
 * program name in front, then compares the names left over, the flags, the request and the unknown
 * word. The second hands single words straight to the matcher, without any parsing.
 */
#include "run/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vmsel {
namespace {

RunArgs taken(std::vector<const char*> words) {
  // The parser gets an argv as main does, so the words under test start at index 1.
  words.insert(words.begin(), "VMSEL41b");
  return take_options(static_cast<int>(words.size()), words.data());
}

std::string names_of(const RunArgs& r) {
  std::string out;
  // Index 0 is skipped as the program's own name; with nothing after it the result is empty, as
  // the "-h" row expects.
  for (std::size_t i = 1; i < r.args.size(); ++i) out += (i > 1 ? " " : "") + std::string(r.args[i]);
  return out;
}

TEST(Options, TakenOutBeforeTheEndOfOptions) {
  struct Case {
    std::vector<const char*> words;
    const char* names;
    bool summary, review, fresh;
    Asked asked;
    // The first word refused, or null: with "--sumary" and "-S" both given, "--sumary" is
    // expected, and both names are still kept.
    const char* unknown;
  } cases[] = {
      {{"-s", "B.ULS", "-r", "R.CFG", "--fresh"}, "B.ULS R.CFG", true, true, true, Asked::kRun, nullptr},
      {{"B.ULS", "R.CFG", "--summary", "--review"}, "B.ULS R.CFG", true, true, false, Asked::kRun, nullptr},
      {{"--", "-x.ULS", "-s"}, "-x.ULS -s", false, false, false, Asked::kRun, nullptr},
      {{"-s", "--", "--", "R.CFG"}, "-- R.CFG", true, false, false, Asked::kRun, nullptr},
      {{"-h"}, "", false, false, false, Asked::kHelp, nullptr},
      {{"--version", "--help"}, "", false, false, false, Asked::kVersion, nullptr},
      {{"B.ULS", "--help", "R.CFG"}, "B.ULS R.CFG", false, false, false, Asked::kHelp, nullptr},
      {{"--sumary", "B.ULS", "-S", "R.CFG"}, "B.ULS R.CFG", false, false, false, Asked::kRun, "--sumary"},
      {{"B.ULS", "-", "R.CFG"}, "B.ULS R.CFG", false, false, false, Asked::kRun, "-"},
      {{"-x.ULS", "R.CFG"}, "R.CFG", false, false, false, Asked::kRun, "-x.ULS"},
  };
  for (const Case& c : cases) {
    const RunArgs r = taken(c.words);
    const std::string first = c.words.empty() ? "" : c.words[0];
    EXPECT_EQ(names_of(r), c.names) << first;
    EXPECT_EQ(r.summary, c.summary) << first;
    EXPECT_EQ(r.review, c.review) << first;
    EXPECT_EQ(r.fresh, c.fresh) << first;
    EXPECT_EQ(r.asked, c.asked) << first;
    // Null becomes an empty string first, since std::string cannot be built from null and bare
    // pointers would compare by address.
    EXPECT_EQ(std::string(r.unknown != nullptr ? r.unknown : ""), std::string(c.unknown != nullptr ? c.unknown : ""))
        << first;
  }
}

TEST(Options, TheOptionAMistypedOneWasMeantAs) {
  struct Case {
    const char* word;
    // Empty where nothing is near enough: "--rev" gives "--review", but "--re" gives nothing.
    const char* meant;
  } cases[] = {
      {"--sumary", "--summary"}, {"--summery", "--summary"}, {"-summary", "--summary"}, {"--SUMMARY", "--summary"},
      {"-S", "-s"},              {"-R", "-r"},               {"-H", "-h"},            {"--s", "-s"},
      {"--reveiw", "--review"},  {"--rev", "--review"},      {"--fersh", "--fresh"},  {"--versions", "--version"},
      {"--HELP", "--help"},      {"-help", "--help"},        {"-x", ""},              {"-", ""},
      {"--", ""},                {"-x.ULS", ""},             {"--colour", ""},        {"--re", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(meant_option(c.word), c.meant) << c.word;
}

}  // namespace
}  // namespace vmsel
