/*
 * Checks the warnings that concern whole files: a listing full of rules, a rules file shaped as a
 * listing, and a rules file with no rule in it. The first test calls dry_run on contents in
 * memory, then compares the counts left in DryTotals and the last warning written. The others put
 * files into a temporary directory and run the command through check(), whose captured streams and
 * status they examine. Each warning is compared as text, with the file name and any line number in
 * front, so a change of wording has to be made here too.
 */
#include "check/file_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/check_main.h"
#include "check/dry_run.h"
#include "check/tsv_rows.h"
#include "support/check_run.h"
#include "support/listing_line.h"
#include "support/memory_files.h"
#include "support/temp_dir.h"

namespace vmsel::check {
namespace {

using Strings = std::vector<std::string>;
using testing::make_line;
using testing::write_file;

TEST(FileWarnings, RulesLinesInAListing) {
  struct Case {
    const char* name;
    std::string file;
    std::uint64_t count;
    // Counted from 1; 0 where the listing has no rules line, and first_text is then empty.
    std::uint64_t first_line;
    std::string first_text;
    // An R-line counts here as well: "a listing" has one unmarked message and one R-line, so 2,
    // while its "head" counts as nothing.
    std::uint64_t messages = 0;
  } cases[] = {
      {"a listing", make_line({}) + make_line({.mark = 'R'}) + "head\n", 0, 0, "", 2},
      {"an empty file", "", 0, 0, ""},
      {"a rules file", "my rules\r\nT>KEPS\r\nx\r\nr>sale\r\n>personal 1", 3, 2, "T>KEPS"},
      {"a key after a blank", " T>KEPS\r\n", 0, 0, ""},
      {"a key only past the first 254 bytes", std::string(254, 'x') + "T>KEPS\r\n", 0, 0, ""},
      {"a key after a long line", std::string(300, 'x') + "\r\nF>XX\r\n", 1, 2, "F>XX"},
      {"a last line without a line feed", "x\nA>EU", 1, 2, "A>EU"},
      // Selected, and so marked by the loop: told as it was read.
      {"a long key line", "t>keps, and a comment after it\r\n", 1, 1, "t>keps, and a comment after it"},
      {"after a byte-order mark", "\xEF\xBB\xBF>PERSONAL 1\r\n; for board 1\r\n", 1, 1, ">PERSONAL 1"},
      {"a stray key among messages", make_line({}) + "A>\r\n" + make_line({}), 1, 2, "A>", 2},
  };
  // The look is the dry run's own loop, so the listing is read once.
  RulesReport report;
  // No rules file is read into the report, so the counts come from the listing's own lines and not
  // from a rule.
  const Classifier classifier(report.rules);
  for (const Case& c : cases) {
    testing::StringFiles files(c.file, 7);
    DosReader in(files, 0);
    // Fresh for each case, since dry_run's counts are read from it below; the report and
    // classifier are shared by all cases.
    DryTotals totals;
    std::string rows, warnings;
    {
      // Both outputs end with this block, before the strings are compared, so anything written as
      // they are destroyed is there too.
      TextOut rows_out(rows), warnings_out(warnings);
      dry_run(in, report, classifier, {"r.cfg", "b.uls", "b.uls"}, *tsv_rows(report), {rows_out, warnings_out},
              totals);
    }
    EXPECT_EQ(totals.counts.rules_lines, c.count) << c.name;
    EXPECT_EQ(totals.counts.rules_line, static_cast<std::uint64_t>(c.first_line)) << c.name;
    EXPECT_EQ(totals.counts.rules_text, c.first_text) << c.name;
    EXPECT_EQ(totals.counts.message_lines, c.messages) << c.name;
    // After the rows, the last warning, where the keys outnumber the
    // messages.
    const std::size_t at = warnings.find("warning: the listing holds rules");
    // A tie is silent as well. The stray "A>" stands against 2 messages and draws no warning; the
    // rules file has 3 keys against none and does.
    if (c.count <= c.messages) {
      EXPECT_EQ(at, std::string::npos) << c.name;
    } else {
      // Only the end is compared, as other warnings may come before it. The words come from
      // rules_in_listing, so this pins the place and the order; the next test spells the words
      // out.
      const std::string want = "b.uls:" + std::to_string(c.first_line) + ": warning: " + rules_in_listing(totals.counts) + "\n";
      EXPECT_TRUE(warnings.ends_with(want)) << c.name << ": " << warnings;
    }
  }
}

// The warning lines of the output.
Strings warnings_in(const std::string& out) {
  Strings w;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = out.substr(start, end - start);
    // The colon in front asks for a file name or line number before the word, so a text that
    // merely speaks of a warning is not taken.
    if (line.find(": warning: ") != std::string::npos) w.push_back(line);
  }
  return w;
}

// Begins at the colon so that each case can put its file name in front; it carries no line number
// because it concerns the file as a whole.
const std::string kNoRule = ": warning: no rule: every message of 15 characters or more will be selected";

TEST(FileWarnings, WarningsAboutTheFilesThemselves) {
  testing::TempDir dir;
  const std::string listing = make_line({}) + make_line({.mark = '*'}) + make_line({.mark = 'R'});
  // The heading is 29 characters, enough to draw the header warning. With the three messages it
  // makes the "3 of its 4 lines" expected below.
  write_file("b.uls", "HAMNET-BBS  listing for PA9NC\r\n" + testing::dos(listing));
  write_file("r.cfg", "; weather\r\nT>WX\r\n>PERSONAL 1\r\n");
  write_file("empty.cfg", "");
  write_file("notes.cfg", "My rules, to be written one day\r\n\r\n T>ALL\r\n");
  write_file("numbers.cfg", ">PERSONAL 1\r\n");
  const std::string swapped = "are the two arguments swapped? (the rules file comes first)";
  const std::string reads_as = ": warning: this reads as a listing, not as rules: no key, and 3 of its 4 lines of 15 bytes or more "
                               "are shaped as messages; ";
  const std::string header =
      "b.uls:1: warning: no size and no message number, yet 15 characters or more: VMSEL41b will mark this line as "
      "a message to get";
  struct Case {
    const char* name;
    std::vector<const char*> args;
    Strings want;
  } cases[] = {
      {"rules and a listing", {"r.cfg", "b.uls"}, {header}},
      {"rules alone", {"r.cfg"}, {}},
      {"a setting is a rule", {"numbers.cfg"}, {}},
      {"an empty rules file", {"empty.cfg"}, {"empty.cfg" + kNoRule}},
      {"an empty rules file and a listing", {"empty.cfg", "b.uls"}, {"empty.cfg" + kNoRule, header}},
      {"only comments", {"notes.cfg"},
       {"notes.cfg:3: warning: key 'T>' after 1 blank is not recognised: the line is ignored (a key starts in column "
        "1)",
        "notes.cfg" + kNoRule}},
      {"a listing alone", {"b.uls"},
       {"b.uls" + kNoRule, "b.uls" + reads_as + "is it the listing? (the rules file comes first)"}},
      {"swapped", {"b.uls", "r.cfg"},
       {"b.uls" + kNoRule, "b.uls" + reads_as + swapped,
        "r.cfg:2: warning: the listing holds rules, not messages: 'T>WX' is a rules line (and 1 more rules line); " +
            swapped}},
      {"two rules files", {"r.cfg", "numbers.cfg"},
       {"numbers.cfg:1: warning: the listing holds rules, not messages: '>PERSONAL 1' is a rules line; " + swapped}},
  };
  for (const Case& c : cases) {
    // The lint alone says its warnings on standard output, its status
    // telling of them; a dry run says them on standard error, and ran.
    const Result r = check(c.args);
    // Two arguments are rules and a listing, hence a dry run; one is the rules file alone.
    const bool dry = c.args.size() == 2;
    EXPECT_EQ(warnings_in(dry ? r.err : r.out), c.want) << c.name;
    // The other stream must hold no warning, so none is said twice or in the wrong place.
    EXPECT_EQ(warnings_in(dry ? r.out : r.err), Strings{}) << c.name;
    EXPECT_EQ(r.status, dry || c.want.empty() ? 0 : 1) << c.name;
  }
}

TEST(FileWarnings, DryRunReadsTheWholeListingAfterTheLook) {
  testing::TempDir dir;
  write_file("r.cfg", "T>KEPS\r\n");
  write_file("b.uls", std::string(70000, 'x') + "\r\n" + make_line({}) + "T>WX\r\n");
  const Result r = check({"r.cfg", "b.uls"});
  EXPECT_NE(r.out.find("\nb.uls:2: selected: 100 bytes\nb.uls:3: short line: 5 bytes with its line feed"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace vmsel::check
