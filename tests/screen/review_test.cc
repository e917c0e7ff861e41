// The review's model, driven by keys over the copy a real pass leaves:
// moves, paging, search, jumps, changes of marks and the sums that follow,
// and the reasons, decided again from the copy as the pass decided them.
#include "screen/review.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/keys.h"
#include "listing/decide/figures.h"
#include "listing/pass/pass.h"
#include "listing/files/run_files.h"
#include "screen/list_window.h"
#include "support/fake_device.h"
#include "support/listing_line.h"
#include "support/screen_picture.h"
#include "support/temp_dir.h"

namespace vmsel {
namespace {

using testing::dos;
using testing::LineFields;
using testing::make_line;
using testing::read_file;
using testing::write_file;

// The default fields with the given remark and size.
std::string line(const std::string& rem, const std::string& size = "  100", char mark = ' ') {
  LineFields f;
  f.rem = rem;
  f.size = size;
  f.mark = mark;
  return make_line(f);
}

std::string lines(int n, const std::string& size = "  100") {
  std::string s;
  for (int i = 1; i <= n; ++i) s += line("Message " + std::to_string(i), size);
  return s;
}

class ReviewModel : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::FakeDevice dev;
  Console con{dev};
  ScratchFiles scratch;
  Rules rules;
  RuleOrigins origins;
  Tally tally;
  std::unique_ptr<RunFiles> rf;
  std::unique_ptr<ListWindow> window;
  std::unique_ptr<ReviewIndex> index;
  std::unique_ptr<Classifier> classifier;
  std::unique_ptr<ReviewCopy> copy;
  Review r;

  void load(const std::string& cfg, const std::string& uls, bool fresh = false) {
    write_file("b.cfg", dos(cfg));
    write_file("b.uls", dos(uls));
    {
      OwnedFd fd(real_files(), real_files().open("b.cfg", O_RDONLY));
      DosReader in(real_files(), fd.get());
      OriginRecorder recorder(origins);
      read_rules(in, rules, &recorder);
    }
    dev.screen_shown = false;
    rf = std::make_unique<RunFiles>(real_files(), scratch, "b.uls");
    window = std::make_unique<ListWindow>(con);
    index = std::make_unique<ReviewIndex>(rules, fresh);
    LineSink* const sinks[] = {index.get(), window.get()};
    ASSERT_FALSE(listing_pass(*rf, rules, sinks, tally, index.get()).failed());
    classifier = std::make_unique<Classifier>(rules);
    copy = std::make_unique<ReviewCopy>(real_files(), rf->temp.fd.get(), *index, *classifier,
                                        ReviewCopy::Explained{rules, origins, "b.cfg"});
    r = start_review(*copy, tally, rules.MAXGET);
  }

