// vmsel-check and VMSEL41b, both the built binaries, on the same generated
// listings and rules: the dry run must say what the real run does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "e2e/process.h"
#include "run/run.h"
#include "screen/panel.h"
#include "support/fake_device.h"
#include "support/screen_picture.h"
#include "support/temp_dir.h"

namespace vmsel::testing {
namespace {

namespace fs = std::filesystem;

// A binary in dir with stdin from /dev/null; its output goes to files
// beside dir, so dir holds only what the program itself makes there.
Proc start_in(const fs::path& dir, const std::string& bin, std::vector<std::string> args) {
  // The program is started but not awaited: the caller has to pass the Proc to finish before it
  // looks at the status, the output or the files the program writes.
  Proc p = make_proc(dir.string(), std::move(args));
  p.program = bin;
  start(p);
  return p;
}

Proc run_in(const fs::path& dir, const std::string& bin, std::vector<std::string> args) {
  Proc p = start_in(dir, bin, std::move(args));
  finish(p);
  return p;
}

// Every entry of dir with its type, mode, size, times and contents.
std::string snapshot(const fs::path& dir) {
  // Access times are left out, as merely reading a file may change them. The entries go through a
  // map because directory_iterator gives them in no fixed order, and two snapshots are compared as
  // plain strings.
  std::ostringstream s;
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::directory_iterator(dir)) {
    struct stat st;
    lstat(e.path().c_str(), &st);
    std::ostringstream one;
    // The change time shows a rewrite even where the modification time was set back, and the inode
    // number shows a file replaced by another of the same name and contents.
    one << std::oct << st.st_mode << std::dec << " " << st.st_size << " " << st.st_mtim.tv_sec << "."
        << st.st_mtim.tv_nsec << " " << st.st_ctim.tv_sec << "." << st.st_ctim.tv_nsec << " " << st.st_ino << " "
        << std::hash<std::string>{}(read_file(e.path()));
    entries[e.path().filename().string()] = one.str();
  }
  // The directory's own modification time gives away a file that was made and removed again
  // between two snapshots.
  struct stat st;
  stat(dir.c_str(), &st);
  s << std::oct << st.st_mode << std::dec << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << "\n";
  for (const auto& [name, what] : entries) s << name << " " << what << "\n";
  return s.str();
}

// Empty pieces between separators are kept, but a separator at the very end adds none: "a\n" gives
// one piece and "a\n\nb" three. Empty text gives none. Callers count lines this way, and must
// allow for an empty last field that goes missing.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(sep, start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// A small xorshift generator, so that the listings and rules follow from the seed alone and a
// failing case can be made again.
class Rng {
 public:
  // Seed 0 gives state 1; from state 0 the shifts would give 0 for ever.
  explicit Rng(unsigned seed) : s_(seed * 2654435761u + 1) {}
  // Gives 0 to n - 1; n must not be 0.
  unsigned below(unsigned n) {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_ % n;
  }
  template <std::size_t N>
  const char* pick(const char* const (&from)[N]) {
    return from[below(N)];
  }

