// The review's view of the marked copy: where each line lies in it, and
// the marks written back only where they land on column 1.
#include "listing/review/review_copy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "listing/pass/dos_marks.h"
#include "listing/pass/line_reader.h"
#include "listing/pass/pass.h"
#include "listing/pass/walk.h"
#include "support/listing_line.h"
#include "support/temp_dir.h"

namespace vmsel {
namespace {

using testing::LineFields;
using testing::make_line;
using testing::read_file;
using testing::write_file;

// One listing line with the given remark and column 1 mark, still ending in a bare line feed;
// callers wrap it in testing::dos where they want CR LF.
std::string line(const std::string& rem, char mark = ' ') {
  LineFields f;
  f.rem = rem;
  f.mark = mark;
  return make_line(f);
}

// n ordinary lines, every third one excluded by "R>spam", in DOS form.
std::string lines(int n, int from = 1) {
  // The number in the text is the line's place in the file when from is chosen to fit: lines(256),
  // one special line, then lines(40, 258). lines(3) gives "Message 1", "Message 2" and "spam 3".
  std::string s;
  for (int i = from; i < from + n; ++i) s += line((i % 3 == 0 ? "spam " : "Message ") + std::to_string(i));
  return testing::dos(s);
}

const std::string kBom(kByteOrderMark);

// The copy as the writer leaves it, read as bytes: where each line really
// starts (after a byte-order mark that begins the file), and the line.
struct CopyLine {
  off_t at;
  std::string text;  // without its CR LF
};
// Works out the expected offsets from the bytes alone, apart from the code under test. "ab\r\ncd"
// gives "ab" at 0 and "cd" at 4; with a byte-order mark in front they lie at 3 and 7. Marks
// further on count as part of their line.
std::vector<CopyLine> real_lines(const std::string& copy) {
  std::vector<CopyLine> out;
  std::size_t at = copy.compare(0, kBom.size(), kBom) == 0 ? kBom.size() : 0;
  while (at < copy.size()) {
    std::size_t lf = copy.find('\n', at);
    // The end lies past the line feed, so it is also the next line's start; a last line without
    // one ends with the copy.
    const std::size_t end = lf == std::string::npos ? copy.size() : lf + 1;
    std::string text = copy.substr(at, end - at);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    out.push_back({static_cast<off_t>(at), text});
    at = end;
  }
  return out;
}

// Runs a real pass over a listing in a temporary directory, with the ReviewIndex both as the sink
// and as the index to fill, then opens a ReviewCopy on the temporary file the pass wrote. Tests
// compare that view with the bytes of TEMP.$$$.
class ReviewCopyTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  ScratchFiles scratch;
  Rules rules = testing::rules_from({"R>spam"});
  RuleOrigins origins;
  Tally tally;
  std::unique_ptr<RunFiles> rf;
  std::unique_ptr<ReviewIndex> index;
  std::unique_ptr<Classifier> classifier;
  std::unique_ptr<ReviewCopy> copy;