  void keys(std::initializer_list<int> ks) {
    for (int k : ks) review_key(r, *copy, k);
  }
  void type(const std::string& text) {
    for (char c : text) review_key(r, *copy, static_cast<unsigned char>(c));
  }
  const ReviewRow& at_current() const { return r.rows.at(r.current - r.top); }
  std::string reason() const { return shown_reason(r, at_current()); }
};

TEST_F(ReviewModel, MovesStopAtBothEndsAndPagesKeepTheRow) {
  load("", lines(30));
  struct Step {
    int key;
    std::uint64_t current, top;
  } steps[] = {
      {kKeyUp, 1, 1},         {kKeyHome, 1, 1},     {kKeyDown, 2, 1},       {kKeyPageDown, 12, 11},
      {kKeyPageDown, 30, 11}, {kKeyDown, 30, 11},   {kKeyPageUp, 20, 1},    {kKeyPageUp, 1, 1},
      {kKeyEnd, 30, 11},      {kKeyUp, 29, 11},     {kKeyHome, 1, 1},       {kKeyOther, 1, 1},
  };
  for (const Step& s : steps) {
    review_key(r, *copy, s.key);
    EXPECT_EQ(r.current, s.current) << "key " << s.key;
    EXPECT_EQ(r.top, s.top) << "key " << s.key;
    ASSERT_EQ(r.rows.size(), 20u);
    EXPECT_EQ(r.rows.front().number, r.top);
  }
  EXPECT_EQ(r.end, Review::End::kNone);
}

TEST_F(ReviewModel, ShortListingHasOneRowALine) {
  load("", lines(3));
  EXPECT_EQ(r.rows.size(), 3u);
  keys({kKeyPageDown});
  EXPECT_EQ(r.current, 3u);
  keys({kKeyEnd, kKeyDown});
  EXPECT_EQ(r.current, 3u);
  EXPECT_EQ(r.top, 1u);
}

TEST_F(ReviewModel, SearchIgnoresCaseFindsAgainAndWraps) {
  load("", line("Nice weather") + line("Club news") + line("More WEATHER") + line("Sale"));
  keys({'/'});
  type("weaTHer");
  keys({'\r'});
  EXPECT_EQ(r.current, 3u);
  EXPECT_EQ(r.notice, "");
  keys({'n'});
  EXPECT_EQ(r.current, 1u);
  EXPECT_EQ(r.notice, "found from the top: 'weaTHer'");
  keys({'/'});
  type("nothing here");
  keys({'\r'});
  EXPECT_EQ(r.current, 1u);
  EXPECT_EQ(r.notice, "'nothing here' is not in the listing");
  // Esc while typing leaves the search, not the review.
  keys({'/', 'x', 27});
  EXPECT_FALSE(r.typing);
  EXPECT_EQ(r.end, Review::End::kNone);
  EXPECT_EQ(r.search, "nothing here");
}

TEST_F(ReviewModel, NothingSearchedYet) {
  load("", lines(2));
  keys({'n'});
  EXPECT_EQ(r.notice, "nothing searched for yet: / then the text and Enter");
}

// The search reads the copy in large chunks: a text across the edge of
// one is found, and the line it lies on is counted right.
TEST_F(ReviewModel, SearchFindsTextAcrossChunks) {
  std::string uls = lines(20000);
  uls += line("the needle");
  load("", uls);
  keys({'/'});
  type("NEEDLE");
  keys({'\r'});
  EXPECT_EQ(r.current, 20001u);
  EXPECT_EQ(at_current().text.substr(47), "the needle");
  keys({'/'});
  type("Message 14000");
  keys({'\r'});
  EXPECT_EQ(r.current, 14000u);
}

TEST_F(ReviewModel, ChangesOnEachKindOfLine) {
  load("T>SYSOP\n", line("kept") + "short\n" + "R" + line("r-line").substr(1) + make_line([] {
         LineFields f;
         f.to = "SYSOP";
         f.size = "  300";
         return f;
       }()));
  const std::uint64_t get = r.getBYTES, tot = r.totBYTES;
  EXPECT_EQ(get, 100u);
  EXPECT_EQ(tot, 200u);

  keys({' '});  // selected: unmarked
  EXPECT_EQ(shown_category(r, at_current()), kExcluded);
  EXPECT_EQ(reason(), "unmarked by hand (selected: 100 bytes)");
  EXPECT_EQ(r.getBYTES, 0u);
  EXPECT_EQ(r.totBYTES, 100u);
  keys({' '});  // and back
  EXPECT_TRUE(r.changes.empty());
  EXPECT_EQ(r.getBYTES, get);
  EXPECT_EQ(reason(), "selected: 100 bytes");

  keys({kKeyDown, ' '});
  EXPECT_EQ(r.notice, "a short line's mark cannot be changed");
  keys({kKeyDown, ' '});
  EXPECT_EQ(r.notice, "an R-line's mark cannot be changed");
  EXPECT_TRUE(r.changes.empty());

  keys({kKeyDown, ' '});  // excluded: marked
  EXPECT_EQ(shown_category(r, at_current()), kSelected);
  EXPECT_EQ(reason(), "marked by hand (excluded: TO 'SYSOP ', by b.cfg:1 'T>SYSOP')");
  EXPECT_EQ(r.getBYTES, 400u);
  EXPECT_EQ(r.totBYTES, 500u);
  EXPECT_EQ(marks_of(r), (std::vector<ColumnOne>{{at_current().offset, ' ', '*'}}));
}

TEST_F(ReviewModel, AnEarlierMarkIsUnmarkedToABlank) {
  load("", line("old", "  100", '*'));
  EXPECT_EQ(reason(), "selected, already marked: 100 bytes");
  keys({' '});
  EXPECT_EQ(marks_of(r), (std::vector<ColumnOne>{{0, '*', ' '}}));
}

TEST_F(ReviewModel, SumsAndBarFollowTheChanges) {
  load("R>sale\n", line("one", " 5000") + line("For sale", " 5000") + "R" + line("r-line", " 5000").substr(1));
  draw_review(con, r);
  EXPECT_EQ(testing::row_text(con.screen, 25).substr(0, 63), "Get:    4 Kb " + std::string(50, '#'));
  EXPECT_EQ(testing::row_fg(con.screen, 25).substr(13, 50), std::string(25, 'c') + std::string(25, 'a'));
  keys({kKeyDown, ' '});
  EXPECT_EQ(r.getBYTES, 10000u);
  EXPECT_EQ(r.totBYTES, 15000u);
  draw_review(con, r);
  EXPECT_EQ(testing::row_text(con.screen, 25).substr(0, 12), "Get:    9 Kb");
  EXPECT_EQ(testing::row_fg(con.screen, 25).substr(13, 50), std::string(33, 'c') + std::string(17, 'a'));
  keys({kKeyUp, ' '});
  EXPECT_EQ(r.getBYTES, 5000u);
  EXPECT_EQ(r.totBYTES, 10000u);
  // Nothing left to get: the bar has no red cell.
  keys({kKeyDown, ' '});
  EXPECT_EQ(r.getBYTES, 0u);
  draw_review(con, r);
  EXPECT_EQ(testing::row_fg(con.screen, 25).substr(13, 50), std::string(50, 'a'));
}

TEST_F(ReviewModel, MarkingPastTheBudgetIsSaid) {
  load(">MAXGET 1\n", line("first", "  600") + line("second", "  600"));
  keys({kKeyDown});
  EXPECT_EQ(reason(), "excluded: would take Get past 1 Kb (0 Kb got so far), by b.cfg:1 '>MAXGET 1'");
  EXPECT_FALSE(past_limit(r));
  keys({' '});
  EXPECT_TRUE(past_limit(r));
  draw_review(con, r);
  EXPECT_NE(testing::row_text(con.screen, 25).find("past >MAXGET"), std::string::npos);
  keys({' '});
  EXPECT_FALSE(past_limit(r));
}

// Each block of lines is decided again from the sums before it: the
// budget that ran out in the pass runs out at the same line.
TEST_F(ReviewModel, ReasonsAcrossBlocksAsThePassDecided) {
  load(">MAXGET 30\n", lines(700));  // 307 lines of 100 bytes fit 30 Kb
  for (std::uint64_t n : {1u, 255u, 256u, 257u, 307u, 308u, 512u, 700u}) {
    std::vector<ReviewRow> rows;
    ASSERT_FALSE(copy->rows(n, 1, rows).failed());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].number, n);
    EXPECT_EQ(rows[0].verdict.category, n <= 307 ? kSelected : kExcluded) << n;
    EXPECT_EQ(rows[0].text[0], n <= 307 ? '*' : ' ') << n;
    // The index's bit for the line says the same.
    EXPECT_EQ(copy->next_of(n <= 307 ? kSelected : kExcluded, n - 1), n) << n;
  }
  keys({'x'});
  EXPECT_EQ(r.current, 308u);
  EXPECT_EQ(reason(), "excluded: would take Get past 30 Kb (29 Kb got so far), by b.cfg:1 '>MAXGET 30'");
  keys({'s'});
  EXPECT_EQ(r.current, 1u);
  EXPECT_EQ(r.notice, "next selected line, from the top");
}