 private:
  unsigned s_;
};

// A listing with lines of every kind, in the columns given (mark, number,
// flag, size, TO, AD, FROM, date, remark), with DOS and odd line ends.
std::string gen_listing(unsigned seed, int lines, const int (&col)[9]) {
  // A value listed several times is drawn more often: six of the ten marks are blank, so plain
  // lines outnumber the marked ones.
  static const char* const kMarks[] = {" ", " ", " ", " ", " ", " ", "R", "*", "r", "x"};
  static const char* const kFlags[] = {" ", " ", " ", "P", "p", "B"};
  // Each is five characters wide, so that none runs into the next field; some hold a sign, letters
  // or no digits at all, to compare how both programs read such sizes.
  static const char* const kSizes[] = {" 1234", "30000", "  -50", "     ", "12abc", "99999", "  640", "+  10"};
  static const char* const kTo[] = {"ALL", "SYSOP", "KEPS", "keps", "WX", "SMITH", "SMITHS", "TEST", "", "      "};
  static const char* const kAd[] = {"EU", "WW", "OOSTEN", "ww", "NERGEN"};
  static const char* const kFrom[] = {"XX0JUN", "XX0ABC", "xx0jun", "PB1XX", "XX0"};
  static const char* const kRem[] = {"Nice weather", "For SALE: 2 m handheld", "Wholesale offer", "chain LETTER",
                                     "Test msg", "keps week 41", "", "tail with keps "};
  // These stay below 15 characters, the length from which a line counts as a message.
  static const char* const kShort[] = {"", "---", "R short", "* marked", "NERGENS-BBS"};
  Rng rng(seed);
  std::string out;
  for (int n = 0; n < lines; ++n) {
    if (rng.below(12) == 0) {
      out += kShort[rng.below(5)];
    } else {
      // Blanks up to the column before the remark, which is then simply appended: with the remark
      // at column 48 the line starts as 47 blanks.
      std::string s(static_cast<std::size_t>(col[8] - 1), ' ');
      // Writes v over the line from column c, counted from 1, and lengthens the line where v would
      // pass its end.
      auto put = [&s](int c, const std::string& v) {
        if (c - 1 + v.size() > s.size()) s.resize(static_cast<std::size_t>(c - 1) + v.size(), ' ');
        s.replace(static_cast<std::size_t>(c - 1), v.size(), v);
      };
      put(1, rng.pick(kMarks));
      // The number follows from the line's index, and short lines use up an index too, so the test
      // can work out the number of line i as 10000 + i.
      put(col[1], std::to_string(10000 + n));
      put(col[2], rng.pick(kFlags));
      put(col[3], rng.pick(kSizes));
      put(col[4], rng.pick(kTo));
      put(col[5], rng.pick(kAd));
      put(col[6], rng.pick(kFrom));
      put(col[7], "961012");
      s += rng.pick(kRem);
      if (rng.below(40) == 0) s += std::string(260, '.') + " for sale";  // longer than a line buffer
      // The word a remark rule may look for stands behind 70,000 dots, so it is found only if the
      // far end of the line is searched too. Even seeds put a keep word there, odd ones an exclude
      // word.
      if (n == 7) s += std::string(70000, '.') + (seed % 2 == 0 ? " keps week" : " for sale");  // held in part
      // A lone carriage return in the middle of a line, well past the message number, which so
      // stays at its column.
      if (rng.below(30) == 0) s.insert(s.size() / 2, "\r");
      out += s;
    }
    out += rng.below(10) == 0 ? "\n" : "\r\n";
  }
  // Of the seeds 1 to 4, seed 3 ends in a line without a line feed and seed 1 in a Ctrl-Z with
  // text after it.
  if (seed % 3 == 0) out += "last line, no line feed";
  // The literal is split because a hex escape takes in all hex digits that follow: the "a" of
  // "after" would become part of it.
  if (seed % 4 == 1) out += "\x1A" "after the end\r\n";
  return out;
}

// Columns count from 1, in the order gen_listing takes them. The last eight of kShifted are the
// figures of the >POSTST lines in kCases; change them together, or the rules read the wrong
// columns.
constexpr int kDefault[9] = {1, 5, 11, 14, 20, 27, 34, 41, 48};
constexpr int kShifted[9] = {1, 3, 9, 12, 19, 27, 35, 43, 50};

// The rules and the columns belong together: cols lays out the listing, and rules must hold a
// matching >POSTST line where cols is not kDefault. The arrays referred to must outlive the case.
struct RulesCase {
  const char* name;
  std::string rules;
  const int (&cols)[9];
};

// The first case is also used by itself, by the test of the read-only directory.
const RulesCase kCases[] = {
    {"a board's rules", "Rules\r\nT>SYSOP\r\nT>KEPS\r\nA>OOSTEN\r\nF>XX0JUN\r\nR>sale\r\nR>chain letter\r\n>PERSONAL 0\r\n",
     kDefault},
    {"moved columns, personal kept", ">POSTST 3 9 12 19 27 35 43 50\r\n>PERSONAL 1\r\nT>SMITH\r\nR>test\r\nt>wx\r\n",
     kShifted},
    {"empty remark word", "R>\r\n>PERSONAL 5\r\nT>KEPS\r\n", kDefault},
    {"blanks and duplicates", "T>\r\nT> ALL\r\nF>xx0jun\r\nR>keps \r\nF>XX0JUN\r\n A>EU\r\n", kDefault},
    {"no rules", "", kDefault},
    {"keeps and limits", "T>SYSOP\r\nT>KEPS\r\nA>OOSTEN\r\nF>XX0JUN\r\nR>sale\r\n+T>keps\r\n+A>ww\r\n+F>PB1XX\r\n"
     "+R>week\r\n>MAXSIZE 20000\r\n>MAXGET 300\r\n",
     kDefault},
    {"limits in moved columns", ">POSTST 3 9 12 19 27 35 43 50\r\n+R>for sale\r\n>MAXGET 100\r\n>MAXSIZE 1000\r\n",
     kShifted},
};

// Rules drawn from the listing's own values, so that they match often,
// with every key, the budget's among them.
std::string random_rules(unsigned seed) {
  static const char* const kKeys[] = {"T>", "A>", "F>", "R>", "+T>", "+A>", "+F>", "+R>", "t>", "+r>"};
  static const char* const kValues[] = {"ALL", "SYSOP", "keps", "WW", "OOSTEN", "XX0JUN", "xx0abc", "PB1XX",
                                        "sale", "week", "", "weather", "letter"};
  static const char* const kLimits[] = {">MAXSIZE 20000", ">MAXSIZE 1000", ">maxsize 0", ">MAXGET 1000",
                                        ">MAXGET 50",     ">MAXGET -2",    ">MAXGET",    ">MAXSIZE 99999999999999999999",
                                        ">PERSONAL 1",    ">PERSONAL 0"};
  // The offset keeps these seeds apart from those of the listings, so that rules and listing do
  // not draw the same sequence.
  Rng rng(seed + 1000);
  std::string out;
  // From 2 to 11 lines, about one in three of them a limit.
  const unsigned n = 2 + rng.below(10);
  for (unsigned i = 0; i < n; ++i)
    out += rng.below(3) == 0 ? std::string(rng.pick(kLimits)) + "\r\n"
                             : std::string(rng.pick(kKeys)) + rng.pick(kValues) + "\r\n";
  // The last line is a well-formed >MAXGET of 50 to 3049, whatever limits were drawn before it.
  return out + ">MAXGET " + std::to_string(50 + rng.below(3000)) + "\r\n";
}

// Seven fixed cases and three random ones; with four seeds each they make 40 runs.
std::vector<RulesCase> all_cases() {
  std::vector<RulesCase> out(std::begin(kCases), std::end(kCases));
  static const std::string kRandom[] = {random_rules(1), random_rules(2), random_rules(3)};
  for (const std::string& r : kRandom) out.push_back({"random rules", r, kDefault});
  return out;
}

// What the two figures of the dry run's Get line are compared with.
struct Panel {
  std::string get;  // the figure and its unit, one blank between: "104 Mb"
  unsigned red = 0;
};

// The in-process run with the fake device: the panel as it stood at the
// pause.
Panel panel_of(const std::string& listing, const std::string& rules) {
  TempDir dir;
  write_file("L.ULS", listing);
  write_file("R.CFG", rules);
  FakeDevice dev;
  Console con(dev);
  ScratchFiles scratch;
  const char* args[] = {"VMSEL41b", "L.ULS", "R.CFG"};
  EXPECT_EQ(vmsel::run(3, args, con, real_files(), scratch), 0);
  const TextScreen* s = dev.pause_screen();
  Panel p;
  // A function that returns a value cannot use the ASSERT_ macros, so the failure is recorded and
  // an empty panel returned, which the null screen would otherwise not allow.
  if (s == nullptr) {
    ADD_FAILURE() << "no pause";
    return p;
  }
  const std::string row = row_text(*s, 12);
  // Reading word by word drops the padding between the figure and its unit, however the panel
  // aligns them.
  std::istringstream words(row.substr(row.find("Get:") + 4));
  std::string figure, unit;
  words >> figure >> unit;
  p.get = figure + " " + unit;
  // The bar starts at cell 23 of the same row; its filled part is counted by colour, not by
  // character.
  const std::string fg = row_fg(*s, 12).substr(23, kBarCells);
  p.red = static_cast<unsigned>(std::count(fg.begin(), fg.end(), 'c'));
  return p;
}

class CheckEndToEnd : public ::testing::Test {
 protected:
  ScratchDir scratch{"vmsel-check-e2e"};
  // A test may leave a directory read-only; the scratch folder goes anyway.
  void TearDown() override {
    // Removing a file needs write permission on its directory. This runs before the fixture's
    // members are destroyed, and a directory is given its permissions before the walk goes down
    // into it.
    for (const auto& e : fs::recursive_directory_iterator(scratch.path()))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
  }
  fs::path sub(const std::string& name) { return scratch.sub(name); }
};

// The same input goes through the dry run in both its output forms, through the real binary in a
// folder of its own, and through the in-process run for the panel. The real run's marks check the
// dry run line by line; the sums of the dry run's rows then check the panel and the Get line.
TEST_F(CheckEndToEnd, SelectedLinesAreTheLinesVmsel41bMarksAndTotalsAreThePanels) {
  struct Run {
    // Points into cases, which must not grow or be changed while the runs are in use.
    const RulesCase* c;
    std::string listing;
    fs::path dry;
    Proc vmsel;
  };
  std::vector<Run> runs;
  const std::vector<RulesCase> cases = all_cases();
  for (const RulesCase& c : cases)
    for (unsigned seed = 1; seed <= 4; ++seed) {
      // The number of runs so far names both folders; it goes up only at the push_back, so dry and
      // real get the same one.
      Run r{&c, gen_listing(seed, 300, c.cols), sub("dry" + std::to_string(runs.size())), {}};
      const fs::path real = sub("real" + std::to_string(runs.size()));
      // Two copies, because the real run rewrites its listing while the dry run must read it
      // unmarked.
      for (const fs::path& d : {r.dry, real}) {
        write_file(d / "L.ULS", r.listing);
        write_file(d / "R.CFG", c.rules);
      }
      // The real runs all go at once.
      r.vmsel = start_in(real, VMSEL_BINARY, {"L.ULS", "R.CFG"});
      runs.push_back(std::move(r));
    }

  std::set<std::string> seen;  // outcomes and kinds met, so the comparison covers them all
  for (std::size_t k = 0; k < runs.size(); ++k) {
    Run& run = runs[k];
    // Undoes the nesting of the loops above, with four seeds to a case: k = 6 is the second case
    // with seed 3. Another number of seeds needs another divisor here.
    SCOPED_TRACE(std::string(run.c->name) + ", seed " + std::to_string(k % 4 + 1));
    const std::string before = snapshot(run.dry);
    // The dry run takes the rules file first, VMSEL41b the listing.
    const Proc tsv = run_in(run.dry, VMSEL_CHECK_BINARY, {"--tsv", "R.CFG", "L.ULS"});
    const Proc text = run_in(run.dry, VMSEL_CHECK_BINARY, {"R.CFG", "L.ULS"});
    EXPECT_EQ(snapshot(run.dry), before);
    EXPECT_EQ(tsv.status, 0) << tsv.err;
    EXPECT_EQ(text.status, 0) << text.err;
    // A warning, or a rule that nearly matched ("R.CFG:2: 'T> ALL' decided
    // nothing; did you mean ...").
    for (const std::string& w : split(tsv.err, '\n'))
      EXPECT_TRUE((w.rfind("R.CFG:", 0) == 0 || w.rfind("L.ULS:", 0) == 0) &&
                  (w.find(": warning: ") != std::string::npos || w.find(": '") != std::string::npos))
          << w;

    // Must come before the listing is read back, which could otherwise be half written.
    finish(run.vmsel);
    ASSERT_EQ(run.vmsel.status, 0) << run.vmsel.err;
    const std::vector<std::string> marked = split(read_file(fs::path(run.vmsel.dir) / "L.ULS"), '\n');
    const std::vector<std::string> rows = split(tsv.out, '\n');
    // One row for each line of the listing. This has to stop the test, as the loop uses one index
    // for both.
    ASSERT_EQ(rows.size(), marked.size());

    std::uint64_t get = 0, tot = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Seven fields, counted by their tabs on the raw row: split drops an empty last field, and
      // the resize below would hide one that is truly missing.
      ASSERT_EQ(std::count(rows[i].begin(), rows[i].end(), '\t'), 6) << rows[i];
      std::vector<std::string> f = split(rows[i], '\t');
      f.resize(7);  // the message number may be empty
      EXPECT_EQ(f[0], "L.ULS");
      // With the file name gone, f[0] is the line number, f[1] the outcome, f[2] the size, f[4]
      // the reason and f[5] the message number.
      f.erase(f.begin());
      EXPECT_EQ(f[0], std::to_string(i + 1));
      const std::string number = std::to_string(10000 + i);
      // Short lines do not have the number at its column and are passed over.
      if (marked[i].find(number) == static_cast<std::size_t>(run.c->cols[1] - 1)) {
        EXPECT_EQ(f[5], number) << rows[i];
      }
      const bool selected = f[1] == "selected";
      EXPECT_EQ(selected, !marked[i].empty() && marked[i][0] == '*') << "line " << i + 1 << ": " << marked[i];
      if (selected) get += std::stoull(f[2]);
      // R-lines count in the total but not in Get: a selected line of 640 bytes and an R-line of
      // 1234 give get 640 and tot 1874. Excluded lines go into neither.
      if (selected || f[1] == "r-line") tot += std::stoull(f[2]);
      // A kept line names its keep entry, a line marked before says so; no
      // other selected line names a rule.
      const bool marked_before = f[4] == "marked";
      EXPECT_TRUE(!marked_before || f[1] == "selected") << rows[i];
      // So "-" is also the reason on short lines and R-lines, and on a line selected because no
      // rule spoke against it.
      EXPECT_EQ(f[4] == "-", f[1] != "excluded" && f[4][0] != '+' && !marked_before) << rows[i];
      EXPECT_EQ(f[4][0] == '+', f[1] == "selected" && f[4] != "-" && !marked_before) << rows[i];
      seen.insert(f[1]);
      seen.insert(f[4]);
    }
    const Panel panel = panel_of(run.listing, run.c->rules);
    // The shift rounds down: 46783 bytes are 45 Kb. The unit is sure to be Kb here, as 300 lines
    // of at most 99,999 bytes stay below 30,000 Kb, which is five digits.
    EXPECT_EQ(panel.get, std::to_string(get >> 10) + " Kb");
    EXPECT_EQ(panel.red, bar_cells(get, tot));
    // With nothing selected the line has another ending, without the bar.
    const std::string get_line = get == 0 ? "Get: 0 Kb (0 bytes selected, of " + std::to_string(tot) +
                                                " counted): *** All Mail has been Imported ***\n"
                                          : "Get: " + panel.get + " (" + std::to_string(get) +
                                                " bytes selected, of " + std::to_string(tot) +
                                                " counted); bar: " + std::to_string(panel.red) + " of 50 cells\n";
    EXPECT_NE(text.out.find(get_line), std::string::npos) << text.out.substr(text.out.size() - 200);
  }
  // Compared as a whole set: a kind the listings no longer produce fails the test, and so does a
  // new one until it is added here.
  EXPECT_EQ(seen, (std::set<std::string>{"selected", "r-line", "excluded", "short", "-", "personal", "to", "ad",
                                         "from", "remark", "+to", "+ad", "+from", "+remark", "maxsize", "maxget", "marked"}));
}