  // Its ASSERT only leaves this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE;
  // otherwise a failed pass would let them go on with a null copy. Rules must be set before the
  // call, since the pass and the classifier both take them from the fixture.
  void pass(const std::string& listing, bool fresh = false) {
    write_file("b.uls", listing);
    rf = std::make_unique<RunFiles>(real_files(), scratch, "b.uls");
    index = std::make_unique<ReviewIndex>(rules, fresh);
    ASSERT_FALSE(listing_pass(*rf, rules, *index, tally, index.get()).failed());
    classifier = std::make_unique<Classifier>(rules);
    copy = std::make_unique<ReviewCopy>(real_files(), rf->temp.fd.get(), *index, *classifier,
                                        ReviewCopy::Explained{rules, origins, "b.cfg"});
  }
  void TearDown() override {
    // The copy works on a descriptor owned by rf, so it goes first, then rf, and only then are the
    // scratch files removed.
    copy.reset();
    rf.reset();
    scratch.remove_all(real_files());
  }
  // Asks for the rows page by page, first counting from 1: 25 lines in pages of 20 are asked for
  // from 1 and from 21, the second page coming back short. Each call has to leave only its own
  // page in some, or rows would appear twice.
  std::vector<ReviewRow> all_rows(std::uint64_t page) {
    std::vector<ReviewRow> all, some;
    for (std::uint64_t first = 1; first <= copy->lines(); first += page) {
      const Outcome o = copy->rows(first, page, some);
      EXPECT_FALSE(o.failed()) << reason_of(o);
      all.insert(all.end(), some.begin(), some.end());
    }
    return all;
  }
};

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct Layout {
  const char* name;
  std::string listing;
};

std::vector<Layout> layouts() {
  const std::string bom_line = testing::dos(kBom + "xx\n");
  // Excluded, so no mark takes the place of its first byte in the copy.
  const std::string bom_message = testing::dos(kBom + line("spam after a mark's bytes"));
  const std::string crs = line("Message with\r a CR inside");
  const std::string storm = "\r\r" + line("storm").substr(0, 30) + "\r\r\r\r\n";
  const std::string lone = line("lone LF");  // no CR before its line feed
  const std::string long70k = " " + std::string(70000, 'L') + "\r\n";
  const std::string long300k = " " + std::string(300000, 'M') + "\r\r\n";
  return {
      {"MarkBytesAfterTheFirstBlock", lines(256) + bom_line + lines(40, 258)},
      {"MarkBytesOpeningABlock", lines(256) + bom_message + lines(300, 258)},
      {"MarkBytesInTheMiddle", lines(10) + bom_message + lines(5, 12) + bom_line + lines(600, 18)},
      {"FileBeginsWithAMark", kBom + lines(300) + bom_message + lines(10, 302)},
      {"MarkBytesAtEachBlockStart",
       lines(255) + bom_message + lines(255, 257) + bom_line + lines(255, 513) + bom_message + lines(3, 769)},
      {"CarriageReturnsInsideAndStorms",
       lines(100) + crs + storm + lines(200, 103) + storm + crs + lines(10, 305)},
      {"LoneLineFeeds", lines(250) + lone + lone + lone + lone + lone + lone + lone + lines(30, 258)},
      {"LinesOverABlock", lines(254) + long70k + lines(3, 256) + long300k + bom_line + lines(300, 261)},
      {"CtrlZEndsIt", lines(260) + bom_line + lines(5, 262) + "\x1a" + lines(5, 300)},
      {"MarkedBefore", lines(100) + testing::dos(line("marked", '*') + line("spam marked", '*')) + lines(300, 103)},
      {"LastLineWithoutALineFeed", lines(256) + bom_line + " last line"},
  };
}

class EveryLayout : public ReviewCopyTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(EveryLayout, EachRowLiesWhereItsLineStartsInTheCopy) {
  ASSERT_NO_FATAL_FAILURE(pass(GetParam().listing));
  const std::vector<CopyLine> real = real_lines(read_file("TEMP.$$$"));
  ASSERT_EQ(copy->lines(), real.size());
  // Pages that start anywhere in a block, and whole blocks.
  for (std::uint64_t page : {20u, 7u, 256u}) {
    const std::vector<ReviewRow> rows = all_rows(page);
    ASSERT_EQ(rows.size(), real.size()) << "page " << page;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].number, i + 1);
      ASSERT_EQ(rows[i].offset, real[i].at) << "line " << i + 1 << ", page " << page;
      // Rows carry at most kShownBytes of text, so a line of 300000 letters is compared by its
      // beginning only.
      ASSERT_EQ(rows[i].text, real[i].text.substr(0, ReviewCopy::kShownBytes)) << "line " << i + 1;
      // in_copy is column 1 as it now stands in the copy, with a NUL standing for an empty line.
      ASSERT_EQ(rows[i].in_copy, real[i].text.empty() ? '\0' : real[i].text[0]) << "line " << i + 1;
    }
  }
}

TEST_P(EveryLayout, SearchFromTheLineBeforeFindsTheLine) {
  ASSERT_NO_FATAL_FAILURE(pass(GetParam().listing));
  const std::vector<CopyLine> real = real_lines(read_file("TEMP.$$$"));
  for (std::size_t i = 0; i < real.size(); ++i) {
    const std::size_t at = real[i].text.find("Message ");
    if (at == std::string::npos) continue;
    std::uint64_t found = 0;
    ASSERT_FALSE(copy->find(real[i].text.substr(at), i, found).failed());
    ASSERT_EQ(found, i + 1) << real[i].text;
  }
}

TEST_P(EveryLayout, MarksOfEveryChangeableLineLandOnColumnOne) {
  ASSERT_NO_FATAL_FAILURE(pass(GetParam().listing));
  std::string want = read_file("TEMP.$$$");
  std::vector<ColumnOne> marks;
  for (const ReviewRow& row : all_rows(20)) {
    // Only selected and excluded lines can change sides; the others keep their first byte. Each
    // mark flips its line, a selected one to a blank and an excluded one to a star.
    if (row.verdict.category != kSelected && row.verdict.category != kExcluded) continue;
    const char now = row.verdict.category == kSelected ? ' ' : '*';
    marks.push_back({row.offset, row.in_copy, now});
    want[static_cast<std::size_t>(row.offset)] = now;
  }
  const Outcome o = copy->put_marks(marks);
  ASSERT_FALSE(o.failed()) << reason_of(o);
  // Comparing the whole file shows that the marks landed and also that no other byte changed.
  EXPECT_EQ(read_file("TEMP.$$$"), want);
}

