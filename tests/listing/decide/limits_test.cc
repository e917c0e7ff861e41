/*
 * Checks the limits on a message's size and on the running total of bytes to get, which are
 * applied after a line already has its verdict. Each table row builds rules, a tally and a line,
 * lets apply_limits change the verdict in place, and compares the result. Only plainly selected
 * lines can turn into excluded ones; marked, kept, excluded and R-line verdicts must come out
 * unchanged. A second test checks how the size is read when the mark would overwrite part of it.
 */
#include "listing/decide/limits.h"

#include <gtest/gtest.h>

#include <string>

#include "support/listing_line.h"

namespace vmsel {
namespace {

using testing::LineFields;
using testing::make_line;
using testing::rules_from;
using testing::with;

// The sizes passed in are five characters wide, as the field is, so short numbers carry their own
// leading blanks.
std::string sized(const char* size) {
  LineFields f;
  f.size = size;
  return make_line(f);
}

TEST(Limits, EachLimitAndWhatItLeavesAlone) {
  const Verdict selected{};
  const Verdict marked{kSelected, Reason::kMarked};
  const Verdict kept{kSelected, Reason::kKept, RuleKey::kKeepFrom, 0};
  const Verdict excluded{kExcluded, Reason::kRules, RuleKey::kTo, 0};
  const Verdict rline{kRLine, Reason::kRLine};
  // These two verdicts name the key that struck, so a row with both limits set also shows which
  // one was tried first.
  const Verdict over_size{kExcluded, Reason::kRules, RuleKey::kMaxSize};
  const Verdict over_get{kExcluded, Reason::kRules, RuleKey::kMaxGet};
  struct Case {
    const char* name;
    std::initializer_list<const char*> rules;
    Verdict in;
    std::string line;
    // Bytes already counted before this line. MAXGET is in Kb unless a unit follows: with 2 the
    // limit is 2048, so 1024 + 1024 still fits and 1024 + 1025 does not. MAXSIZE is in bytes
    // unless a unit follows.
    std::uint64_t got;
    Verdict want;
  } cases[] = {
      {"no limits", {}, selected, sized("99999"), 1u << 30, selected},
      {"size over", {">MAXSIZE 60000"}, selected, sized("60001"), 0, over_size},
      {"size at the limit", {">MAXSIZE 60000"}, selected, sized("60000"), 0, selected},
      {"size limit off at 0", {">MAXSIZE 60000", ">MAXSIZE 0"}, selected, sized("99999"), 0, selected},
      {"size limit off below 0", {">MAXSIZE -1"}, selected, sized("99999"), 0, selected},
      {"negative size is no size", {">MAXSIZE 1", ">MAXGET 1"}, selected, sized("-9999"), 1024, selected},
      {"no digits is no size", {">MAXSIZE 1"}, selected, sized("  abc"), 0, selected},
      {"get would pass", {">MAXGET 2"}, selected, sized(" 1025"), 1024, over_get},
      {"get fills exactly", {">MAXGET 2"}, selected, sized(" 1024"), 1024, selected},
      {"already past, even with size 0", {">MAXGET 1"}, selected, sized("    0"), 1025, over_get},
      {"get limit off", {">MAXGET 2", ">MAXGET -7"}, selected, sized("99999"), 1u << 30, selected},
      {"size limit tried first", {">MAXSIZE 10", ">MAXGET 1"}, selected, sized(" 2000"), 0, over_size},
      {"huge get is no limit", {">MAXGET 99999999999999999999"}, selected, sized("99999"), UINT64_MAX / 2, selected},
      {"largest get that counts", {">MAXGET 9007199254740991"}, selected, sized("99999"), UINT64_MAX - 50000,
       over_get},
      {"largest get, filled exactly", {">MAXGET 9007199254740991"}, selected, sized("  999"),
       (std::uint64_t{1} << 63) - 1024 - 999, selected},
      {"largest get, passed by one byte", {">MAXGET 9007199254740991"}, selected, sized("  999"),
       (std::uint64_t{1} << 63) - 1024 - 998, over_get},
      {"get in bytes", {">MAXGET 1000 B"}, selected, sized(" 1001"), 0, over_get},
      {"get in megabytes", {">MAXGET 1M"}, selected, sized("  999"), 1048576 - 999, selected},
      {"size in Kb", {">MAXSIZE 6k"}, selected, sized(" 6144"), 0, selected},
      {"size in Kb, passed", {">MAXSIZE 6 KB"}, selected, sized(" 6145"), 0, over_size},
      {"huge size is no limit", {">MAXSIZE 99999999999999999999"}, selected, sized("99999"), 0, selected},
      {"marked lines are never excluded", {">MAXSIZE 1", ">MAXGET 1"}, marked, sized("99999"), 1u << 30, marked},
      {"kept lines are never excluded", {">MAXSIZE 1", ">MAXGET 1"}, kept, sized("99999"), 1u << 30, kept},
      {"excluded stays as it was", {">MAXSIZE 1"}, excluded, sized("99999"), 0, excluded},
      {"R-lines are no concern", {">MAXSIZE 1", ">MAXGET 1"}, rline, sized("99999"), 1u << 30, rline},
  };
  // The rows near the top of the range guard against overflow. UINT64_MAX - 50000 plus 99999 would
  // wrap to 49998 and seem to fit. The largest limit, 9007199254740991 Kb, is 2^63 - 1024 bytes: a
  // total 999 below it takes a line of 999, and one 998 below does not.
  for (const Case& c : cases) {
    const Rules r = rules_from(c.rules);
    Tally t;
    t.getBYTES = c.got;
    Verdict v = c.in;
    apply_limits(v, c.line, t, r);
    EXPECT_EQ(v, c.want) << c.name;
  }
}

// With the size field in column 1 the mark is part of it: the size of a
// selected line reads as 0 there, as the sums read it.
TEST(Limits, SizeIsReadAsAfterTheMark) {
  // From column 1 the field is "12000"; the mark takes the place of the 1, and no number can start
  // with the mark, so it reads as 0. From column 2 the field is "2000 " and the mark does not
  // touch it.
  const std::string line = "12000 " + std::string(40, 'x') + "\n";
  EXPECT_EQ(size_when_marked(line, 1), 0u);
  EXPECT_EQ(size_when_marked(line, 2), 2000u);
  EXPECT_EQ(size_when_marked("1", 1), 0u);
  EXPECT_EQ(size_when_marked(sized("  120"), 14), 120u);
  // The third POSTST number is the column of the size. At 1 the size counts as 0 and passes a
  // limit of 100, although 12000 stands in the line.
  Rules r = rules_from({">POSTST 5 11 1", ">MAXSIZE 100"});
  Verdict v{};
  apply_limits(v, line, Tally{}, r);
  EXPECT_EQ(v, Verdict{});
  r = rules_from({">POSTST 5 11 2", ">MAXSIZE 100"});
  // The verdict is reused, which works because the call before left it selected; now the size is
  // 2000 and the limit strikes.
  apply_limits(v, line, Tally{}, r);
  EXPECT_EQ(v.rule, RuleKey::kMaxSize);
}

}  // namespace
}  // namespace vmsel