TEST_F(ReviewModel, JumpsCountTheChangesByHand) {
  load("R>skip\n", line("a") + line("skip b") + line("c") + line("skip d"));
  keys({'x'});
  EXPECT_EQ(r.current, 2u);
  keys({' ', 'x'});  // line 2 now marked
  EXPECT_EQ(r.current, 4u);
  keys({'x'});
  EXPECT_EQ(r.current, 4u);
  EXPECT_EQ(r.notice, "next excluded line, from the top");
  keys({kKeyHome, ' ', 'x'});  // line 1 unmarked: the next excluded after it is 4
  EXPECT_EQ(r.current, 4u);
  keys({'x'});
  EXPECT_EQ(r.current, 1u);
  keys({'s'});
  EXPECT_EQ(r.current, 2u);
}

// Every line of a category changed by hand: the jump goes once round the
// listing and says there is none, from wherever it starts.
TEST_F(ReviewModel, JumpToACategoryAllChangedByHandEnds) {
  struct Case {
    const char* name;
    const char* cfg;
    std::string uls;
    std::vector<int> keys;
    std::uint64_t current;
    const char* notice;
  } cases[] = {
      {"the only selected line, unmarked", "", line("a"), {' ', 's'}, 1, "no line is selected"},
      {"both selected lines, from the second", "", line("a") + line("b"), {' ', kKeyDown, ' ', 's'}, 2,
       "no line is selected"},
      {"both excluded lines, from a line past them", "R>skip\n", line("skip a") + line("skip b") + line("c"),
       {' ', kKeyDown, ' ', kKeyDown, 'x'}, 3, "no line is excluded"},
      {"the excluded line, past the first block, from the top", "R>skip\n", lines(299) + line("skip"),
       {kKeyEnd, ' ', kKeyHome, 'x'}, 1, "no line is excluded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.cfg, c.uls);
    for (int k : c.keys) keys({k});
    EXPECT_EQ(r.current, c.current);
    EXPECT_EQ(r.notice, c.notice);
  }
}

// A field that begins in column 1 takes the byte the mark replaced: the
// line is decided again with it, not with a blank.
TEST_F(ReviewModel, ColumnOneKeptWhereAFieldBeginsThere) {
  // TO from column 1: "    12" excludes, "x   12" does not.
  load(">POSTST 5 11 14 1\nT>    12\n", "x" + line("one").substr(1) + line("two"));
  EXPECT_EQ(r.rows[0].verdict.category, kSelected);
  EXPECT_EQ(r.rows[0].text[0], '*');
  EXPECT_EQ(r.rows[0].reason, "selected: 100 bytes");
  EXPECT_EQ(r.rows[1].verdict.category, kExcluded);
}

TEST_F(ReviewModel, FreshTakesEarlierMarksAsBlanks) {
  load("R>old\n", line("old one", "  100", '*') + line("new one", "  100", '*'), true);
  EXPECT_EQ(r.rows[0].verdict.category, kExcluded);
  EXPECT_EQ(r.rows[0].text[0], ' ');
  EXPECT_EQ(r.rows[1].verdict.category, kSelected);
  EXPECT_EQ(r.rows[1].reason, "selected: 100 bytes");
  EXPECT_EQ(r.getBYTES, 100u);
}

TEST_F(ReviewModel, EndsByKeys) {
  struct Case {
    int key;
    Review::End end;
  } cases[] = {{'\r', Review::End::kWrite}, {'w', Review::End::kWrite}, {27, Review::End::kLeave},
               {'q', Review::End::kLeave},  {-1, Review::End::kLeave}};
  load("", lines(2));
  for (const Case& c : cases) {
    r.end = Review::End::kNone;
    keys({c.key});
    EXPECT_EQ(r.end, c.end) << c.key;
  }
}

TEST_F(ReviewModel, EmptyListing) {
  load("", "");
  EXPECT_TRUE(r.rows.empty());
  keys({kKeyDown, kKeyEnd, ' ', 's', '/', 'a', '\r'});
  EXPECT_EQ(r.current, 1u);
  draw_review(con, r);
  EXPECT_EQ(testing::row_text(con.screen, 24).substr(0, 20), " 'a' is not in the l");
}

// The screen: the rows in their categories' colours, the current one in
// its category's colour turned background, the keys, the reason and the
// sums.
TEST_F(ReviewModel, Picture) {
  load("T>SYSOP\n", line("Hello") + make_line([] {
         LineFields f;
         f.to = "SYSOP";
         return f;
       }()) + "short\n");
  keys({kKeyDown});
  draw_review(con, r);
  const TextScreen& s = con.screen;
  EXPECT_EQ(testing::row_text(s, 3).substr(0, 52), "*   1234       100 ALL    EU     PA3XYZ 961204 Hello");
  EXPECT_EQ(testing::row_bg(s, 3), std::string(80, '7'));
  EXPECT_EQ(testing::row_fg(s, 3), std::string(80, '1'));
  EXPECT_EQ(testing::row_bg(s, 4), std::string(80, '4'));
  EXPECT_EQ(testing::row_fg(s, 4), std::string(80, 'e'));
  EXPECT_EQ(testing::row_fg(s, 5), std::string(80, 'f'));
  EXPECT_EQ(testing::row_fg(s, 6), std::string(80, '0'));
  EXPECT_EQ(testing::row_bytes(s, 23).substr(0, std::string(kReviewKeys).size()), kReviewKeys);
  EXPECT_LE(std::string(kReviewKeys).size(), 80u);
  EXPECT_EQ(testing::row_text(s, 24).substr(0, 53), " 2: excluded: TO 'SYSOP ', by b.cfg:1 'T>SYSOP'      ");
}

}  // namespace
}  // namespace vmsel
