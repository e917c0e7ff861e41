#include "check/line_reason.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "check/rules_check.h"
#include "support/memory_files.h"

namespace vmsel::check {
namespace {

// Rules files whose every kind of rule can decide a line: entries and
// words with odd bytes, an empty word, PERSONAL and both limits, or none.
const char* const kRulesFiles[] = {
    "T>SYSOP\r\nA>O'\\N\r\nF>XX\t0J\r\nR>sale\r\nR>\xE9t\xE9\r\n+T>KEPS\r\n+R>keep\r\nR>\r\n"
    ">PERSONAL 1\r\n>MAXSIZE 5000\r\n>MAXGET 2\r\n",
    "T>A\r\n+A>\x01\x7F\r\n+F>\xFF\r\n+R>'\r\n>MAXSIZE 1\r\n>MAXGET 6145\r\n",
    "R>a\r\n",
    "",
};

std::string random_line(std::mt19937& gen) {
  static constexpr char kOdd[] = "aAsSlLeEkKpP '\\\t\n\r\x01\x7F\x80\xE9\xFF 0123456789";
  static const std::string kBytes(kOdd, sizeof kOdd);  // with a NUL
  const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 30)(gen) == 0
                               ? std::uniform_int_distribution<std::size_t>(0, 100000)(gen)
                               : std::uniform_int_distribution<std::size_t>(0, 90)(gen);
  std::string line;
  for (std::size_t i = 0; i < size; ++i) line += kBytes[std::uniform_int_distribution<std::size_t>(0, kBytes.size() - 1)(gen)];
  if (std::uniform_int_distribution<int>(0, 1)(gen) == 1) line += "sale keep\xE9T\xC9";
  if (std::uniform_int_distribution<int>(0, 1)(gen) == 1) line += '\n';
  return line;
}

// A verdict of any reason, naming any rule that can decide and any slot
// its list holds.
Verdict random_verdict(std::mt19937& gen, const Rules& rules) {
  const auto reason = static_cast<Reason>(std::uniform_int_distribution<int>(0, 4)(gen));
  Verdict v{kSelected, reason};
  if (reason != Reason::kRules && reason != Reason::kKept) return v;
  if (reason == Reason::kRules && std::uniform_int_distribution<int>(0, 4)(gen) == 0) return v;
  std::vector<Verdict> can;
  for (const KeyRow& key : kKeys) {
    if (key.read_as == ReadAs::kColumns) continue;
    if (key.list < 0) {
      can.push_back({kExcluded, reason, key.key});
      continue;
    }
    for (int slot = 0; slot < rules.*key.count; ++slot) can.push_back({kExcluded, reason, key.key, slot});
  }
  return can[std::uniform_int_distribution<std::size_t>(0, can.size() - 1)(gen)];
}

std::string explained(const RuleOrigins& origins, const Rules& rules, std::string_view name, std::string_view line,
                      const Verdict& v, std::uint32_t size, const Tally& before) {
  std::string out;
  explain_line(out, rules, origins, name, line, v, size, before);
  return out;
}

// The reason written in place is explain_line's, byte for byte, for any
// line and verdict; within the room it says it needs.
TEST(LineReason, WritesWhatExplainLineSays) {
  std::mt19937 gen(20270103);
  for (const char* rules_file : kRulesFiles) {
    testing::StringFiles files(rules_file);
    DosReader in(files, 0);
    RulesReport report;
    check_rules(in, report);
    for (const std::string_view name : {"r.cfg", "a\tb'\\\xE9.cfg"}) {
      const LineReason reason(report.rules, report, name);
      std::string buffer(reason.most() + 16, '\0');
      for (int i = 0; i < 3000; ++i) {
        const std::string line = random_line(gen);
        const Verdict v = random_verdict(gen, report.rules);
        const auto size = std::uniform_int_distribution<int>(0, 5)(gen) == 0
                              ? std::uniform_int_distribution<std::uint32_t>()(gen)
                              : std::uniform_int_distribution<std::uint32_t>(0, 3)(gen);
        const Tally before{size, std::uniform_int_distribution<std::uint64_t>(0, 1ULL << 50)(gen) >>
                                     std::uniform_int_distribution<int>(0, 50)(gen)};
        char* const end = reason.write(buffer.data(), line, v, size, before);
        ASSERT_NE(end, nullptr) << rules_file << " " << line;
        const std::string written(buffer.data(), end);
        ASSERT_LE(written.size(), reason.most());
        ASSERT_EQ(written, explained(report, report.rules, name, line, v, size, before))
            << "rules " << rules_file << ", line " << line.substr(0, 200);
      }
    }
  }
}

// Rules filled without their origins noted: a list's rule is left to
// explain_line, which names no line for it; the rest are written.
TEST(LineReason, LeavesAListRuleWithoutItsOriginToExplainLine) {
  testing::StringFiles files(kRulesFiles[0]);
  DosReader in(files, 0);
  RulesReport report;
  check_rules(in, report);
  const RuleOrigins none;
  const LineReason reason(report.rules, none, "r.cfg");
  std::string buffer(reason.most(), '\0');
  const std::string line = "12345 SYSOP  for sale";
  EXPECT_EQ(reason.write(buffer.data(), line, {kExcluded, Reason::kRules, RuleKey::kTo, 0}, 9, {}), nullptr);
  EXPECT_EQ(reason.write(buffer.data(), line, {kExcluded, Reason::kKept, RuleKey::kRemark, 0}, 9, {}), nullptr);
  const Verdict limit{kExcluded, Reason::kRules, RuleKey::kMaxSize};
  char* const end = reason.write(buffer.data(), line, limit, 9, {});
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(std::string(buffer.data(), end), explained(none, report.rules, "r.cfg", line, limit, 9, {}));
}

}  // namespace
}  // namespace vmsel::check
