#include "check/usage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "check/check_main.h"
#include "support/check_run.h"
#include "support/listing_line.h"
#include "support/temp_dir.h"

namespace vmsel::check {
namespace {

using testing::LineFields;
using testing::make_line;
using testing::write_file;

// The output from its first line that begins with from on.
std::string from_line(const std::string& out, const std::string& from) {
  // The start of the output is tried by itself, since no line feed comes before the first line.
  // Elsewhere the match begins at the line feed, which is then skipped.
  const std::size_t at = out.rfind(from, 0) == 0 ? 0 : out.find("\n" + from);
  // When nothing matches, the text returned says so, and the caller's comparison fails with a
  // readable message.
  return at == std::string::npos ? "(no line begins with " + from + ")" : out.substr(at == 0 ? 0 : at + 1);
}

// The usage rows less their bars (see UsageBars): what they say in words.
std::string without_bars(const std::string& out) {
  static const std::regex kBar("  +(\xE2\x96[\x88-\x8F])+\n");
  return std::regex_replace(out, kBar, "\n");
}

// The size is put in as given, so callers pad it to the five columns of the field, as in "  600".
// The line ends in CR LF.
std::string line(const std::string& size, const std::string& to, const std::string& from = "PA3XYZ",
                 const std::string& rem = "Nice weather") {
  LineFields f;
  f.size = size;
  f.to = to;
  f.from = from;
  f.rem = rem;
  return testing::dos(make_line(f));
}

class Usage : public ::testing::Test {
 protected:
  // Each test has a fixture, and so a directory, of its own; files of the same name in two tests
  // do not meet.
  testing::TempDir dir;
};

// Each listing is a run of its own: its own budget of 1 Kb, its own
// totals, then the totals over all of them.
TEST_F(Usage, SeveralListingsEachWithItsOwnBudget) {
  write_file("r.cfg", "T>KEPS\r\n>MAXGET 1\r\n");
  // The second 600 would make 1200 bytes, past the 1024 of 1 Kb, and is excluded by the limit; the
  // third is excluded by its address. The 600 got is shown as 0 Kb, being cut to whole Kb.
  write_file("a.uls", line("  600", "ALL") + line("  600", "ALL") + line("  600", "KEPS"));
  // 900 bytes fit only if the budget starts again: after the 600 of a.uls they would make 1500.
  // That sum does appear in the totals over both listings, as 1 Kb.
  write_file("b.uls", line("  900", "ALL") + "head\r\n");
  const Result two = check({"r.cfg", "a.uls", "b.uls"});
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.err, "");
  EXPECT_EQ(from_line(two.out, "a.uls:1:"),
            "a.uls:1: selected: 600 bytes\n"
            "a.uls:2: excluded: would take Get past 1 Kb (0 Kb got so far), by r.cfg:2 '>MAXGET 1'\n"
            "a.uls:3: excluded: TO 'KEPS  ', by r.cfg:1 'T>KEPS'\n"
            "a.uls: Get: 0 Kb (600 bytes selected, of 600 counted); bar: 50 of 50 cells\n"
            "a.uls: 3 lines: 1 selected, 0 R-lines, 2 excluded, 0 short lines\n"
            "b.uls:1: selected: 900 bytes\n"
            "b.uls:2: short line: 5 bytes with its line feed, fewer than 15\n"
            "b.uls: Get: 0 Kb (900 bytes selected, of 900 counted); bar: 50 of 50 cells\n"
            "b.uls: 2 lines: 1 selected, 0 R-lines, 0 excluded, 1 short line\n"
            "all 2 listings: Get: 1 Kb (1500 bytes selected, of 1500 counted); bar: 50 of 50 cells\n"
            "all 2 listings: 5 lines: 2 selected, 0 R-lines, 2 excluded, 1 short line\n");

  // A listing named twice is run twice and counted twice: 900 + 600 + 900 = 2400 bytes, cut to 2
  // Kb, and 2 + 3 + 2 = 7 lines.
  const Result three = check({"--tsv", "r.cfg", "b.uls", "a.uls", "b.uls"});
  EXPECT_EQ(three.status, 0) << three.err;
  EXPECT_EQ(three.out,
            "b.uls\t1\tselected\t900\t0\t-\t1234\n"
            "b.uls\t2\tshort\t0\t0\t-\t\n"
            "a.uls\t1\tselected\t600\t0\t-\t1234\n"
            "a.uls\t2\texcluded\t600\t2\tmaxget\t1234\n"
            "a.uls\t3\texcluded\t600\t1\tto\t1234\n"
            "b.uls\t1\tselected\t900\t0\t-\t1234\n"
            "b.uls\t2\tshort\t0\t0\t-\t\n");
  const Result text = check({"r.cfg", "b.uls", "a.uls", "b.uls"});
  EXPECT_EQ(from_line(text.out, "all 3 listings:"),
            "all 3 listings: Get: 2 Kb (2400 bytes selected, of 2400 counted); bar: 50 of 50 cells\n"
            "all 3 listings: 7 lines: 3 selected, 0 R-lines, 2 excluded, 2 short lines\n");

