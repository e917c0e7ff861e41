// Rules made in the review: a rules line from a field of the current
// line (or a word typed), every line decided again at once as a run with
// the line at the end of the rules file would decide it, the changes by
// hand laid over that; the refusals, the undo of rules among marks, the
// questions that name them, and the work stopped by the user.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/keys.h"
#include "listing/decide/figures.h"
#include "listing/pass/line_reader.h"
#include "listing/pass/pass.h"
#include "listing/pass/walk.h"
#include "listing/files/run_files.h"
#include "screen/list_window.h"
#include "screen/review.h"
#include "support/fake_device.h"
#include "support/listing_line.h"
#include "support/review_model.h"

namespace vmsel {
namespace {

using testing::dos;
using testing::Stopping;
using testing::LineFields;
using testing::make_line;
using testing::write_file;

std::string line(const std::string& from, const std::string& rem, const std::string& size = "  100",
                 char mark = ' ', const std::string& to = "ALL", const std::string& ad = "EU") {
  LineFields f;
  f.from = from;
  f.rem = rem;
  f.size = size;
  f.mark = mark;
  f.to = to;
  f.ad = ad;
  return make_line(f);
}

// Nine messages from three senders, one to SYSOP, one in area NL.
std::string board() {
  std::string s;
  for (int i = 1; i <= 9; ++i)
    s += line(i % 3 == 0 ? "XX0SAT" : i % 3 == 1 ? "PA3XYZ" : "DL1ABC", "Message " + std::to_string(i), " 1024",
              ' ', i == 4 ? "SYSOP" : "ALL", i == 5 ? "NL" : "EU");
  return s;
}

// One listing decided by a plain pass: each line's category and the sums.
struct Decided {
  std::vector<Category> categories;
  Tally sums;
};
class Categories : public LineSink {
 public:
  explicit Categories(std::vector<Category>& out) : out_(out) {}
  bool on_line(LineView&, const Verdict& v, std::uint32_t) override {
    out_.push_back(v.category);
    return true;
  }

 private:
  std::vector<Category>& out_;
};

class ReviewRules : public testing::ReviewModelTest {
 protected:
  std::string cfg_;
  bool fresh_ = false;

  // cfg: the rules file's lines, each with its line feed.
  void load(const std::string& cfg, const std::string& uls, bool fresh = false) {
    cfg_ = cfg;
    fresh_ = fresh;
    ReviewModelTest::load(cfg, uls, fresh);
    r.name = "B.ULS";
  }

  // What a run with the rules file and these lines at its end decides:
  // the loop of the pass over the listing, by the rules read from the file.
  Decided plain_run(const std::vector<std::string>& added) {
    std::string cfg = cfg_;
    for (const std::string& l : added) cfg += l + "\n";
    write_file("plain.cfg", dos(cfg));
    Rules plain;
    RuleOrigins unused;
    read_cfg("plain.cfg", plain, unused);
    Decided d;
    Categories sink(d.categories);
    OwnedFd fd(real_files(), real_files().open("b.uls", O_RDONLY));
    DosReader in(real_files(), fd.get());
    FreshMarks marks;
    LineReader lines(in, fresh_ ? &marks : nullptr);
    const Classifier by(plain);
    LineCounts counts;
    walk_listing(lines, by, Decide::kCategory, sink, d.sums, counts);
    return d;
  }

  // Every line as the review decides it now, against a plain run.
  void decides_as_a_plain_run() {
    const Decided d = plain_run(r.added);
    ASSERT_EQ(d.categories.size(), r.lines);
    for (std::uint64_t n = 1; n <= r.lines; ++n) EXPECT_EQ(copy->category_of(n), d.categories[n - 1]) << "line " << n;
    EXPECT_EQ(copy->sums().getBYTES, d.sums.getBYTES);
    EXPECT_EQ(copy->sums().totBYTES, d.sums.totBYTES);
  }

