/*
 * Checks what reading a rules file reports for each piece of a line, and what one rules line does
 * to the Rules it is applied to. A recorder handed to read_rules keeps the reports, so a single
 * comparison covers their order, sizes and slots.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/rules.h"
#include "support/memory_files.h"

namespace vmsel {
namespace {

struct Seen {
  int line;
  std::size_t size;
  RuleKey key;
  int slot;
  bool operator==(const Seen&) const = default;
};

class Recorder : public RulesObserver {
 public:
  std::vector<Seen> seen;
  void piece(int line_no, std::string_view piece, const LineEffect& e) override {
    seen.push_back({line_no, piece.size(), e.key, e.slot});
  }
};

TEST(RulesEffect, EachPieceWithItsLineNumber) {
  // One byte of each CR LF is counted, so "T>A" gives 4 and the unended "t>b" 3. The 300 x's give
  // 254 + 47 = 301, both pieces under line number 3.
  testing::StringFiles files("T>A\r\ncomment\r\n" + std::string(300, 'x') + "\r\nR>x\r\n\r\nt>b");
  DosReader in(files, 0);
  Rules rules;
  Recorder rec;
  read_rules(in, rules, &rec);
  EXPECT_EQ(rec.seen, (std::vector<Seen>{{1, 4, RuleKey::kTo, 0},
                                         {2, 8, RuleKey::kNone, -1},
                                         {3, 254, RuleKey::kNone, -1},
                                         {3, 47, RuleKey::kNone, -1},
                                         {4, 4, RuleKey::kRemark, 0},
                                         {5, 1, RuleKey::kNone, -1},
                                         {6, 3, RuleKey::kTo, 1}}));
}

TEST(RulesEffect, FullListAndNumbers) {
  Rules r;
  for (int i = 0; i < Rules::kSlots; ++i) EXPECT_EQ(apply_rules_line("F>X\n", r).slot, i);
  LineEffect full = apply_rules_line("F>LAST\n", r);
  EXPECT_EQ(full.key, RuleKey::kFrom);
  EXPECT_EQ(full.value, "LAST");
  EXPECT_EQ(full.slot, -1);

  // Numbers wrap to 16 bits: +32768 is stored as -32768 and marked wrapped, while -32768 itself
  // fits. The x ends the reading, so 7 is not counted.
  LineEffect cols = apply_rules_line(">POSTST 32767 +32768 -32768 -32769 99999999999 x 7\n", r);
  EXPECT_EQ(cols.key, RuleKey::kPostst);
  ASSERT_EQ(cols.numbers, 5);
  EXPECT_EQ(cols.number_text[1], "+32768");
  EXPECT_EQ(cols.number_text[4], "99999999999");
  EXPECT_EQ(cols.wrapped, (std::array<bool, 8>{false, true, false, true, true}));
  EXPECT_EQ(r.P_FLAG, -32768);
  EXPECT_EQ(r.P_TO, 32767);

  LineEffect none = apply_rules_line(">PERSONAL yes\n", r);
  EXPECT_EQ(none.key, RuleKey::kPersonal);
  EXPECT_EQ(none.numbers, 0);
}

}  // namespace
}  // namespace vmsel
