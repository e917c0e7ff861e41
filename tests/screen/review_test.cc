// The review's model, driven by keys over the copy a real pass leaves:
// moves, paging, search, jumps, changes of marks and their undo, the
// questions before dropping anything, the sums that follow, and the
// reasons, decided again from the copy as the pass decided them and
// shortened to fit; then the screen it draws, at the terminal's size.
#include "screen/review.h"

#include <gtest/gtest.h>

#include <cstring>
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
#include "support/review_model.h"
#include "support/temp_dir.h"

namespace vmsel {
namespace {

using testing::dos;
using testing::Stopping;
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

// The remarks are numbered from 1, so the number in a remark is also the line's number in the
// listing.
std::string lines(int n, const std::string& size = "  100") {
  std::string s;
  for (int i = 1; i <= n; ++i) s += line("Message " + std::to_string(i), size);
  return s;
}

class ReviewModel : public testing::ReviewModelTest {
 protected:
  const ReviewRow& at_current() const { return r.rows.at(r.current - r.top); }
  std::string reason() const { return shown_reason(r, at_current()).text; }
  // The screen as the review draws it on a terminal of that size.
  const TextScreen& drawn(int width = 80, int height = 25) {
    dev.size = {width, height};
    fit_review_screen(con, r, *copy);
    draw_review(con, r);
    return con.screen;
  }
  std::string row(int n) { return testing::row_text(con.screen, n); }
  // Row n as far as text and the blank after it.
  std::string row_start(int n, const std::string& text) { return row(n).substr(0, text.size() + 1); }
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
  // With 30 lines and 20 rows, top can go no further than 11. The first page down therefore moves
  // top by 10 and current with it, from 2 to 12, on the same row; the second finds top at its
  // limit and takes current to the last line. Paging up mirrors this: 30 to 20, then to 1.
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
  EXPECT_EQ(r.mode, ReviewMode::kList);
  EXPECT_EQ(r.end, Review::End::kNone);
  EXPECT_EQ(r.search, "nothing here");
}

TEST_F(ReviewModel, NothingSearchedYet) {
  load("", lines(2));
  keys({'n'});
  EXPECT_EQ(r.notice, "nothing searched for yet: / or ? then the text and Enter");
  keys({'N'});
  EXPECT_EQ(r.notice, "nothing searched for yet: / or ? then the text and Enter");
}

// The search reads the copy in large chunks: a text across the edge of
// one is found, and the line it lies on is counted right.
TEST_F(ReviewModel, SearchFindsTextAcrossChunks) {
  // Over a million bytes of lines, so that the search has to go through the copy in more than one
  // read.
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
  // The search started on the last line, so it had to wrap, and the line count had to start again
  // from the top.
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
  ASSERT_EQ(r.changes.size(), 1u);
  EXPECT_TRUE(r.changes.at(at_current().number).marked);
  EXPECT_EQ(r.changes.at(at_current().number).in_copy, ' ');
}

TEST_F(ReviewModel, AnEarlierMarkIsUnmarkedToABlank) {
  load("", line("old", "  100", '*'));
  EXPECT_EQ(reason(), "selected, already marked: 100 bytes");
  keys({' '});
  ASSERT_EQ(r.changes.size(), 1u);
  EXPECT_FALSE(r.changes.at(1).marked);
  EXPECT_EQ(r.changes.at(1).in_copy, '*');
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
  // 1 Kb is 1024 bytes: the first 600 fit, and 1200 would not. The 600 bytes got so far are
  // rounded down to 0 Kb in the reason.
  EXPECT_EQ(reason(), "excluded: would take Get past 1 Kb (0 Kb got so far), by b.cfg:1 '>MAXGET 1'");
  EXPECT_FALSE(past_limit(r));
  // The budget binds the pass, not the user: the mark is accepted, Get becomes 1200, and the
  // status row carries a warning until it is taken back.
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
  // TO is read from columns 1-6 here. The pass wrote a star over the x; deciding from a blank
  // would give "    12" and exclude the line, so the original byte must come back for the decision
  // while the row shows the star.
  EXPECT_EQ(r.rows[0].verdict.category, kSelected);
  EXPECT_EQ(r.rows[0].text[0], '*');
  EXPECT_EQ(r.rows[0].reason, "selected: 100 bytes");
  EXPECT_EQ(r.rows[1].verdict.category, kExcluded);
}

TEST_F(ReviewModel, FreshTakesEarlierMarksAsBlanks) {
  load("R>old\n", line("old one", "  100", '*') + line("new one", "  100", '*'), true);
  // The old star no longer protects the line: the R rule excludes it and column 1 is blank. The
  // second line is selected on its own account, so its reason lacks "already marked", and Get
  // holds its 100 bytes alone.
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
    // Cleared each time, so that the end seen below was set by this key and not by the one before.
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
  EXPECT_EQ(row(23).substr(0, 31), " 'a' is not in the listing     ");
  EXPECT_EQ(row(24).substr(0, 22), " the listing is empty ");
  keys({'u', '1', '\r', kKeyRight, 'q'});
  EXPECT_EQ(r.end, Review::End::kLeave);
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
  EXPECT_EQ(testing::row_text(s, 24).substr(0, 54), " 2/3: excluded: TO 'SYSOP ', by b.cfg:1 'T>SYSOP'     ");
}


// The keys of less and its kin, beside the PC's: each moves as the key it
// stands for. Capitals other than G and N are no keys of their own.
TEST_F(ReviewModel, KeysUsersKnowMoveAsTheirPCKeys) {
  load("", lines(50));
  struct Step {
    int key;
    std::uint64_t current, top;
  } steps[] = {
      {'j', 2, 1},   {14, 3, 1},     {'k', 2, 1},   {16, 1, 1},     {6, 21, 21},  {'b', 1, 1},
      {6, 21, 21},   {2, 1, 1},      {'G', 50, 31}, {'g', 1, 1},    {'>', 50, 31}, {'<', 1, 1},
      {'J', 1, 1},   {'K', 1, 1},    {'B', 1, 1},   {'H', 1, 1},    {'j', 2, 1},
  };
  for (const Step& st : steps) {
    review_key(r, *copy, st.key);
    EXPECT_EQ(r.current, st.current) << "key " << st.key;
    EXPECT_EQ(r.top, st.top) << "key " << st.key;
    EXPECT_EQ(r.mode, ReviewMode::kList) << "key " << st.key;
  }
  EXPECT_EQ(r.end, Review::End::kNone);
}

// A digit opens the prompt with itself, ':' opens it empty; Enter or g
// goes there, Esc gives up, and no Enter in a prompt writes.
TEST_F(ReviewModel, GoToALineByItsNumber) {
  load("", lines(30));
  struct Case {
    std::vector<int> keys;
    std::uint64_t current;
    std::string notice;
  } cases[] = {
      {{'1', '2', '\r'}, 12, ""},
      {{':', '2', '5', 'g'}, 25, ""},
      {{'7', '9', 8, '\r'}, 7, ""},
      {{'0', '\r'}, 1, ""},
      {{'9', '9', '9', '\r'}, 30, "the listing has 30 lines"},
      {{'9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '\r'},
       30, "the listing has 30 lines"},
      {{':', '\r'}, 5, ""},
      {{'2', '0', 27}, 5, ""},
      {{'2', 'x', 'q', '0', '\r'}, 20, ""},
  };
  for (const Case& c : cases) {
    keys({kKeyHome, '5', 'g'});
    for (int k : c.keys) keys({k});
    EXPECT_EQ(r.current, c.current) << c.keys.size();
    EXPECT_EQ(r.notice, c.notice);
    EXPECT_EQ(r.mode, ReviewMode::kList);
    EXPECT_EQ(r.end, Review::End::kNone);
  }
  keys({'4'});
  draw_review(con, r);
  EXPECT_EQ(row(23).substr(0, 5), " :4_ ");
}

TEST_F(ReviewModel, SearchBackwardAndBothWaysAgain) {
  load("", line("Nice weather") + line("Club news") + line("More WEATHER") + line("Sale"));
  keys({'?'});
  draw_review(con, r);
  EXPECT_EQ(row(23).substr(0, 17), " Find backward: _");
  type("weather");
  keys({'\r'});
  EXPECT_EQ(r.current, 3u);
  EXPECT_EQ(r.notice, "found from the bottom: 'weather'");
  EXPECT_EQ(r.end, Review::End::kNone) << "Enter ended the prompt only";
  keys({'n'});  // backward still
  EXPECT_EQ(r.current, 1u);
  EXPECT_EQ(r.notice, "");
  keys({'N'});  // forward
  EXPECT_EQ(r.current, 3u);
  keys({'N'});
  EXPECT_EQ(r.current, 1u);
  EXPECT_EQ(r.notice, "found from the top: 'weather'");
  // Enter alone searches for the same text, the prompt's way.
  keys({'/', '\r'});
  EXPECT_EQ(r.current, 3u);
  EXPECT_FALSE(r.backward);
  keys({'?'});
  type("club");
  keys({'\r'});
  EXPECT_EQ(r.current, 2u);
  keys({'?'});
  type("Sale");
  keys({'\r'});
  EXPECT_EQ(r.current, 4u);
  EXPECT_EQ(r.notice, "found from the bottom: 'Sale'");
}

// The copy is read backward in chunks too: a text across a chunk's edge
// is found, the last one before the current line.
TEST_F(ReviewModel, SearchBackwardAcrossChunks) {
  std::string uls = line("the needle") + lines(20000);
  load("", uls);
  keys({kKeyEnd, '?'});
  type("NEEDLE");
  keys({'\r'});
  EXPECT_EQ(r.current, 1u);
  keys({'?'});
  type("Message 14000");
  keys({'\r'});
  EXPECT_EQ(r.current, 14001u);
  keys({'?'});
  type("Message 1");
  keys({'\r'});
  EXPECT_EQ(r.current, 14000u);  // "Message 13999"
}

// Each Space is a step, taken back last first, the current line going to
// it; U asks, then takes every change back.
TEST_F(ReviewModel, UndoTakesTheStepsBackInTurn) {
  load("R>skip\n", line("a") + line("skip b") + line("c") + line("skip d"));
  const std::uint64_t get = r.getBYTES, tot = r.totBYTES;
  keys({' ', kKeyDown, ' ', kKeyDown, kKeyDown, ' ', ' ', ' '});  // line 4 marked, back, marked again
  EXPECT_EQ(r.changes.size(), 3u);
  EXPECT_EQ(r.steps.size(), 5u);
  struct After {
    std::uint64_t current;
    std::size_t changes;
    bool four_marked;
  } afters[] = {{4, 2, false}, {4, 3, true}, {4, 2, false}, {2, 1, false}, {1, 0, false}};
  keys({kKeyHome});
  for (const After& a : afters) {
    keys({'u'});
    EXPECT_EQ(r.current, a.current);
    EXPECT_EQ(r.changes.size(), a.changes);
    EXPECT_EQ(r.changes.contains(4), a.four_marked);
    EXPECT_EQ(r.notice, "took back the change of line " + std::to_string(a.current));
  }
  EXPECT_EQ(r.getBYTES, get);
  EXPECT_EQ(r.totBYTES, tot);
  keys({'u'});
  EXPECT_EQ(r.notice, "no change to take back");
  keys({'U'});
  EXPECT_EQ(r.mode, ReviewMode::kList);
  EXPECT_EQ(r.notice, "no change to take back");

  keys({' ', kKeyDown, ' ', kKeyDown, ' ', 'U'});
  EXPECT_EQ(r.mode, ReviewMode::kUndoAll);
  draw_review(con, r);
  EXPECT_EQ(row_start(23, " take back all 3 changes? (y/n)"), " take back all 3 changes? (y/n) ");
  keys({'n'});
  EXPECT_EQ(r.changes.size(), 3u);
  keys({'U', 'Y'});  // only y says yes
  EXPECT_EQ(r.changes.size(), 3u);
  keys({'U', 'y'});
  EXPECT_TRUE(r.changes.empty());
  EXPECT_TRUE(r.steps.empty());
  EXPECT_EQ(r.notice, "took back all 3 changes");
  EXPECT_EQ(r.getBYTES, get);
  EXPECT_EQ(r.totBYTES, tot);
  EXPECT_EQ(r.current, 3u);
  keys({' ', 'U'});
  draw_review(con, r);
  EXPECT_EQ(row_start(23, " take back the 1 change? (y/n)"), " take back the 1 change? (y/n) ");
}

// Nothing changed is nothing lost: Esc and q leave at once. After a
// change they ask, and only y leaves; the end of input leaves unasked.
TEST_F(ReviewModel, LeavingAfterChangesAsksFirst) {
  load("", lines(3));
  struct Case {
    std::vector<int> keys;
    Review::End end;
    ReviewMode mode;
  } cases[] = {
      {{27}, Review::End::kLeave, ReviewMode::kList},
      {{'Q'}, Review::End::kLeave, ReviewMode::kList},
      {{' ', 27}, Review::End::kNone, ReviewMode::kLeave},
      {{' ', 27, 'y'}, Review::End::kLeave, ReviewMode::kList},
      {{' ', 'q', 'y'}, Review::End::kLeave, ReviewMode::kList},
      {{' ', 27, 'n'}, Review::End::kNone, ReviewMode::kList},
      {{' ', 27, 27}, Review::End::kNone, ReviewMode::kList},
      {{' ', 'q', '\r'}, Review::End::kNone, ReviewMode::kList},
      {{' ', 'q', 'Y'}, Review::End::kNone, ReviewMode::kList},
      {{' ', 27, -1}, Review::End::kLeave, ReviewMode::kList},
      {{' ', -1}, Review::End::kLeave, ReviewMode::kList},
      {{' ', '/', -1}, Review::End::kLeave, ReviewMode::kList},
      {{' ', 'h', 27}, Review::End::kNone, ReviewMode::kList},
      {{' ', ' ', 27}, Review::End::kLeave, ReviewMode::kList},
      {{' ', 'w'}, Review::End::kWrite, ReviewMode::kList},
  };
  for (const Case& c : cases) {
    load("", lines(3));
    for (int k : c.keys) keys({k});
    EXPECT_EQ(r.end, c.end) << c.keys.size() << " keys, the last " << c.keys.back();
    EXPECT_EQ(r.mode, c.mode) << c.keys.size() << " keys, the last " << c.keys.back();
  }
  load("", lines(3));
  keys({' ', kKeyDown, ' ', kKeyDown, ' ', 27});
  draw_review(con, r);
  EXPECT_EQ(row_start(23, " leave without writing? 3 changes by hand are dropped (y/n)"), " leave without writing? 3 changes by hand are dropped (y/n) ");
  keys({'n', kKeyUp, ' ', kKeyUp, ' ', 'q'});
  draw_review(con, r);
  EXPECT_EQ(row_start(23, " leave without writing? 1 change by hand is dropped (y/n)"), " leave without writing? 1 change by hand is dropped (y/n) ");
}

TEST_F(ReviewModel, HelpNamesTheKeysAndAnyKeyGoesBack) {
  load("", lines(30));
  for (int key : {int{'h'}, int{kKeyF1}}) {
    keys({key});
    EXPECT_EQ(r.mode, ReviewMode::kHelp);
    drawn(80, 24);
    EXPECT_EQ(row(3).substr(0, 19), " Keys of the review");
    EXPECT_EQ(row(21).substr(0, 22), " h, F1                ");
    EXPECT_EQ(row(22).substr(0, 31), " any key goes back to the list ");
    keys({'q'});  // goes back, and does nothing else
    EXPECT_EQ(r.mode, ReviewMode::kList);
    EXPECT_EQ(r.end, Review::End::kNone);
  }
  // All of it on the smallest screen, none cut.
  EXPECT_LE(kReviewHelp.size(), 19u);
  for (const char* line : kReviewHelp) EXPECT_LE(std::strlen(line), 80u) << line;
  drawn(80, 24);
  EXPECT_EQ(row(3).substr(0, 12), "*   1234    ");
}

TEST_F(ReviewModel, SidewaysByHalfTheWidthWhileThereIsMore) {
  const std::string remark(200, 'r');
  load("", line("short") + line(remark + "END"));
  drawn(80, 25);
  EXPECT_EQ(row(24).substr(0, 7), " 1/2: s");
  struct Step {
    int key;
    std::size_t column;
  } steps[] = {{kKeyLeft, 1},   {kKeyRight, 41},  {kKeyRight, 81},  {kKeyRight, 121}, {kKeyRight, 161},
               {kKeyRight, 201}, {kKeyRight, 201}, {kKeyLeft, 161}, {kKeyLeft, 121},  {kKeyRight, 161}};
  for (const Step& st : steps) {
    keys({st.key});
    EXPECT_EQ(r.column, st.column);
  }
  keys({kKeyRight});
  drawn(80, 25);
  // The line is 47 bytes before its remark.
  EXPECT_EQ(row(4), std::string(47, 'r') + "END" + std::string(30, ' '));
  EXPECT_EQ(row(3), std::string(80, ' '));
  EXPECT_EQ(row(24).substr(0, 15), " 1/2 col 201: s");
  // Wider, the steps are wider.
  drawn(120, 40);
  keys({kKeyLeft, kKeyLeft, kKeyRight});
  EXPECT_EQ(r.column, 141u);
}

// The review takes the terminal's size: the list in all but the bottom
// three rows, the current line kept in view; too small, the run's screen.
TEST_F(ReviewModel, LaidOutForTheTerminal) {
  struct Case {
    Device::Size terminal, screen;
  } cases[] = {{{120, 40}, {120, 40}}, {{80, 24}, {80, 24}}, {{80, 25}, {80, 25}}, {{79, 40}, {80, 25}},
               {{100, 23}, {80, 25}},  {{5000, 3000}, {1024, 512}}};
  for (const Case& c : cases) EXPECT_EQ(review_size(c.terminal), c.screen) << c.terminal.width;

  load("", lines(60));
  keys({'2', '0', '\r'});
  EXPECT_EQ(r.top, 1u);
  drawn(80, 24);
  EXPECT_EQ(r.rows.size(), 19u);
  EXPECT_EQ(r.top, 2u);
  EXPECT_EQ(r.current, 20u);
  keys({'G'});
  EXPECT_EQ(r.top, 42u);
  drawn(120, 40);
  EXPECT_EQ(r.rows.size(), 35u);
  EXPECT_EQ(r.top, 26u);
  EXPECT_EQ(r.current, 60u);
  keys({kKeyPageUp});
  EXPECT_EQ(r.top, 1u);
  EXPECT_EQ(r.current, 35u);
}

TEST_F(ReviewModel, TheWholeTerminalDrawn) {
  load("", lines(60, "  900") + line(std::string(100, 'w') + "END"));
  r.name = "B.ULS";
  const TextScreen& s = drawn(120, 40);
  ASSERT_EQ(s.width, 120);
  ASSERT_EQ(s.height, 40);
  EXPECT_EQ(row(1), " VELDMAR Mail Selector V1.41b" + std::string(120 - 29 - 18, ' ') + "ULS-file:  B.ULS  ");
  EXPECT_EQ(testing::row_bg(s, 1).substr(110), "11DDDDDDD1");
  EXPECT_EQ(row(2), std::string(120, '='));
  EXPECT_EQ(row(37).substr(0, 57), "*   1234       900 ALL    EU     PA3XYZ 961204 Message 35");
  EXPECT_EQ(testing::row_bytes(s, 38).substr(0, std::strlen(kReviewKeysWide)), kReviewKeysWide);
  EXPECT_LE(std::strlen(kReviewKeysWide), 120u);
  EXPECT_EQ(row(39).substr(0, 31), " 1/61: selected: 900 bytes     ");
  EXPECT_EQ(row(40).substr(0, 12), "Get:   52 Kb");
  keys({'G', kKeyRight});
  drawn(120, 40);
  EXPECT_EQ(row(37), std::string(47 + 100 - 60, 'w') + "END" + std::string(30, ' '));
  EXPECT_EQ(row(36), std::string(120, ' '));
  // One row short of the run's screen: one list row fewer, all three
  // bottom rows.
  keys({kKeyLeft});
  drawn(80, 24);
  EXPECT_EQ(row(20).substr(0, 57), "*   1234       900 ALL    EU     PA3XYZ 961204 Message 60");
  EXPECT_EQ(row(21).substr(0, 50), "*   1234       100 ALL    EU     PA3XYZ 961204 www");
  EXPECT_EQ(testing::row_bytes(con.screen, 22).substr(0, std::strlen(kReviewKeys)), kReviewKeys);
  EXPECT_EQ(row(23).substr(0, 35), " 61/61: selected: 100 bytes        ");
  EXPECT_EQ(row(24).substr(0, 4), "Get:");
}

// The changes by hand are counted beside the bar, and past the budget
// both are said, over the bar's end where the row is too narrow.
TEST_F(ReviewModel, ChangesByHandCountedOnTheGetRow) {
  load(">MAXGET 1\n", line("first", "  600") + line("second", "  600") + line("third", "  600"));
  keys({' '});
  drawn(80, 25);
  EXPECT_EQ(row(25).substr(63), " 1 by hand       ");
  keys({kKeyDown, ' ', kKeyDown, ' '});
  drawn(80, 25);
  EXPECT_EQ(row(25).substr(58), "past >MAXGET 3 by hand");
  drawn(120, 40);
  EXPECT_EQ(row(40).substr(0, 90), "Get:    1 Kb " + std::string(50, '#') + " past >MAXGET 3 by hand    ");
}

TEST_F(ReviewModel, TheLineAndTheCountGrouped) {
  load("", lines(1300));
  keys({'1', '2', '0', '4', '\r'});
  drawn(80, 25);
  EXPECT_EQ(row(24).substr(0, 38), " 1,204/1,300: selected: 100 bytes     ");
}

// A reason that does not fit is shortened between words before the rule
// it names, which stays whole; then the front of the rules file's name
// goes, at a slash where it can.
TEST(FitReason, ShortenedInTheMiddleNeverInTheRule) {
  const std::string rule = "/home/user/mail/MY.CFG:13 '>MAXGET 500'";
  const std::string head = "excluded: would take Get past 500 Kb (480 Kb got so far), by ";
  const ShownReason budget{head + rule, head.size(), rule.size(), 22};
  const std::string lead = " 1,204/4,000,000: ";
  struct Case {
    std::size_t width;
    std::string want;
  } cases[] = {
      {200, lead + head + rule},
      {lead.size() + head.size() + rule.size(), lead + head + rule},
      {lead.size() + head.size() + rule.size() - 1, lead + "excluded: would take Get past 500 Kb ... Kb got so far), by " + rule},
      {80, lead + "excluded: would ... by " + rule},
      {64, lead + "... by " + rule},
      {61, lead + "... " + rule},
      {55, lead + "... .../mail/MY.CFG:13 '>MAXGET 500'"},
      {50, lead + "... .../MY.CFG:13 '>MAXGET 500'"},
      {45, lead + "... ...CFG:13 '>MAXGET 500'"},
  };
  for (const Case& c : cases) {
    const std::string got = fit_reason(lead, budget, c.width);
    EXPECT_EQ(got, c.want) << c.width;
    EXPECT_LE(got.size(), c.width);
  }
  // The rule in the middle, as for a change by hand, and a quoted field
  // with a blank in it, never cut.
  const std::string by_hand = "marked by hand (excluded: TO 'SYSOP ', by B.CFG:1 'T>SYSOP')";
  const ShownReason hand{by_hand, by_hand.find("B.CFG"), 19, 5};
  EXPECT_EQ(fit_reason(" 2/3: ", hand, 60), " 2/3: marked by hand ... TO 'SYSOP ', by B.CFG:1 'T>SYSOP')");
  EXPECT_EQ(fit_reason(" 2/3: ", hand, 50), " 2/3: marked by hand ... by B.CFG:1 'T>SYSOP')");
  // No rule: only the middle goes.
  const ShownReason plain{"short line: 9 bytes with its line feed, fewer than 15"};
  EXPECT_EQ(fit_reason(" 7/9: ", plain, 40), " 7/9: short line: 9 ... fewer than 15");
  // A rule longer than the row is all that is cut at its end.
  const std::string long_rule = "B.CFG:2 'R>" + std::string(100, 'x') + "'";
  const ShownReason huge{"excluded: remark word, by " + long_rule, 26, long_rule.size(), 5};
  const std::string got = fit_reason(" 1/1: ", huge, 80);
  EXPECT_EQ(got.size(), 80u);
  EXPECT_EQ(got.substr(0, 24), " 1/1: ... B.CFG:2 'R>xxx");
  EXPECT_EQ(got.substr(77), "...");
}

// The reason row of a real line past the budget: the rule whole.
TEST_F(ReviewModel, ReasonRowKeepsTheRuleWhole) {
  load(">MAXGET 1\n", line("first", "  600") + line("second", "  600"));
  keys({kKeyDown});
  drawn(80, 25);
  EXPECT_EQ(row(24), " 2/2: excluded: would take Get past 1 ... Kb got so far), by b.cfg:1 '>MAXGET 1'");
}

// A long search tells how far it has come and stops when told to; the
// current line stays.
TEST_F(ReviewModel, LongSearchShowsItsProgressAndStops) {
  load("", lines(60000));  // about 4 MB: a few chunks
  Stopping work;
  keys({'5', '\r', '/'});
  type("not in any line");
  review_key(r, *copy, '\r', &work);
  ASSERT_GE(work.calls, 3);
  EXPECT_EQ(work.said.front().substr(0, 13), "searching... ");
  EXPECT_EQ(work.said.back().substr(0, 14), "searching... 9");
  EXPECT_EQ(r.notice, "'not in any line' is not in the listing");
  EXPECT_TRUE(r.work.empty());

  for (int key : {int{'n'}, int{'N'}}) {
    work = Stopping{};
    work.stop_at = 2;
    review_key(r, *copy, key, &work);
    EXPECT_EQ(work.calls, 2);
    EXPECT_EQ(r.current, 5u);
    EXPECT_EQ(r.notice, "search stopped");
    EXPECT_EQ(r.end, Review::End::kNone);
  }
}

// Through the device: shown on the keys row after 0.3 s, stopped by Esc;
// the other keys typed meanwhile come after it.
TEST_F(ReviewModel, WorkOnScreenShowsLateAndStopsAtEsc) {
  load("", lines(100000));
  dev.tick_ms = 100;
  // The clock at 100 ms when the work starts, 400 ms at the third chunk.
  dev.polled = {'q', kKeyNone, kKeyNone, kKeyNone, 'x', kKeyNone, 27};
  WorkOnScreen work(con);
  keys({'5', '\r', '/'});
  type("not in any line");
  work.start();
  review_key(r, *copy, '\r', &work);
  EXPECT_EQ(r.notice, "search stopped");
  EXPECT_EQ(r.current, 5u);
  EXPECT_EQ(row(23).substr(0, 13), " searching...");
  EXPECT_EQ(row(23).substr(16, 16), "%   Esc stops it");
  EXPECT_TRUE(dev.polled.empty());
  EXPECT_EQ(r.end, Review::End::kNone);
  dev.keys = {'w'};
  EXPECT_EQ(work.read_key(), 'q');
  EXPECT_EQ(work.read_key(), 'x');
  EXPECT_EQ(work.read_key(), 'w');
}

}  // namespace
}  // namespace vmsel