  void go(std::uint64_t n) {
    type(std::to_string(n));
    keys({'\r'});
  }
  const ReviewRow& at(std::uint64_t n) const { return r.rows.at(n - r.top); }
};

TEST_F(ReviewRules, EachFieldAndAWordMakeTheirLineAndDecideEveryLineAgain) {
  struct Case {
    std::uint64_t on;
    std::vector<int> keys;
    std::string word;
    std::string made;
    std::string notice;
  };
  const Case cases[] = {
      {3, {'-', 'f'}, "", "F>XX0SAT",
       "added F>XX0SAT (b.cfg line 2): 3 lines now excluded, Get 8 Kb -> 5 Kb"},
      {5, {'-', 'a'}, "", "A>NL", "added A>NL (b.cfg line 2): 1 line now excluded, Get 8 Kb -> 7 Kb"},
      {4, {'-', 't'}, "", "T>SYSOP", "added T>SYSOP (b.cfg line 2): 1 line now excluded, Get 8 Kb -> 7 Kb"},
      {1, {'-', 'r'}, "age 7", "R>age 7", "added R>age 7 (b.cfg line 2): 1 line now excluded, Get 8 Kb -> 7 Kb"},
      {2, {'+', 'f'}, "", "+F>DL1ABC", "added +F>DL1ABC (b.cfg line 2): 1 line now selected, Get 8 Kb -> 9 Kb"},
      {8, {'+', 'r'}, "8", "+R>8", "added +R>8 (b.cfg line 2): 1 line now selected, Get 8 Kb -> 9 Kb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made);
    // Message 8 excluded by its remark word, so a keep has a line to take.
    load("R>Message 8\n", board());
    go(c.on);
    for (int k : c.keys) keys({k});
    if (!c.word.empty()) {
      EXPECT_EQ(r.mode, ReviewMode::kRuleWord);
      type(c.word);
      keys({'\r'});
    }
    EXPECT_EQ(r.added, std::vector<std::string>{c.made});
    EXPECT_EQ(r.notice, c.notice);
    EXPECT_EQ(r.mode, ReviewMode::kList);
    EXPECT_EQ(r.current, c.on);
    decides_as_a_plain_run();
    EXPECT_EQ(r.getBYTES, copy->sums().getBYTES);
  }
}

TEST_F(ReviewRules, TheQuestionShowsTheFieldsAndEscGivesUp) {
  load("", board());
  go(3);
  keys({'-'});
  EXPECT_EQ(r.mode, ReviewMode::kRuleField);
  EXPECT_EQ(r.asked, " exclude by:  t TO 'ALL   '  a AD 'EU    '  f FROM 'XX0SAT'  r a word  Esc");
  keys({'z'});  // no field: still asked
  EXPECT_EQ(r.mode, ReviewMode::kRuleField);
  keys({27});
  EXPECT_EQ(r.mode, ReviewMode::kList);
  keys({'+', 'r'});
  type("long word of more than twenty");
  EXPECT_EQ(r.typed, "long word of more th");
  keys({27});
  EXPECT_EQ(r.mode, ReviewMode::kList);
  EXPECT_TRUE(r.added.empty());
}

TEST_F(ReviewRules, RefusedWithTheReason) {
  std::string full;
  for (int i = 0; i < 100; ++i) full += "A>A" + std::to_string(i) + "\n";
  struct Case {
    std::string cfg;
    std::string uls;
    std::uint64_t on;
    std::vector<int> keys;
    std::string notice;
  };
  const Case cases[] = {
      {"", "short\n" + board(), 1, {'-'}, "a short line has no fields to make a rule of"},
      {"", line("XX0SAT", "R-line").replace(0, 1, "R") + board(), 1, {'+'},
       "an R-line has no fields to make a rule of"},
      {"", line("      ", "no sender"), 1, {'-', 'f'}, "its FROM field is all blanks"},
      {"T>SYSOP\nF>xx0sat\n", board(), 3, {'-', 'f'}, "F>XX0SAT is already in b.cfg line 2"},
      {full, board(), 1, {'-', 'a'}, "the AD list is full"},
      {"", board(), 1, {'-', 'r', '\r'}, "no word typed: an empty word would be found in every remark"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    load(c.cfg, c.uls);
    go(c.on);
    for (int k : c.keys) keys({k});
    EXPECT_EQ(r.notice, c.notice);
    EXPECT_TRUE(r.added.empty());
  }
}

TEST_F(ReviewRules, AListingChangedDuringTheReviewIsNotDecidedAgain) {
  load("", board());
  write_file("b.uls", testing::read_file("b.uls") + "more\r\n");
  go(3);
  keys({'-', 'f'});
  EXPECT_EQ(r.notice, "cannot decide the lines again (the listing was changed during the review)");
  EXPECT_TRUE(r.added.empty());
  EXPECT_EQ(r.mode, ReviewMode::kList);
}

TEST_F(ReviewRules, ARuleThatChangesNothingIsAddedWhenAskedAgain) {
  load("T>ALL\n", board());  // every line but the one to SYSOP excluded
  go(3);
  keys({'-', 'f'});
  EXPECT_EQ(r.notice,
            "F>XX0SAT changes nothing: it finds no line that is selected now; - f again adds it all the same");
  EXPECT_TRUE(r.added.empty());
  keys({'-', 'f'});
  EXPECT_EQ(r.added, std::vector<std::string>{"F>XX0SAT"});
  EXPECT_EQ(r.notice, "added F>XX0SAT (b.cfg line 2): no line changes, Get 1 Kb -> 1 Kb");
}

TEST_F(ReviewRules, AMarkOfAnEarlierRunKeepsItsLineAndTheNoticeSaysSo) {
  const std::string uls = line("XX0SAT", "marked before", " 1000", '*') + board();
  for (bool fresh : {false, true}) {
    SCOPED_TRACE(fresh ? "--fresh" : "plain");
    load("F>XX0SAT\n", uls, fresh);
    go(1);
    keys({'-', 't'});  // T>ALL: every line but one to SYSOP
    if (fresh) {
      EXPECT_EQ(r.notice.substr(0, 46), "added T>ALL (b.cfg line 2): 5 lines now exclud");
    } else {
      EXPECT_EQ(r.notice.substr(r.notice.find(';')), "; 1 line it finds stays marked by an earlier run (--fresh)");
      EXPECT_EQ(copy->category_of(1), kSelected);
    }
    decides_as_a_plain_run();
  }
  load("", line("XX0SAT", "marked before", " 1000", '*'));
  keys({'-', 'f'});
  EXPECT_EQ(r.notice,
            "F>XX0SAT changes nothing: the 1 line it finds stays selected for the mark an earlier run left "
            "(--fresh decides it again); - f again adds it all the same");
}

TEST_F(ReviewRules, TheBudgetIsFilledAgainAsARunFillsIt) {
  // 9 KB by the rules, 5 KB allowed: the first five get in; a sender
  // excluded lets the lines after it in.
  load(">MAXGET 5\n", board());
  EXPECT_EQ(copy->sums().getBYTES, 5120u);
  go(1);
  keys({'-', 'f'});
  EXPECT_EQ(r.added, std::vector<std::string>{"F>PA3XYZ"});
  EXPECT_EQ(r.notice.substr(0, 67), "added F>PA3XYZ (b.cfg line 2): 2 lines now excluded, 2 lines now se");
  decides_as_a_plain_run();
  // A line marked by hand past the budget stays marked, and stays a
  // change by hand once a rule makes room for it.
  go(9);
  ASSERT_EQ(copy->category_of(9), kExcluded);
  EXPECT_EQ(r.getBYTES, 5120u);
  EXPECT_EQ(at(9).size_marked, 1024u) << at(9).text;
  keys({' '});
  EXPECT_EQ(r.getBYTES, 6144u);
  go(2);
  keys({'-', 'f'});
  EXPECT_EQ(copy->category_of(9), kSelected);
  EXPECT_TRUE(r.changes.contains(9));
  EXPECT_EQ(r.getBYTES, 3072u);
  decides_as_a_plain_run();
}

TEST_F(ReviewRules, UndoTakesRulesAndMarksBackInTurn) {
  load("", board());
  const std::uint64_t all = r.getBYTES;
  go(2);
  keys({' '});  // line 2 unmarked by hand: 8 KB
  go(3);
  keys({'-', 'f'});  // three XX0SAT lines out: 5 KB
  go(3);
  keys({' '});  // line 3 marked by hand against the rule: 6 KB
  ASSERT_EQ(r.getBYTES, all - 3 * 1024);
  keys({'u'});
  EXPECT_EQ(r.getBYTES, all - 4 * 1024);
  EXPECT_EQ(r.notice, "took back the change of line 3");
  keys({'u'});
  EXPECT_EQ(r.notice, "took back F>XX0SAT, Get 5 Kb -> 8 Kb");
  EXPECT_TRUE(r.added.empty());
  EXPECT_EQ(r.getBYTES, all - 1024);
  decides_as_a_plain_run();
  keys({'u'});
  EXPECT_EQ(r.getBYTES, all);
  EXPECT_TRUE(r.changes.empty());

  // U takes all of it back at once, after its question.
  go(1);
  keys({' ', '-', 'f', '-', 't'});
  ASSERT_EQ(r.added.size(), 2u);
  keys({'U'});
  EXPECT_EQ(r.mode, ReviewMode::kUndoAll);
  keys({'y'});
  EXPECT_EQ(r.notice, "took back all 2 rules and 1 change");
  EXPECT_TRUE(r.added.empty());
  EXPECT_TRUE(r.changes.empty());
  EXPECT_EQ(r.getBYTES, all);
  decides_as_a_plain_run();
}

TEST_F(ReviewRules, AChangeByHandKeepsItsMarkWhereARuleAgrees) {
  load("", board());
  go(3);
  keys({' '});  // unmarked by hand
  keys({'-', 'f'});
  EXPECT_EQ(r.notice, "added F>XX0SAT (b.cfg line 1): 2 lines now excluded, Get 8 Kb -> 6 Kb");
  ASSERT_TRUE(r.changes.contains(3));
  EXPECT_EQ(shown_category(r, at(3)), kExcluded);
  EXPECT_EQ(shown_reason(r, at(3)).text.substr(0, 18), "unmarked by hand (");
  EXPECT_EQ(r.getBYTES, 6144u);
  keys({'u', 'u'});
  EXPECT_EQ(r.getBYTES, 9216u);
}

TEST_F(ReviewRules, TheReasonNamesTheNewRule) {
  load("T>SYSOP\n", board());
  go(3);
  keys({'-', 'f'});
  EXPECT_NE(shown_reason(r, at(3)).text.find("b.cfg:2 'F>XX0SAT'"), std::string::npos) << shown_reason(r, at(3)).text;
}

TEST_F(ReviewRules, QuestionsNameTheRulesAndEnterAsksFirst) {
  load("", board());
  go(3);
  keys({'-', 'f', '-', 'a', ' '});
  keys({'='});
  EXPECT_EQ(r.mode, ReviewMode::kRulesMade);
  keys({'x'});
  EXPECT_EQ(r.mode, ReviewMode::kList);
  keys({'q'});
  EXPECT_EQ(r.mode, ReviewMode::kLeave);
  keys({'n'});
  keys({'\r'});
  EXPECT_EQ(r.mode, ReviewMode::kWrite);
  keys({'n'});
  EXPECT_EQ(r.end, Review::End::kNone);
  keys({'w', 'y'});
  EXPECT_EQ(r.end, Review::End::kWrite);
  EXPECT_EQ(made_text(r, true), "2 rules and 1 change by hand");
}

TEST_F(ReviewRules, StoppedTheRuleIsNotAddedAndTheReviewStaysWhereItWas) {
  std::string uls;
  for (int i = 0; i < 200000; ++i) uls += line(i % 2 ? "XX0SAT" : "PA3XYZ", "Message");
  load("", uls);
  go(150001);
  Stopping work;
  work.stop_at = 2;
  keys({'-', 'f'}, &work);
  EXPECT_EQ(work.said.front().substr(0, 29), "deciding every line again... ");
  EXPECT_EQ(r.notice, "stopped: F>PA3XYZ is not added");
  EXPECT_TRUE(r.added.empty());
  EXPECT_EQ(r.current, 150001u);
  EXPECT_EQ(copy->category_of(150001), kSelected);
  work = Stopping{};
  keys({'-', 'f'}, &work);
  EXPECT_EQ(r.added, std::vector<std::string>{"F>PA3XYZ"});
  decides_as_a_plain_run();
}

}  // namespace
}  // namespace vmsel
