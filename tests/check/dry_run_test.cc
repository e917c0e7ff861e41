/*
 * Feeds small rules files and listings to the dry run and compares the tab-separated rows, the
 * text rows, the totals and the warnings it writes. Most tests go through dry(), which checks the
 * rules, builds a classifier from the report and runs the listing once for each form of output.
 * Others set the results beside the program proper: its panel and its review are drawn on a fake
 * device, and their Get figure and reasons must agree with the dry run's. The expected rows name
 * rules by their line, so a line added to a rules text shifts the numbers in the tables.
 */
#include "check/dry_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "check/text_rows.h"
#include "check/tsv_rows.h"
#include "console/keys.h"
#include "run/run.h"
#include "screen/frame.h"
#include "screen/panel.h"
#include "support/fake_device.h"
#include "support/listing_line.h"
#include "support/memory_files.h"
#include "support/screen_picture.h"
#include "support/temp_dir.h"

namespace vmsel::check {
namespace {

using testing::LineFields;
using testing::make_line;

using testing::with;

// What one call of dry() gathers: the rows in both forms, the totals' text and what went to the
// warnings stream.
struct Outputs {
  std::string tsv, text, totals, warnings;
};

// Tab-separated rows less their first column, which must be the listing's
// name: the tables below show the rest.
std::string without_listing_column(const std::string& rows) {
  const std::string name = "b.uls\t";
  std::string rest;
  for (std::size_t at = 0; at < rows.size();) {
    // end is just past the row's line feed, so the piece that is kept still ends in it:
    // "b.uls\t1\tshort\t0\t0\t-\t\n" becomes "1\tshort\t0\t0\t-\t\n".
    const std::size_t end = rows.find('\n', at) + 1;
    EXPECT_EQ(rows.compare(at, name.size(), name), 0) << rows.substr(at, end - at);
    rest += rows.substr(at + name.size(), end - at - name.size());
    at = end;
  }
  return rest;
}

// The dry run of a listing under a rules file, both as tab-separated lines
// and as text.
Outputs dry(const std::string& rules_file, const std::string& listing, bool fresh = false) {
  testing::StringFiles rules_files(rules_file);
  DosReader rules_in(rules_files, 0);
  RulesReport report;
  // This has to come before the classifier is built, since it fills report.rules. The report is
  // used again below, where the row writers and dry_run take it.
  check_rules(rules_in, report);
  const Classifier classifier(report.rules);
  Outputs o;
  for (bool tsv : {true, false}) {
    // Reading uses up the input and the totals add up over a run, so each form gets a reader and a
    // DryTotals of its own; shared ones would leave the second run nothing to read.
    testing::StringFiles files(listing);
    DosReader in(files, 0);
    DryTotals totals;
    {
      o.warnings.clear();  // the same either way
      // The writers end with this inner block, before any of the strings they write to is used.
      TextOut out(tsv ? o.tsv : o.text), warnings(o.warnings);
      const auto rows = tsv ? tsv_rows(report) : text_rows(report);
      dry_run(in, report, classifier, {"r.cfg", "b.uls", "b.uls"}, *rows, {out, warnings}, totals, nullptr, fresh);
    }
    // The second round, the text one, overwrites what the first stored here.
    o.totals = totals_text(totals);
  }
  o.tsv = without_listing_column(o.tsv);
  return o;
}

const char kRules[] =
    "My rules\r\n"
    "T>SYSOP\r\n"
    "A>OOSTEN\r\n"
    "F>XX0JUN\r\n"
    "R>sale\r\n"
    "T>KEPS\r\n"
    "R>\r\n";

TEST(DryRun, EachOutcomeWithItsReason) {
  // The columns of tsv are the line's number, the outcome, the size, the line of the rule that
  // decided (0 for none), the reason and the message number. A default make_line is addressed to
  // ALL, has 100 bytes and is message 1234; each row changes only the fields its case is about.
  struct Case {
    const char* name;
    std::string rules, line, tsv, text;
  } cases[] = {
      {"selected", "T>SYSOP\r\n>PERSONAL 1\r\n", make_line({}), "1\tselected\t100\t0\t-\t1234\n", "b.uls:1: selected: 100 bytes\n"},
      {"already marked", kRules, make_line(with([](LineFields& f) { f.mark = '*'; f.to = "SYSOP"; })),
       "1\tselected\t100\t0\tmarked\t1234\n", "b.uls:1: selected, already marked: 100 bytes\n"},
      {"short line", kRules, "R short\n", "1\tshort\t0\t0\t-\t\n",
       "b.uls:1: short line: 8 bytes with its line feed, fewer than 15\n"},
      {"short last line", kRules, "tail", "1\tshort\t0\t0\t-\t\n", "b.uls:1: short line: 4 bytes, fewer than 15\n"},
      {"R-line", kRules, make_line(with([](LineFields& f) { f.mark = 'R'; f.size = " 3072"; })),
       "1\tr-line\t3072\t0\t-\t1234\n", "b.uls:1: R-line: 3072 bytes, counted in the total only\n"},
      {"personal by default", "", make_line(with([](LineFields& f) { f.flag = 'P'; })),
       "1\texcluded\t100\t0\tpersonal\t1234\n", "b.uls:1: excluded: flag P, by PERSONAL 0, the default\n"},
      {"personal by its line", "x\n>PERSONAL 1\n>personal 0\n", make_line(with([](LineFields& f) { f.flag = 'P'; })),
       "1\texcluded\t100\t3\tpersonal\t1234\n", "b.uls:1: excluded: flag P, by r.cfg:3 '>personal 0'\n"},
      {"TO", kRules, make_line(with([](LineFields& f) { f.to = "keps"; })), "1\texcluded\t100\t6\tto\t1234\n",
       "b.uls:1: excluded: TO 'keps  ', by r.cfg:6 'T>KEPS'\n"},
      {"AD", kRules, make_line(with([](LineFields& f) { f.ad = "OOSTEN"; })), "1\texcluded\t100\t3\tad\t1234\n",
       "b.uls:1: excluded: AD 'OOSTEN', by r.cfg:3 'A>OOSTEN'\n"},
      {"FROM", kRules, make_line(with([](LineFields& f) { f.from = "XX0JUN"; })), "1\texcluded\t100\t4\tfrom\t1234\n",
       "b.uls:1: excluded: FROM 'XX0JUN', by r.cfg:4 'F>XX0JUN'\n"},
      {"remark word", kRules, make_line(with([](LineFields& f) { f.rem = "Wholesale offer"; })),
       "1\texcluded\t100\t5\tremark\t1234\n", "b.uls:1: excluded: remark holds 'sale' at column 53, by r.cfg:5 'R>sale'\n"},
      {"empty remark word", kRules, make_line({}), "1\texcluded\t100\t7\tremark\t1234\n",
       "b.uls:1: excluded: the empty remark word is found in every remark, by r.cfg:7 'R>'\n"},
      {"personal tried first", kRules + std::string(">PERSONAL 0\r\n"),
       make_line(with([](LineFields& f) { f.flag = 'P'; f.to = "SYSOP"; f.rem = "sale"; })),
       "1\texcluded\t100\t8\tpersonal\t1234\n", "b.uls:1: excluded: flag P, by r.cfg:8 '>PERSONAL 0'\n"},
      {"TO before AD, FROM and remark", kRules,
       make_line(with([](LineFields& f) { f.to = "SYSOP"; f.ad = "OOSTEN"; f.from = "XX0JUN"; f.rem = "sale"; })),
       "1\texcluded\t100\t2\tto\t1234\n", "b.uls:1: excluded: TO 'SYSOP ', by r.cfg:2 'T>SYSOP'\n"},
      {"first entry in the file's order", "R>offer\r\nR>sale\r\nT>ALL\r\nt>all\r\n",
       make_line(with([](LineFields& f) { f.to = "xyz"; f.rem = "Wholesale offer"; })),
       "1\texcluded\t100\t1\tremark\t1234\n", "b.uls:1: excluded: remark holds 'offer' at column 58, by r.cfg:1 'R>offer'\n"},
      {"first of duplicate entries", "T>all \r\nT>ALL\r\n", make_line({}), "1\texcluded\t100\t1\tto\t1234\n",
       "b.uls:1: excluded: TO 'ALL   ', by r.cfg:1 'T>all '\n"},
      {"size as the tallies count it", "R>\r\n", make_line(with([](LineFields& f) { f.size = "  -50"; })),
       "1\texcluded\t0\t1\tremark\t1234\n",
       "b.uls:1: excluded: the empty remark word is found in every remark, by r.cfg:1 'R>'\n"},
      {"size read after the mark", ">POSTST 5 11 1\r\n>PERSONAL 1\r\n", "  120" + make_line({}).substr(5),
       "1\tselected\t0\t0\t-\t0234\n", "b.uls:1: selected: 0 bytes\n"},
      {"odd bytes shown plainly", "T>\xE9t\xE9\r\n", make_line(with([](LineFields& f) { f.to = "\xE9T\xE9"; })),
       "1\texcluded\t100\t1\tto\t1234\n", "b.uls:1: excluded: TO '\\xE9T\\xE9   ', by r.cfg:1 'T>\\xE9t\\xE9'\n"},
  };
  // A remark starts at column 48, so in "Wholesale offer" the word 'sale' is at 53 and 'offer' at
  // 58. With R>offer before R>sale the reason is 'offer', though 'sale' stands further left: the
  // order in the file counts, not the place in the remark. In "size read after the mark" the
  // line's first five characters become "  120", whose 0 replaces the 1 of 1234, hence message
  // 0234; the size expected there is 0, not 120.
  for (const Case& c : cases) {
    const Outputs o = dry(c.rules, c.line);
    EXPECT_EQ(o.tsv, c.tsv) << c.name;
    EXPECT_EQ(o.text, c.text) << c.name;
  }
}

const char kBudget[] =
    "T>ALL\r\n"
    "R>weather\r\n"
    "+T>sysop\r\n"
    "+A>NL\r\n"
    "+F>XX0SAT\r\n"
    "+R>amsat\r\n"
    ">MAXSIZE 60000\r\n"
    ">MAXGET 500\r\n";

TEST(DryRun, KeptAndBudgetOutcomesWithTheirReasons) {
  struct Case {
    const char* name;
    std::string rules, line, tsv, text;
  } cases[] = {
      {"kept by TO over the TO exclusion", kBudget, make_line(with([](LineFields& f) { f.to = "SYSOP"; })),
       "1\tselected\t100\t3\t+to\t1234\n", "b.uls:1: selected: kept, TO 'SYSOP ', by r.cfg:3 '+T>sysop'\n"},
      {"kept by AD", kBudget, make_line(with([](LineFields& f) { f.ad = "nl"; })), "1\tselected\t100\t4\t+ad\t1234\n",
       "b.uls:1: selected: kept, AD 'nl    ', by r.cfg:4 '+A>NL'\n"},
      {"kept by FROM over the size limit", kBudget, make_line(with([](LineFields& f) {
         f.from = "XX0SAT";
         f.size = "65000";
       })),
       "1\tselected\t65000\t5\t+from\t1234\n", "b.uls:1: selected: kept, FROM 'XX0SAT', by r.cfg:5 '+F>XX0SAT'\n"},
      {"kept by a remark word", kBudget, make_line(with([](LineFields& f) { f.rem = "AMSAT weather"; })),
       "1\tselected\t100\t6\t+remark\t1234\n",
       "b.uls:1: selected: kept, remark holds 'AMSAT' at column 48, by r.cfg:6 '+R>amsat'\n"},
      {"over the size limit", kBudget, make_line(with([](LineFields& f) {
         f.to = "WX";
         f.rem = "x";
         f.size = "65000";
       })),
       "1\texcluded\t65000\t7\tmaxsize\t1234\n",
       "b.uls:1: excluded: 65000 bytes, over the size limit, by r.cfg:7 '>MAXSIZE 60000'\n"},
      {"past Get", ">MAXGET 50\r\n", make_line(with([](LineFields& f) { f.size = "51201"; })),
       "1\texcluded\t51201\t1\tmaxget\t1234\n",
       "b.uls:1: excluded: would take Get past 50 Kb (0 Kb got so far), by r.cfg:1 '>MAXGET 50'\n"},
      {"the limit in force", ">MAXGET 10\r\n>MAXGET 50\r\n>maxget\r\n", make_line(with([](LineFields& f) {
         f.size = "51201";
       })),
       "1\texcluded\t51201\t2\tmaxget\t1234\n",
       "b.uls:1: excluded: would take Get past 50 Kb (0 Kb got so far), by r.cfg:2 '>MAXGET 50'\n"},
      {"an exclusion before the limits", kBudget, make_line(with([](LineFields& f) { f.size = "65000"; })),
       "1\texcluded\t65000\t1\tto\t1234\n", "b.uls:1: excluded: TO 'ALL   ', by r.cfg:1 'T>ALL'\n"},
      {"limits off", ">MAXSIZE 1\r\n>MAXSIZE 0\r\n>MAXGET -1\r\n", make_line(with([](LineFields& f) {
         f.size = "65000";
       })),
       "1\tselected\t65000\t0\t-\t1234\n", "b.uls:1: selected: 65000 bytes\n"},
  };
  for (const Case& c : cases) {
    const Outputs o = dry(c.rules, c.line);
    EXPECT_EQ(o.tsv, c.tsv) << c.name;
    EXPECT_EQ(o.text, c.text) << c.name;
  }
}

TEST(DryRun, BudgetFilledFirstFitWithWhatIsGotSoFar) {
  // These lines keep the default TO and differ only in mark and size; the rules below hold no
  // entry, so nothing but the budget can exclude them.
  auto sized = [](char mark, const char* size) {
    LineFields f;
    f.mark = mark;
    f.size = size;
    return make_line(f);
  };
  // 500 Kb is 512000 bytes.
  const std::string listing = sized('*', "99999") + sized(' ', "99999") + sized(' ', "99999") + sized(' ', "99999") +
                              sized(' ', "99999") + sized(' ', "30000") + sized(' ', " 9000") + sized(' ', " 5000");
  const Outputs o = dry("x\r\n>MAXGET 500\r\n", listing);
  EXPECT_EQ(o.text,
            "b.uls:1: selected, already marked: 99999 bytes\n"
            "b.uls:2: selected: 99999 bytes\n"
            "b.uls:3: selected: 99999 bytes\n"
            "b.uls:4: selected: 99999 bytes\n"
            "b.uls:5: selected: 99999 bytes\n"
            "b.uls:6: excluded: would take Get past 500 Kb (488 Kb got so far), by r.cfg:2 '>MAXGET 500'\n"
            "b.uls:7: selected: 9000 bytes\n"
            "b.uls:8: excluded: would take Get past 500 Kb (497 Kb got so far), by r.cfg:2 '>MAXGET 500'\n");
  // What the budget excludes is left out of the counted bytes too, so selected and counted are
  // equal and the bar is full.
  EXPECT_EQ(o.totals,
            "Get: 497 Kb (508995 bytes selected, of 508995 counted); bar: 50 of 50 cells\n"
            "8 lines: 6 selected (1 already marked), 0 R-lines, 2 excluded, 0 short lines\n");
}

TEST(DryRun, LinesNumberedFromOneUpToACtrlZ) {
  // make_line ends its own line, so the lone "\r\n" after it is an empty third line, and a short
  // one. The Ctrl-Z stands where a fifth line would start: neither it nor the line after it gives
  // a row.
  const std::string listing = "header\r\n" + make_line({}) + "\r\n" +
                              make_line(with([](LineFields& f) { f.to = "SYSOP"; })) + "\x1A" + make_line({});
  EXPECT_EQ(dry(kRules, listing).tsv, "1\tshort\t0\t0\t-\t\n2\texcluded\t100\t7\tremark\t1234\n3\tshort\t0\t0\t-\t\n"
                                      "4\texcluded\t100\t2\tto\t1234\n");
}

TEST(DryRun, Totals) {
  const std::string sel = make_line(with([](LineFields& f) { f.size = " 5000"; }));
  const std::string marked = make_line(with([](LineFields& f) { f.mark = '*'; f.size = "  120"; }));
  const std::string rline = make_line(with([](LineFields& f) { f.mark = 'R'; f.size = " 5000"; }));
  const std::string exc = make_line(with([](LineFields& f) { f.to = "SYSOP"; f.size = "99999"; }));
  // In "half of it" the R-line adds its 5000 bytes to the counted total but not to Get, and the
  // excluded 99999 go to neither: 5000 of 10000 fills 25 of the 50 cells. Get is cut, not rounded,
  // so 5000 bytes, 4.88 Kb, show as 4. Lines already marked are added again: 5000 + 120 + 120 =
  // 5240.
  struct Case {
    const char* name;
    std::string listing, want;
  } cases[] = {
      {"empty listing", "",
       "Get: 0 Kb (0 bytes selected, of 0 counted): *** All Mail has been Imported ***\n"
       "0 lines: 0 selected, 0 R-lines, 0 excluded, 0 short lines\n"},
      {"nothing to get", rline + exc + "x\n",
       "Get: 0 Kb (0 bytes selected, of 5000 counted): *** All Mail has been Imported ***\n"
       "3 lines: 0 selected, 1 R-line, 1 excluded, 1 short line\n"},
      {"half of it", sel + rline + exc,
       "Get: 4 Kb (5000 bytes selected, of 10000 counted); bar: 25 of 50 cells\n"
       "3 lines: 1 selected, 1 R-line, 1 excluded, 0 short lines\n"},
      {"marked lines counted again", sel + marked + marked,
       "Get: 5 Kb (5240 bytes selected, of 5240 counted); bar: 50 of 50 cells\n"
       "3 lines: 3 selected (2 already marked), 0 R-lines, 0 excluded, 0 short lines\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(dry("T>SYSOP\r\n>PERSONAL 1\r\n", c.listing).totals, c.want) << c.name;
}

// The figure after "Get:" on the panel, one blank between the figure and
// its unit.
std::string get_on(const TextScreen& panel) {
  const std::string row = testing::row_text(panel, 12);
  // Reading by words skips the blanks that pad the figure, however many there are, so the result
  // compares equal to text such as "976 Kb".
  std::istringstream words(row.substr(row.find("Get:") + 4));
  std::string figure, unit;
  words >> figure >> unit;
  return figure + " " + unit;
}

// Draws the frame and then the panel straight from a tally, with no listing read, so that a Get of
// many gigabytes costs nothing to try.
std::string panel_get(const Tally& t) {
  testing::FakeDevice dev;
  Console con(dev);
  draw_frame(con, "A.ULS");
  draw_panel(con, t, 1);
  return get_on(*dev.pause_screen());
}

// The totals say Get as the panel does, Kb, Mb or Gb, with the bytes.
TEST(DryRun, GetAsThePanelShowsIt) {
  // The unit changes where the figure would need a sixth digit: the last byte below 100000 Kb
  // still shows 99999 Kb, and the next shows 97 Mb, which is 97.6 cut. The same happens from Mb to
  // Gb. The last row, 4999950000 bytes, is more than 32 bits can hold.
  struct Case {
    std::uint64_t get;
    const char* shown;
  } cases[] = {
      {0, "0 Kb"},
      {5000, "4 Kb"},
      {99999ull * 1024 + 1023, "99999 Kb"},
      {100000ull * 1024, "97 Mb"},
      {1100ull * 99999, "104 Mb"},
      {(99999ull << 20) + (1 << 20) - 1, "99999 Mb"},
      {100000ull << 20, "97 Gb"},
      {50000ull * 99999, "4768 Mb"},
  };
  for (const Case& c : cases) {
    DryTotals totals;
    totals.tally = {0, c.get, c.get};
    EXPECT_EQ(panel_get(totals.tally), c.shown) << c.get;
    // The text is matched up to "bytes selected" only, as what follows depends on more than Get.
    const std::string want = "Get: " + std::string(c.shown) + " (" + std::to_string(c.get) + " bytes selected";
    EXPECT_EQ(totals_text(totals).rfind(want, 0), 0u) << totals_text(totals);
  }
}

// The same listing through a whole run and through the dry run: the
// panel's Get and the totals' agree, in Kb, Mb and Gb.
TEST(DryRun, GetAsThePanelOfARunOnTheSameListing) {
  // 2000 lines of 500 bytes make 1000000, or 976 Kb; 1100 of 99999 make 109998900, or 104 Mb; a
  // thousand times as many make 102 Gb. The sizes are only figures in the listing, so even the
  // last needs a file of about 22 million bytes.
  struct Case {
    int lines;
    const char* size;
    const char* shown;
  } cases[] = {{2000, "  500", "976 Kb"}, {1100, "99999", "104 Mb"}, {1100000, "99999", "102 Gb"}};
  for (const Case& c : cases) {
    testing::TempDir dir;
    std::string listing;
    // The smallest line that counts as a message here: a 1 at column 5, where the number is by
    // default, and the size at columns 14 to 18. That is 18 characters, past the 15 below which a
    // line is short.
    for (int n = 0; n < c.lines; ++n) listing += "    1        " + std::string(c.size) + "\r\n";
    testing::write_file("L.ULS", listing);
    testing::write_file("R.CFG", "");
    testing::FakeDevice dev;
    Console con(dev);
    ScratchFiles scratch;
    // The rules file is empty, so no entry or limit applies, as with the empty rules given to
    // dry() below.
    const char* args[] = {"VMSEL41b", "L.ULS", "R.CFG"};
    ASSERT_EQ(vmsel::run(3, args, con, real_files(), scratch), 0);
    EXPECT_EQ(get_on(*dev.pause_screen()), c.shown) << c.lines;
    const Outputs o = dry("", listing);
    EXPECT_EQ(o.totals.rfind("Get: " + std::string(c.shown) + " (", 0), 0u) << o.totals;
  }
}

TEST(DryRun, FreshTakesEarlierMarksAsBlanks) {
  const std::string listing = make_line(with([](LineFields& f) { f.mark = '*'; })) +
                              make_line(with([](LineFields& f) {
                                f.mark = '*';
                                f.to = "SYSOP";
                              }));
  const char rules[] = "My rules\r\nT>SYSOP\r\n";
  // The second line matches T>SYSOP, yet its mark keeps it selected; only when marks are read as
  // blanks does the rule get its say. The first shows that a fresh line which nothing excludes is
  // selected without "already marked".
  EXPECT_EQ(dry(rules, listing).text,
            "b.uls:1: selected, already marked: 100 bytes\nb.uls:2: selected, already marked: 100 bytes\n");
  EXPECT_EQ(dry(rules, listing, true).text,
            "b.uls:1: selected: 100 bytes\nb.uls:2: excluded: TO 'SYSOP ', by r.cfg:2 'T>SYSOP'\n");
}

// The review's bottom row gives each line the dry run's reason, from the
// same code: stepped through line by line, every row reads as the dry
// run's, cut to the screen's width.
TEST(DryRun, TheReviewGivesTheSameReasons) {
  testing::TempDir dir;
  std::string listing = make_line(with([](LineFields& f) { f.mark = '*'; })) + "short\n" +
                        make_line(with([](LineFields& f) { f.mark = 'R'; })) +
                        make_line(with([](LineFields& f) { f.to = "SYSOP"; })) +
                        make_line(with([](LineFields& f) { f.flag = 'P'; })) +
                        make_line(with([](LineFields& f) { f.rem = "For SALE now"; })) +
                        make_line(with([](LineFields& f) { f.from = "XX0SAT"; })) + make_line({});
  // These 300 lines take the listing past MAXGET 100, which is 102400 bytes. The marked, the kept
  // and the plain line before them use 300; 255 lines of 400 bring that to 102300, and the last 45
  // are excluded. So the budget's reason, with what is got so far, is compared too.
  for (int i = 0; i < 300; ++i) listing += make_line(with([](LineFields& f) { f.size = "  400"; }));
  const std::string rules = "My rules\r\nT>SYSOP\r\nR>sale\r\n+F>XX0SAT\r\n>MAXGET 100\r\n";
  testing::write_file("b.uls", testing::dos(listing));
  testing::write_file("r.cfg", rules);
  testing::FakeDevice dev;
  Console con(dev);
  ScratchFiles scratch;
  // Eight lines of different kinds and the 300 above. The review starts on the first line, so one
  // key fewer than there are lines reaches the last.
  const std::size_t lines = 308;
  for (std::size_t i = 1; i < lines; ++i) dev.keys.push_back(kKeyDown);
  const char* args[] = {"VMSEL41b", "-r", "b.uls", "r.cfg"};
  ASSERT_EQ(vmsel::run(4, args, con, real_files(), scratch), 1);
  ASSERT_EQ(dev.key_screens.size(), lines);  // the last asks in vain, and leaves

  std::istringstream rows(dry(rules, listing).text);
  std::size_t n = 0;
  for (std::string row; std::getline(rows, row); ++n) {
    // Stops the test before key_screens is read past its end, should the dry run give more rows
    // than the review had lines.
    ASSERT_LT(n, lines);
    // The colon in "b.uls:1" has no blank after it, so the first ": " is the one after the line's
    // number: "b.uls:1: selected: 100 bytes" leaves "selected: 100 bytes".
    const std::string reason = row.substr(row.find(": ") + 2);
    std::string want = " " + std::to_string(n + 1) + "/" + std::to_string(lines) + ": " + reason;
    std::string shown = testing::row_text(dev.key_screens[n], 24);
    shown.erase(shown.find_last_not_of(' ') + 1);
    // Too long for the row, the reason loses words from its middle.
    const std::size_t cut = want.size() > 80 ? shown.find(" ... ") : std::string::npos;
    // A row over 80 characters without the dots also comes here, and fails: the whole text cannot
    // have been shown.
    if (cut == std::string::npos) {
      EXPECT_EQ(shown, want);
      continue;
    }
    // cut is the blank before the dots and cut + 4 the one after them. Both blanks take part in
    // the comparison, so the text must break between words on either side.
    EXPECT_EQ(want.substr(0, cut + 1), shown.substr(0, cut + 1));
    EXPECT_TRUE(want.ends_with(shown.substr(cut + 4))) << shown;
  }
  // The loop alone would pass if the dry run gave fewer rows; this makes the numbers equal.
  EXPECT_EQ(n, lines);
}

TEST(DryRun, LineThatLooksLikeNoMessageIsWarnedOf) {
  const std::string header = "HAMNET-BBS  listing for PA9NC\r\n";
  // The heading and the closing line are long enough not to be short, and hold neither size nor
  // number, so both are selected with 0 bytes and warned of. The real message between them gets no
  // warning, and the warnings keep the listing's line numbers, 1 and 3.
  const Outputs o = dry("T>ALL\r\n", header + make_line({}) + "---- end of listing ----\r\n");
  const std::string warning =
      ": warning: no size and no message number, yet 15 characters or more: VMSEL41b will mark this line as a "
      "message to get\n";
  EXPECT_EQ(o.warnings, "b.uls:1" + warning + "b.uls:3" + warning);
  EXPECT_EQ(o.tsv, "1\tselected\t0\t0\t-\t\n2\texcluded\t100\t1\tto\t1234\n3\tselected\t0\t0\t-\t\n");
  // Not when a rule excludes it: nothing marks it then.
  EXPECT_EQ(dry("T>ALL\r\n", "HAMNET-BBS  list   ALL    WW     of today\r\n").warnings, "");
}

}  // namespace
}  // namespace vmsel::check