// A rule added decides every line again from the listing, through the
// pass's own loop: with no rule as the pass decided, with one as a pass
// with it would, the budget filled again; and the rows shown, decided
// from their block's sums, agree with it line for line.
TEST_P(EveryLayout, DecidedAgainAsAPassDecides) {
  // MAXGET 20 is a budget of 20480 bytes, so excluding or keeping one line can change the decision
  // on later ones.
  rules = testing::rules_from({"R>spam", ">MAXGET 20"});
  ASSERT_NO_FATAL_FAILURE(pass(GetParam().listing));
  // Built anew because pass() makes a copy without the listing to read again, which try_rules
  // needs here.
  copy = std::make_unique<ReviewCopy>(real_files(), rf->temp.fd.get(), *index, *classifier,
                                      ReviewCopy::Explained{rules, origins, "b.cfg"}, ReadAgain{&rf->listing, false, 3});
  // Each round adds to the base rules and not to the round before, so try_rules must start afresh
  // even after take_trial has put an earlier trial in force.
  for (const std::vector<std::string>& added : {std::vector<std::string>{}, {"R>Message 1"}, {"+R>Message 3", "T>ALL"}}) {
    SCOPED_TRACE(added.empty() ? std::string("no rule") : added.back());
    Rules with = rules;
    for (const std::string& l : added) apply_rules_line(l, with);
    std::vector<Category> want;
    Tally sums;
    {
      // Keeps just the category of each line and answers true, so the walk runs to the end of the
      // listing.
      struct Each : LineSink {
        std::vector<Category>& out;
        explicit Each(std::vector<Category>& o) : out(o) {}
        bool on_line(LineView&, const Verdict& v, std::uint32_t) override {
          out.push_back(v.category);
          return true;
        }
      } each(want);
      // Reads the listing and not the copy, whose column 1 already holds the marks of the pass.
      OwnedFd fd(real_files(), real_files().open("b.uls", O_RDONLY));
      DosReader in(real_files(), fd.get());
      LineReader read(in);
      const Classifier by(with);
      LineCounts counts;
      walk_listing(read, by, Decide::kCategory, each, sums, counts);
    }
    RulesTrial trial;
    ASSERT_FALSE(copy->try_rules(added, {}, trial).failed());
    // Checked first because the loop indexes want by line number. Below, a short line counts as
    // kRLine in the stored decisions; the rows shown later must still tell the two apart.
    ASSERT_EQ(want.size(), copy->lines());
    // The decisions keep selected and excluded apart from the rest.
    for (std::uint64_t n = 1; n <= copy->lines(); ++n)
      ASSERT_EQ(copy->category_of(n, true), want[n - 1] == kShortLine ? kRLine : want[n - 1]) << "line " << n;
    EXPECT_EQ(trial.sums.getBYTES, sums.getBYTES);
    EXPECT_EQ(trial.sums.totBYTES, sums.totBYTES);
    copy->take_trial();
    for (const ReviewRow& row : all_rows(256)) ASSERT_EQ(row.verdict.category, want[row.number - 1]) << row.number;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, EveryLayout, ::testing::ValuesIn(layouts()),
                         [](const ::testing::TestParamInfo<Layout>& p) { return std::string(p.param.name); });

TEST_F(ReviewCopyTest, AMarkThatWouldNotLandOnColumnOneWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(pass(kBom + lines(3)));
  const std::string before = read_file("TEMP.$$$");
  const std::vector<CopyLine> real = real_lines(before);
  // The first and third marks name the byte that really stands at their offset, so comparing bytes
  // alone would let them through; they must be refused for their place. The second has the right
  // place and the wrong byte, the last an offset just past the final byte.
  struct Case {
    const char* what;
    ColumnOne mark;
  } cases[] = {
      {"one byte into a line", {real[1].at + 1, before[static_cast<std::size_t>(real[1].at) + 1], '*'}},
      {"the line's column 1 holds another byte", {real[1].at, 'Q', '*'}},
      {"on the byte-order mark", {0, '\xEF', '*'}},
      {"past the end", {static_cast<off_t>(before.size()), ' ', '*'}},
  };
  for (const Case& c : cases) {
    // A good mark first: nothing after the bad one is written, and the
    // caller leaves the copy unused.
    const Outcome o = copy->put_marks({{real[0].at, real[0].text[0], real[0].text[0]}, c.mark});
    EXPECT_EQ(o.kind, Outcome::kListingUnwritable) << c.what;
    EXPECT_EQ(reason_of(o), "a mark of the review would not fall on column 1 of its line in the copy") << c.what;
    // The good mark puts back the byte already there, so the copy must read the same whether or
    // not that mark was written before the bad one was met.
    EXPECT_EQ(read_file("TEMP.$$$"), before) << c.what;
  }
  EXPECT_FALSE(copy->put_marks({{real[0].at, real[0].text[0], '#'}}).failed())
      << "the first line's column 1 right after the byte-order mark";
  EXPECT_EQ(read_file("TEMP.$$$")[kBom.size()], '#');
}

}  // namespace
}  // namespace vmsel