  // One listing: its totals as ever, without its name or a total over all.
  const Result one = check({"r.cfg", "a.uls"});
  EXPECT_NE(one.out.find("\nGet: 0 Kb (600 bytes selected, of 600 counted); bar: 50 of 50 cells\n3 lines: "),
            std::string::npos)
      << one.out;
  EXPECT_EQ(one.out.find("all "), std::string::npos);
}

// Every row begins with the listing's name, however long, and its line
// number, counted on through the carries.
TEST_F(Usage, TsvRowsNameTheirListing) {
  write_file("r.cfg", "T>KEPS\r\n");
  std::string listing;
  // 1001 lines take the number through the carries at 10, 100 and 1000. Every seventh line is
  // excluded, so both kinds of row occur at each length of number.
  for (int i = 1; i <= 1001; ++i) listing += line("  100", i % 7 == 0 ? "KEPS" : "ALL");
  const std::string long_name = "a-listing-whose-name-is-longer-than-a-short-field.uls";
  for (const std::string& name : {std::string("a.uls"), long_name}) {
    write_file(name, listing);
    const Result r = check({"--tsv", "r.cfg", name.c_str()});
    std::string want;
    for (int i = 1; i <= 1001; ++i)
      want += name + "\t" + std::to_string(i) + (i % 7 == 0 ? "\texcluded\t100\t1\tto\t1234\n" : "\tselected\t100\t0\t-\t1234\n");
    EXPECT_EQ(r.out, want) << name;
  }
}

// Which rule decided a line is the one the dry run names: a rule that an
// earlier one forestalled is not counted, a keep entry counts what it
// kept, a limit what it excluded; a limit overridden decides nothing.
TEST_F(Usage, WhatEachRuleDecided) {
  write_file("r.cfg",
             "My rules\r\n"
             "T>ALL\r\n"
             "T>NOBODY\r\n"
             "t>all\r\n"
             "R>sale\r\n"
             "+F>XX0SAT\r\n"
             ">MAXSIZE 5000\r\n"
             ">MAXGET 2\r\n"
             ">MAXSIZE 4000\r\n"
             ">PERSONAL 0\r\n"
             ">POSTST 5 11 14 20 27 34 41 48\r\n");
  write_file("a.uls", line("  100", "ALL") +                         // T>ALL
                          line("  100", "ALL", "PA3XYZ", "sale") +   // T>ALL, tried before the remark
                          line("  300", "SYSOP", "PA3XYZ", "a sale") +  // R>sale
                          line("  200", "ALL", "XX0SAT") +           // kept, counted in Get
                          line(" 4500", "SYSOP") +                   // over the size limit
                          line(" 1500", "SYSOP") +                   // selected: 1700 bytes got
                          line(" 1000", "SYSOP"));                   // past the 2 Kb
  write_file("b.uls", line("  100", "ALL") + line("  400", "SYSOP"));

  const Result r = check({"--usage", "r.cfg", "a.uls", "b.uls"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(from_line(without_bars(r.out), "r.cfg:2 "),
            "r.cfg:2 'T>ALL': decided 3 lines (300 bytes) in 2 of 2 listings\n"
            "r.cfg:3 'T>NOBODY': decided nothing in 2 listings\n"
            "r.cfg:4 't>all': decided nothing in 2 listings\n"
            "r.cfg:5 'R>sale': decided 1 line (300 bytes) in 1 of 2 listings\n"
            "r.cfg:6 '+F>XX0SAT': decided 1 line (200 bytes) in 1 of 2 listings\n"
            "r.cfg:7 '>MAXSIZE 5000': decided nothing in 2 listings\n"
            "r.cfg:8 '>MAXGET 2': decided 1 line (1000 bytes) in 1 of 2 listings\n"
            "r.cfg:9 '>MAXSIZE 4000': decided 1 line (4500 bytes) in 1 of 2 listings\n");

  const Result tsv = check({"--tsv", "--usage", "r.cfg", "a.uls", "b.uls"});
  EXPECT_EQ(tsv.status, 0) << tsv.err;
  EXPECT_EQ(from_line(tsv.out, "rules\t"),
            "rules\tline\tkey\tvalue\tlines\tbytes\tlistings\n"
            "r.cfg\t2\tT>\tALL\t3\t300\t2\n"
            "r.cfg\t3\tT>\tNOBODY\t0\t0\t0\n"
            "r.cfg\t4\tT>\tall\t0\t0\t0\n"
            "r.cfg\t5\tR>\tsale\t1\t300\t1\n"
            "r.cfg\t6\t+F>\tXX0SAT\t1\t200\t1\n"
            "r.cfg\t7\t>MAXSIZE\t 5000\t0\t0\t0\n"
            "r.cfg\t8\t>MAXGET\t 2\t1\t1000\t1\n"
            "r.cfg\t9\t>MAXSIZE\t 4000\t1\t4500\t1\n");
  // The rows come first, as without --usage.
  EXPECT_EQ(tsv.out.rfind(check({"--tsv", "r.cfg", "a.uls", "b.uls"}).out, 0), 0u);

  const Result one = check({"--usage", "r.cfg", "b.uls"});
  EXPECT_EQ(from_line(without_bars(one.out), "r.cfg:2 "),
            "r.cfg:2 'T>ALL': decided 1 line (100 bytes) in 1 listing\n"
            "r.cfg:3 'T>NOBODY': decided nothing in 1 listing\n"
            "r.cfg:4 't>all': decided nothing in 1 listing\n"
            "r.cfg:5 'R>sale': decided nothing in 1 listing\n"
            "r.cfg:6 '+F>XX0SAT': decided nothing in 1 listing\n"
            "r.cfg:7 '>MAXSIZE 5000': decided nothing in 1 listing\n"
            "r.cfg:8 '>MAXGET 2': decided nothing in 1 listing\n"
            "r.cfg:9 '>MAXSIZE 4000': decided nothing in 1 listing\n");
}

// An entry past the hundredth, and a value shown as the warnings show it.
TEST_F(Usage, DroppedEntriesAndOddBytes) {
  std::string rules = "T>\tx\\\r\n";
  for (int i = 0; i <= 100; ++i) rules += "F>N" + std::to_string(i) + "\r\n";
  write_file("r.cfg", rules);
  write_file("a.uls", line("  100", "ALL", "N99") + line("  100", "ALL", "N100"));
  const Result r = check({"--usage", "r.cfg", "a.uls"});
  EXPECT_NE(r.out.find("\nr.cfg:1 'T>\\tx\\\\': decided nothing in 1 listing\n"), std::string::npos) << r.out;
  EXPECT_NE(without_bars(r.out).find("\nr.cfg:101 'F>N99': decided 1 line (100 bytes) in 1 listing\n"
                       "r.cfg:102 'F>N100': decided nothing in 1 listing\n"),
            std::string::npos)
      << "N100 is the 101st entry: dropped\n"
      << r.out;
  const Result tsv = check({"--tsv", "--usage", "r.cfg", "a.uls"});
  EXPECT_NE(tsv.out.find("\nr.cfg\t1\tT>\t\\tx\\\\\t0\t0\t0\n"), std::string::npos) << tsv.out;
}

// Counts what is read from each file by name, as the file layer sees it.
class CountingFiles : public FileOps {
 public:
  std::map<std::string, std::uint64_t> bytes_read;

  int open_at(int dir, const char* name, int flags, mode_t mode) override {
    const int fd = FileOps::open_at(dir, name, flags, mode);
    // A descriptor number can be given out again after a close. Writing the name at every
    // successful open makes later reads count for the file that holds the number now.
    if (fd >= 0) names_[fd] = name;
    return fd;
  }
  ssize_t read(int fd, void* buf, size_t n) override {
    const ssize_t got = FileOps::read(fd, buf, n);
    // End of file returns 0 and an error -1; the latter, made unsigned, would turn the sum into
    // nonsense.
    if (got > 0) bytes_read[names_[fd]] += static_cast<std::uint64_t>(got);
    return got;
  }

 private:
  std::map<int, std::string> names_;
};

// The look for rules in a listing and the rows come from one walk through
// it: each listing's bytes are read once, whatever the options, and only
// --usage reads the rules file a second time, for its lines.
TEST_F(Usage, EachListingIsReadOnce) {
  const std::string rules = "T>ALL\r\nR>sale\r\n";
  std::string big;
  for (int i = 0; i < 3000; ++i) big += line("  100", i % 3 == 0 ? "ALL" : "SYSOP");
  // Two rules lines against one message, so the warning about a listing that holds rules is due as
  // well. It is expected with every set of options, which shows that it costs no second reading.
  const std::string holds_rules = line("  100", "ALL") + "T>KEPS\r\nA>EU\r\n";
  write_file("r.cfg", rules);
  write_file("a.uls", big);
  write_file("b.uls", holds_rules);
  for (const std::vector<const char*>& options :
       {std::vector<const char*>{}, {"--tsv"}, {"--usage"}, {"--tsv", "--usage"}}) {
    std::vector<const char*> args = options;
    for (const char* f : {"r.cfg", "a.uls", "b.uls"}) args.push_back(f);
    // A new counter for each run, so the byte counts start from nothing.
    CountingFiles files;
    const Result r = check(args, files);
    const std::string what = args.size() == 3 ? "no option" : std::string(args[0]) + " " + args[1];
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(files.bytes_read["a.uls"], big.size()) << what;
    EXPECT_EQ(files.bytes_read["b.uls"], holds_rules.size()) << what;
    const bool usage = std::find_if(options.begin(), options.end(), [](const char* o) {
                         return std::string(o) == "--usage";
                       }) != options.end();
    // The factor 2 is the second reading that --usage makes to get at the text of the lines.
    EXPECT_EQ(files.bytes_read["r.cfg"], rules.size() * (usage ? 2 : 1)) << what;
    EXPECT_TRUE(r.err.ends_with("b.uls:2: warning: the listing holds rules, not messages: 'T>KEPS' is a rules line "
                                "(and 1 more rules line); are the two arguments swapped? (the rules file comes "
                                "first)\n"))
        << what << ": " << r.err;
  }
}

// Rewrites the rules file in place when it is read again for --usage.
class RewritingFiles : public FileOps {
 public:
  std::string rewrite_with;
  // The seek is taken as the start of the second reading. The file is written before the real
  // seek, so what is read afterwards is the new text. The descriptor is not looked at: a seek on
  // some other file would set off the rewriting too.
  off_t lseek(int fd, off_t offset, int whence) override {
    write_file("r.cfg", rewrite_with);
    return FileOps::lseek(fd, offset, whence);
  }
};

// No row comes from the changed text: the rows of each part of the file
// wait until it is found to read as it did.
TEST_F(Usage, RulesFileChangedBeforeItsSecondReading) {
  write_file("a.uls", line("  100", "ALL"));
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "F>N" + std::to_string(i) + "\r\n";
  std::string late = many;
  late.replace(late.find("F>N2500"), 7, "F>CHANGE");
  struct Case {
    std::string before, after;
  } cases[] = {
      {"T>ALL\r\n", "T>ALL\r\nT>EU\r\n"},
      {"T>ALL\r\n", "T>EU\r\n"},
      {"T>ALL\r\n", "T>ALX\r\n"},  // the same length
      {"T>ALL\r\n", "\r\nT>ALL\r\n"},
      {"T>ALL\r\n", ">MAXGET 1\r\n"},
      {"T>ALL\r\n", "T>ALL\r\nR>s" + std::string(1, '\0') + "le\r\n"},
      {many, late},
      {many, many + "F>CHANGE\r\n"},
      {many, many.substr(0, many.size() - 9)},
  };
  for (const Case& c : cases) {
    const std::string what = c.after.substr(0, 40) + " (" + std::to_string(c.after.size()) + " bytes)";
    for (const bool tsv : {true, false}) {
      write_file("r.cfg", c.before);
      RewritingFiles files;
      files.rewrite_with = c.after;
      std::vector<const char*> args = {"--usage", "r.cfg", "a.uls"};
      if (tsv) args.insert(args.begin(), "--tsv");
      const Result r = check(args, files);
      EXPECT_EQ(r.status, 2) << what;
      EXPECT_TRUE(r.err.ends_with(
          "vmsel-check: r.cfg: changed while vmsel-check read it: the rules' use is not written in full\n"))
          << what;
      // Nothing of the new text; of a short file, nothing at all.
      EXPECT_EQ(r.out.find("CHANGE"), std::string::npos) << what;
      EXPECT_EQ(r.out.find("\nr.cfg:2999 "), std::string::npos) << what;
      EXPECT_EQ(r.out.find("\nr.cfg\t2999\t"), std::string::npos) << what;
      if (c.before.size() < 100) {
        EXPECT_EQ(r.out.find("\nr.cfg:1 "), std::string::npos) << what;
        EXPECT_EQ(r.out.find("rules\tline"), std::string::npos) << what;
      }
    }
  }
}

// An empty part between two separators is kept, but not one after the last separator: "a\t\tb"
// gives three parts, "a\t" one. Output that ends in a line feed therefore yields no empty row.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(sep, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

// On random rules and listings, the usage table adds up the rows: each
// rules line's lines and bytes are those of the rows that name it, and it
// decided in as many listings as hold such a row.
TEST_F(Usage, AgreesWithTheRows) {
  std::mt19937 rng(20270101);
  auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
  const std::vector<std::string> calls = {"ALL", "SYSOP", "XX1AAA", "EU", "NL", "all", "XX1AAAB", "WX"};
  const std::vector<std::string> words = {"sale", "SALE", "x", "net", "weather", "ee", "offer"};
  const char* const keys[] = {"T>", "A>", "F>", "R>", "+T>", "+A>", "+F>", "+R>"};
  const char* const names[] = {"a.uls", "b.uls", "c.uls"};
  int decided = 0;
  for (int set = 0; set < 40; ++set) {
    SCOPED_TRACE("set " + std::to_string(set));
    std::string rules;
    for (int e = static_cast<int>(rng() % 12); e > 0; --e) {
      const int k = static_cast<int>(rng() % 8);
      rules += std::string(keys[k]) + (k % 4 == 3 ? pick(words) : pick(calls)) + "\r\n";
      if (rng() % 6 == 0) rules += ">MAXSIZE " + std::to_string(rng() % 3000) + "\r\n";
      if (rng() % 6 == 0) rules += ">MAXGET " + std::to_string(rng() % 20) + "\r\n";
      if (rng() % 8 == 0) rules += rng() % 2 != 0 ? ">PERSONAL 1\r\n" : ">PERSONAL 0\r\n";
    }
    write_file("r.cfg", rules);
    const std::size_t listings = 1 + rng() % 3;
    std::vector<const char*> args = {"--tsv", "--usage", "r.cfg"};
    for (std::size_t l = 0; l < listings; ++l) {
      std::string listing;
      for (int i = static_cast<int>(rng() % 60); i > 0; --i) {
        LineFields f;
        f.mark = " * R"[rng() % 4];
        f.flag = " P"[rng() % 2];
        f.size = std::to_string(10000 + rng() % 90000).substr(rng() % 3);
        f.size.insert(0, 5 - f.size.size(), ' ');
        f.to = pick(calls).substr(0, 6);
        f.ad = pick(calls).substr(0, 6);
        f.from = pick(calls).substr(0, 6);
        f.rem = pick(words) + " " + pick(words);
        listing += testing::dos(make_line(f));
      }
      write_file(names[l], listing);
      args.push_back(names[l]);
    }
    const Result r = check(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t header = r.out.find("rules\tline\tkey\tvalue\tlines\tbytes\tlistings\n");
    ASSERT_NE(header, std::string::npos);

    struct Sum {
      std::uint64_t lines = 0, bytes = 0;
      std::set<std::string> listings;
    };
    std::map<std::pair<int, std::string>, Sum> from_rows;  // by rules line and kind
    for (const std::string& row : split(r.out.substr(0, header), '\n')) {
      std::vector<std::string> f = split(row, '\t');
      ASSERT_GE(f.size(), 6u) << row;
      const std::string& kind = f[5];
      if (kind == "-" || kind == "personal" || kind == "marked") continue;
      Sum& s = from_rows[{std::stoi(f[4]), kind}];
      ++s.lines;
      s.bytes += std::stoull(f[3]);
      s.listings.insert(f[0]);
    }
    // The rules that nearly matched follow under a header of their own.
    const std::size_t near = r.out.find("rules\tline\tkey\tvalue\tnear\t");
    for (const std::string& row : split(r.out.substr(header, near - header), '\n')) {
      if (row.rfind("rules\t", 0) == 0) continue;
      const std::vector<std::string> f = split(row, '\t');
      ASSERT_EQ(f.size(), 7u) << row;
      const KeyRow* key = rule_key_of(f[2]);
      ASSERT_NE(key, nullptr) << row;
      const auto found = from_rows.find({std::stoi(f[1]), std::string(key->kind)});
      const Sum s = found == from_rows.end() ? Sum{} : found->second;
      if (found != from_rows.end()) from_rows.erase(found);
      EXPECT_EQ(f[4], std::to_string(s.lines)) << row;
      EXPECT_EQ(f[5], std::to_string(s.bytes)) << row;
      EXPECT_EQ(f[6], std::to_string(s.listings.size())) << row;
      decided += s.lines > 0 ? 1 : 0;
    }
    EXPECT_TRUE(from_rows.empty()) << "a row names rules line " << from_rows.begin()->first.first
                                   << ", which has no usage row";
  }
  EXPECT_GT(decided, 40) << "the random rules should decide lines often";
}

}  // namespace
}  // namespace vmsel::check