TEST_F(CheckEndToEnd, ReadOnlyListingInAReadOnlyDirectory) {
  const fs::path dir = sub("ro");
  write_file(dir / "L.ULS", gen_listing(5, 50, kDefault));
  write_file(dir / "R.CFG", kCases[0].rules);
  // A file that was there before the run; the snapshot shows that it is neither overwritten nor
  // removed.
  write_file(dir / "TEMP.$$$", "not ours");
  fs::permissions(dir / "L.ULS", fs::perms::owner_read);
  fs::permissions(dir / "R.CFG", fs::perms::owner_read);
  // Without write permission nothing can be created in the directory. Root is not bound by this,
  // and then the snapshot alone tells.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  // Taken after the permissions are set, since it records modes and change times.
  const std::string before = snapshot(dir);
  const Proc r = run_in(dir, VMSEL_CHECK_BINARY, {"--tsv", "R.CFG", "L.ULS"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Seed 5 puts a Ctrl-Z and more text after the 50 lines; the text must not show up as a 51st
  // row.
  EXPECT_EQ(split(r.out, '\n').size(), 50u);
  EXPECT_EQ(snapshot(dir), before);
}

TEST_F(CheckEndToEnd, FifoAndDeviceAreRefusedAtOnce) {
  const fs::path dir = sub("odd");
  write_file(dir / "R.CFG", "T>KEPS\r\n");
  // Nobody writes to the fifo, so opening it for reading in the usual way would wait for ever, and
  // /dev/zero has no end: a program that did not look at the file type first would hang here.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const char* listing : {"fifo", "/dev/zero"}) {
    const Proc r = run_in(dir, VMSEL_CHECK_BINARY, {"R.CFG", listing});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vmsel-check: " + std::string(listing) + ": not a regular file\n");
  }
  // The same refusal where the fifo stands in the place of the rules file.
  const Proc r = run_in(dir, VMSEL_CHECK_BINARY, {"fifo"});
  EXPECT_EQ(r.err, "vmsel-check: fifo: not a regular file\n");
}

// A million lines that each warn but the first two: the memory stays that
// of a short file, and the summary still counts every warning.
TEST_F(CheckEndToEnd, MillionWarningsInLittleMemory) {
#ifdef VMSEL_SANITIZED
  GTEST_SKIP() << "memory is not measured under the sanitizers";
#endif
  const fs::path dir = sub("million");
  {
    // Gone before the run: the child's peak counts what it shares with
    // this process until it execs.
    std::string rules;
    // Two lines a turn, a million in all. The first turn is accepted; the 999,998 lines after it
    // only repeat it and warn.
    for (int i = 0; i < 500000; ++i) rules += "T>ABC\r\n>POSTST 5 11 14 20 27 34 41 48\r\n";
    write_file(dir / "R.CFG", rules);
  }
  const Proc r = run_in(dir, VMSEL_CHECK_BINARY, {"R.CFG"});
  // A check of the rules alone exits with 1 when there are warnings; a dry run with warnings exits
  // with 0, as the tests below show.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_LT(r.max_rss_kb, 8 * 1024) << "peak memory";
  std::cout << "peak memory on 1000000 rules lines: " << r.max_rss_kb << " KB in " << r.seconds << " s\n";
  // The 1000 warnings listed, the line that counts the others, and 13 of summary: eight lists of
  // entries, PERSONAL, the columns, MAXSIZE, MAXGET and the number of warnings.
  EXPECT_EQ(split(r.out, '\n').size(), 1000u + 1 + 13);
  // 999,998 warnings less the 1000 listed.
  EXPECT_NE(r.out.find("\nR.CFG: warning: 998998 more warnings not shown (only the first 1000 are listed)\nTO "),
            std::string::npos);
  // The text compared is 17 characters long, so it must be the very end of the output.
  EXPECT_EQ(r.out.substr(r.out.size() - 17), "\n999998 warnings\n");
}

TEST_F(CheckEndToEnd, BundledExample) {
  const fs::path dir = sub("example");
  fs::copy(fs::path(VMSEL_SOURCE_DIR) / "examples/BOARD1.CFG", dir);
  fs::copy(fs::path(VMSEL_SOURCE_DIR) / "examples/BOARD1.ULS", dir);
  const Proc r = run_in(dir, VMSEL_CHECK_BINARY, {"BOARD1.CFG", "BOARD1.ULS"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "BOARD1.CFG:24: warning: key 'T>' after 1 blank is not recognised: the line is ignored "
            "(a key starts in column 1)\n");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(r.out.rfind("TO entries", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nBOARD1.ULS:5: excluded: TO 'KEPS  ', by BOARD1.CFG:13 'T>KEPS'\n"), std::string::npos);
  // The parts add up: 12 + 5 + 17 + 4 = 38 lines, the two already marked being among the 12. The
  // bar is 46783 / 73703 of 50 cells, 31.7, shown as 31.
  EXPECT_NE(r.out.find("\nGet: 45 Kb (46783 bytes selected, of 73703 counted); bar: 31 of 50 cells\n"
                       "38 lines: 12 selected (2 already marked), 5 R-lines, 17 excluded, 4 short lines\n"),
            std::string::npos);
}

TEST_F(CheckEndToEnd, SwappedOrWrongFilesOfTheBundledExample) {
  const fs::path dir = sub("swapped");
  fs::copy(fs::path(VMSEL_SOURCE_DIR) / "examples/BOARD1.CFG", dir);
  fs::copy(fs::path(VMSEL_SOURCE_DIR) / "examples/BOARD1.ULS", dir);
  const std::string before = snapshot(dir);
  const std::string no_rule = "BOARD1.ULS: warning: no rule: every message of 15 characters or more will be selected\n";
  // The 34 lines are the example's 38 less its four short ones.
  const std::string reads_as =
      "BOARD1.ULS: warning: this reads as a listing, not as rules: no key, and 34 of its 34 lines of 15 bytes or "
      "more are shaped as messages; ";
  // The listing yields no rule, so the lists are empty and the settings stand at their defaults.
  const std::string summary =
      "TO entries (0 of 100):\nAD entries (0 of 100):\nFROM entries (0 of 100):\nremark words (0 of 100):\n"
      "keep TO entries (0 of 100):\nkeep AD entries (0 of 100):\nkeep FROM entries (0 of 100):\nkeep remark words (0 of 100):\n"
      "PERSONAL 0 (the default): lines flagged P are excluded\n"
      "columns (the defaults): P_MES 5, P_FLAG 11, P_SIZE 14, P_TO 20, P_AD 27, P_FROM 34, P_DATE 41, P_REM 48\n"
      "MAXSIZE off (the default)\nMAXGET off (the default)\n";

  // With the rules file alone the warnings are part of the report on standard output, and standard
  // error stays empty.
  const Proc alone = run_in(dir, VMSEL_CHECK_BINARY, {"BOARD1.ULS"});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.err, "");
  EXPECT_EQ(alone.out, no_rule + reads_as + "is it the listing? (the rules file comes first)\n" + summary + "2 warnings\n");

  // A dry run: the rows on standard output; on standard error the rules
  // file's warnings first, the one that the listing holds rules after its
  // rows, from the same walk through it.
  const Proc swapped = run_in(dir, VMSEL_CHECK_BINARY, {"BOARD1.ULS", "BOARD1.CFG"});
  EXPECT_EQ(swapped.status, 0);
  EXPECT_EQ(swapped.err.rfind(no_rule + reads_as + "are the two arguments swapped? (the rules file comes first)\n", 0),
            0u)
      << swapped.err;
  EXPECT_TRUE(swapped.err.ends_with(
      "\nBOARD1.CFG:7: warning: the listing holds rules, not messages: '>POSTST 5 11 14 20 27 34 41 48' is a rules "
      "line (and 8 more rules lines); are the two arguments swapped? (the rules file comes first)\n"))
      << swapped.err;
  EXPECT_EQ(swapped.out.rfind(summary + "2 warnings\nBOARD1.CFG:1: ", 0), 0u) << swapped.out;
  EXPECT_EQ(snapshot(dir), before);
}

// What VMSEL41b refuses, or tells of, the dry run warns of, in the same
// words; a file VMSEL41b runs on as ever gets no such warning.
TEST_F(CheckEndToEnd, RefusalsAndACtrlZAsVmsel41bSaysThem) {
  // The number stands at column 5 and the size at column 14, as the default columns have it. With
  // its line end the message is 68 bytes long, the count the Ctrl-Z case expects to be dropped.
  const std::string msg = "    4102     10240 ALL    EU     XX3GHI 961201 Antenna tuner plans\r\n";
  // The length is given because the literal holds NUL bytes, at which a plain C string would end.
  std::string binary = std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10);
  // 37 is odd, so the bytes run through all 256 values before they repeat, NUL among them.
  for (int i = 0; binary.size() < 5000; ++i) binary += static_cast<char>(i * 37 % 256);
  const std::string letter = "Dear Jan,\r\n\r\nThank you for the antenna plans of last week.\r\n";
  const std::string columns = ": is it a listing, and are the >POSTST columns right?";
  struct Case {
    const char* name;
    std::string listing, rules;
    std::string refusal;  // VMSEL41b's reason, or empty where it runs
    std::string warning;  // the dry run's warning on the listing as a whole
  } cases[] = {
      {"binary", binary, "", "it holds NUL bytes",
       "L.ULS: warning: does not look like a listing (it holds NUL bytes): VMSEL41b refuses it and changes nothing"},
      {"letter", letter, "", "no line has a message number at column 5 or a size at column 14" + columns,
       "L.ULS: warning: does not look like a listing (no line has a message number at column 5 or a size at "
       "column 14" + columns + "): VMSEL41b refuses it and changes nothing"},
      {"wrong columns", msg, ">POSTST 1 2 60 61 62 63 64 65\r\n",
       "no line has a message number at column 1 or a size at column 60" + columns,
       "L.ULS: warning: does not look like a listing (no line has a message number at column 1 or a size at "
       "column 60" + columns + "): VMSEL41b refuses it and changes nothing"},
      {"rules with a byte-order mark", "\xEF\xBB\xBF>PERSONAL 1\r\n; comments\r\n", "", "nothing was changed",
       "L.ULS:1: warning: the listing holds rules, not messages: '>PERSONAL 1' is a rules line; are the two "
       "arguments swapped? (the rules file comes first)"},
      {"a stray key line", msg + "A>\r\n" + msg, "", "", ""},
      {"a Ctrl-Z", msg + "\x1A" + msg, "", "",
       "L.ULS:2: warning: a Ctrl-Z at line 2 ends the listing; the 68 bytes after it are dropped"},
  };
  for (const Case& c : cases) {
    const fs::path real = sub(std::string("real ") + c.name), dry = sub(std::string("dry ") + c.name);
    for (const fs::path& d : {real, dry}) {
      write_file(d / "L.ULS", c.listing);
      write_file(d / "R.CFG", c.rules);
    }
    const Proc r = run_in(real, VMSEL_BINARY, {"L.ULS", "R.CFG"});
    const Proc check = run_in(dry, VMSEL_CHECK_BINARY, {"R.CFG", "L.ULS"});
    EXPECT_EQ(r.status, c.refusal.empty() ? 0 : 1) << c.name;
    // Where no refusal is expected the empty text is found in whatever was printed, so there the
    // exit status alone decides.
    EXPECT_NE(r.err.find(c.refusal), std::string::npos) << c.name << ": " << r.err;
    // The dry run only warns, even of a listing that VMSEL41b refuses.
    EXPECT_EQ(check.status, 0) << c.name;
    std::string whole;  // the listing's warnings, less those on one of its lines
    std::istringstream lines(check.err);
    // The warnings are joined without a separator, so a second, unexpected one makes the
    // comparison below fail.
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("L.ULS", 0) == 0 && line.find("no size and no message number") == std::string::npos) whole += line;
    EXPECT_EQ(whole, c.warning) << c.name;
  }
}

TEST_F(CheckEndToEnd, ByteOrderMarkBeforeTheFirstRule) {
  const fs::path dir = sub("bom");
  // A key counts only in column 1, so the rule is seen only if the three bytes of the mark are
  // skipped; the reason below quotes it without them.
  write_file(dir / "R.CFG", "\xEF\xBB\xBFT>WX\r\n");
  write_file(dir / "W.ULS", "    4105       900 WX     ALL    XX6PQR 961203 Weather\r\n");
  const Proc r = run_in(dir, VMSEL_CHECK_BINARY, {"R.CFG", "W.ULS"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("TO entries (1 of 100): 'WX    '\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nno warnings\nW.ULS:1: excluded: TO 'WX    ', by R.CFG:1 'T>WX'\n"), std::string::npos)
      << r.out;
}

// The dry run says Get as the panel does, once the kilobytes take six
// digits too: 1,100 messages of 99,999 bytes are 104 Mb.
TEST_F(CheckEndToEnd, GetInMegabytesAsThePanel) {
  const fs::path dir = sub("mb");
  std::string listing;
  for (int n = 0; n < 1100; ++n)
    listing += "    " + std::to_string(10000 + n) + " B  99999 ALL    WW     XX0ABC 961012 Big file\r\n";
  write_file(dir / "L.ULS", listing);
  write_file(dir / "R.CFG", "");
  // 109,998,900 bytes are 107,420 Kb, which is six digits, so the figure is given in megabytes,
  // rounded down from 104.9.
  EXPECT_EQ(panel_of(listing, "").get, "104 Mb");
  const Proc r = run_in(dir, VMSEL_CHECK_BINARY, {"R.CFG", "L.ULS"});
  EXPECT_EQ(r.status, 0) << r.err;
  // All that is counted is selected, so the bar is full.
  EXPECT_NE(r.out.find("\nGet: 104 Mb (109998900 bytes selected, of 109998900 counted); bar: 50 of 50 cells\n"),
            std::string::npos)
      << r.out.substr(r.out.size() - 200);
}

}  // namespace
}  // namespace vmsel::testing
