#include "listing/decide/classify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "support/listing_line.h"

namespace vmsel {
namespace {

Category category(const Classifier& c, std::string_view line) { return c.verdict(line).category; }

using testing::LineFields;
using testing::make_line;
using testing::rules_from;
using testing::with;

TEST(Classifier, OrderOfTests) {
  Rules r = rules_from({"T>SMITH", "A>NL", "F>PA0ABC", "R>sale"});
  Classifier c(r);
  struct Case {
    const char* name;
    std::string line;
    int expect;
  } cases[] = {
      {"no rule applies", make_line({}), kSelected},
      {"marked line selected whatever follows", make_line(with([](LineFields& f) {
         f.mark = '*';
         f.to = "SMITH";
         f.flag = 'P';
       })),
       kSelected},
      {"star alone", "*\n", kSelected},
      {"star and 13 characters", "*" + std::string(12, 'x') + "\n", kSelected},
      {"R and 13 characters is short", "R" + std::string(12, 'x') + "\n", kShortLine},
      {"14 characters with line feed is short", std::string(13, 'x') + "\n", kShortLine},
      {"15 characters with line feed is not short", std::string(14, 'x') + "\n", kSelected},
      {"15 characters without line feed", std::string(15, 'x'), kSelected},
      {"empty line is short", "\n", kShortLine},
      {"R-line", make_line(with([](LineFields& f) { f.mark = 'R'; })), kRLine},
      {"R-line even when a rule would exclude", make_line(with([](LineFields& f) {
         f.mark = 'R';
         f.to = "SMITH";
       })),
       kRLine},
      {"lower-case r is not an R-line", make_line(with([](LineFields& f) { f.mark = 'r'; })), kSelected},
      {"personal flag excludes", make_line(with([](LineFields& f) { f.flag = 'P'; })), kExcluded},
      {"lower-case p does not", make_line(with([](LineFields& f) { f.flag = 'p'; })), kSelected},
      {"TO entry, field in lower case", make_line(with([](LineFields& f) { f.to = "smith"; })), kExcluded},
      {"TO entry does not match a longer name", make_line(with([](LineFields& f) { f.to = "SMITHS"; })), kSelected},
      {"AD entry", make_line(with([](LineFields& f) { f.ad = "nl"; })), kExcluded},
      {"FROM entry", make_line(with([](LineFields& f) { f.from = "Pa0Abc"; })), kExcluded},
      {"FROM entry in the TO column does not count", make_line(with([](LineFields& f) { f.to = "PA0ABC"; })),
       kSelected},
      {"remark word as a substring", make_line(with([](LineFields& f) { f.rem = "Wholesale offer"; })), kExcluded},
      {"remark word in lower case letters", make_line(with([](LineFields& f) { f.rem = "SALES"; })), kExcluded},
      {"remark word only in another field", make_line(with([](LineFields& f) { f.from = "SALE"; })), kSelected},
  };
  for (const Case& k : cases) EXPECT_EQ(c.verdict(k.line).category, k.expect) << k.name;
}

TEST(Classifier, KeepWinsOverEveryExclusion) {
  Rules r = rules_from({"T>ALL", "A>EU", "F>XX0SAT", "R>weather", "+F>xx0sat", "+T>SYSOP", "+A>NL", "+R>amsat"});
  Classifier c(r);
  struct Case {
    const char* name;
    std::string line;
    Verdict want;
  } cases[] = {
      {"excluded by TO", make_line({}), {kExcluded, Reason::kRules, RuleKey::kTo, 0}},
      {"FROM kept, case-free, over its own exclusion", make_line(with([](LineFields& f) { f.from = "XX0Sat"; })),
       {kSelected, Reason::kKept, RuleKey::kKeepFrom, 0}},
      {"TO kept over personal, AD and remark", make_line(with([](LineFields& f) {
         f.to = "SYSOP";
         f.flag = 'P';
       })),
       {kSelected, Reason::kKept, RuleKey::kKeepTo, 0}},
      {"AD kept", make_line(with([](LineFields& f) { f.ad = "nl"; })), {kSelected, Reason::kKept, RuleKey::kKeepAd, 0}},
      {"keep word as a substring", make_line(with([](LineFields& f) { f.rem = "AMSAT-NL weather news"; })),
       {kSelected, Reason::kKept, RuleKey::kKeepRemark, 0}},
      {"keep entry only in its own field", make_line(with([](LineFields& f) { f.to = "XX0SAT"; })),
       {kExcluded, Reason::kRules, RuleKey::kAd, 0}},
      {"keep word only in another field", make_line(with([](LineFields& f) {
         f.ad = "WW";
         f.from = "AMSAT";
       })),
       {kExcluded, Reason::kRules, RuleKey::kTo, 0}},
      {"marked before kept", make_line(with([](LineFields& f) {
         f.mark = '*';
         f.to = "SYSOP";
       })),
       {kSelected, Reason::kMarked}},
      {"an R-line stays one", make_line(with([](LineFields& f) {
         f.mark = 'R';
         f.to = "SYSOP";
       })),
       {kRLine, Reason::kRLine}},
      {"a short line stays one", "  SYSOP amsat\n", {kShortLine, Reason::kShort}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(c.explain(k.line), k.want) << k.name;
    EXPECT_EQ(c.verdict(k.line).category, k.want.category) << k.name;
  }
}

TEST(Classifier, FirstKeepWordInTheFilesOrderAndTheEmptyOne) {
  Rules r = rules_from({"R>news", "+R>sat", "+R>amsat", "+R>", "+R>ams"});
  Classifier c(r);
  EXPECT_EQ(c.explain(make_line(with([](LineFields& f) { f.rem = "AMSAT news"; }))),
            (Verdict{kSelected, Reason::kKept, RuleKey::kKeepRemark, 0}));
  EXPECT_EQ(c.explain(make_line(with([](LineFields& f) { f.rem = "AMS news"; }))),
            (Verdict{kSelected, Reason::kKept, RuleKey::kKeepRemark, 2}));
}

TEST(Classifier, PersonalSwitchesTheFlagTestOff) {
  for (const char* value : {"1", "-1", "200"}) {
    Rules r = rules_from({(std::string(">PERSONAL ") + value).c_str()});
    Classifier c(r);
    EXPECT_EQ(category(c, make_line(with([](LineFields& f) { f.flag = 'P'; }))), kSelected) << value;
  }
}

TEST(Classifier, EmptyListsSelectEveryLongLine) {
  Rules r = rules_from({">PERSONAL 1"});
  Classifier c(r);
  EXPECT_EQ(category(c, make_line(with([](LineFields& f) { f.flag = 'P'; }))), kSelected);
  EXPECT_EQ(c.verdict(std::string(20, '~') + "\n").category, kSelected);
}

TEST(Classifier, SixBlankEntryMatchesABlankField) {
  Rules r = rules_from({"T>"});
  Classifier c(r);
  EXPECT_EQ(category(c, make_line(with([](LineFields& f) { f.to = ""; }))), kExcluded);
  EXPECT_EQ(c.verdict(make_line({})).category, kSelected);
}

TEST(Classifier, EmptyRemarkWordExcludesAllThatReachIt) {
  Rules r = rules_from({"R>"});
  Classifier c(r);
  EXPECT_EQ(c.verdict(make_line({})).category, kExcluded);
  EXPECT_EQ(c.verdict(std::string(20, 'x') + "\n").category, kExcluded);  // remark column past the end
  EXPECT_EQ(category(c, make_line(with([](LineFields& f) { f.mark = 'R'; }))), kRLine);
}

TEST(Classifier, FieldsPastTheLineEndAreEmpty) {
  Rules r = rules_from({"T>", "R>x"});
  Classifier c(r);
  // The TO field (20-25) lies past the end, so even six blanks do not match,
  // and the remark is empty, so a word cannot occur in it.
  EXPECT_EQ(c.verdict(std::string(16, 'a') + "\n").category, kSelected);
  // A TO field cut short by the line end does not match either.
  EXPECT_EQ(c.verdict(std::string(19, 'a') + "   \n").category, kSelected);
}

TEST(Classifier, WildColumns) {
  Rules r = rules_from({">POSTST 0 -5 -1 0 300 32767 0 -2", "T>", "A>", "F>", "R>zz"});
  Classifier c(r);
  EXPECT_EQ(c.verdict(make_line({})).category, kSelected);
  Rules p = rules_from({">POSTST 5 0"});
  Classifier cp(p);
  EXPECT_EQ(category(cp, "P" + make_line({}).substr(1)), kSelected);  // flag column 0 is empty
}

TEST(Classifier, RemarkSearchedWholeHoweverLong) {
  Rules r = rules_from({"R>needle"});
  Classifier c(r);
  LineFields f;
  f.rem = std::string(5000, '.') + "NEEDLE";
  EXPECT_EQ(c.verdict(make_line(f)).category, kExcluded);
}

TEST(Classifier, RemarkIncludesTheLineFeed) {
  // A word ending in a line feed matches a remark at the line's end.
  Rules words;
  std::memcpy(words.bufREM[0], "FER\n", 5);
  words.aantREM = 1;
  Classifier c(words);
  EXPECT_EQ(category(c, make_line(with([](LineFields& f) { f.rem = "Offer"; }))), kExcluded);
  EXPECT_EQ(category(c, make_line(with([](LineFields& f) { f.rem = "Offers"; }))), kSelected);
}

// The rest of a line served in pieces of the given sizes.
class PiecesOf : public LineRest {
 public:
  PiecesOf(std::string_view text, std::size_t size) : text_(text), size_(size) {}
  bool next(std::string_view& piece) override {
    if (text_.empty()) return false;
    piece = text_.substr(0, size_);
    text_.remove_prefix(piece.size());
    return true;
  }

 private:
  std::string_view text_;
  std::size_t size_;
};

// The run decides with classify, the dry run explains with explain and
// explain_long: on random rules and lines, drawn from few values so that
// rules match often, all three agree.
TEST(Classifier, ExplainAgreesWithTheVerdict) {
  std::mt19937 rng(20261223);
  auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
  auto mixed_case = [&](std::string v) {
    for (char& ch : v)
      if (rng() % 2 != 0 && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return v;
  };
  const std::vector<std::string> calls = {"ALL", "SYSOP", "XX1AAA", "EU", "NL", "", " ", "all", "XX1AAAB"};
  const std::vector<std::string> words = {"sale", "SALE", "x", "", "net", "a b", "e\n", "weather", "ee"};
  const std::vector<std::string> columns = {">POSTST 5 11 14 20 27 34 41 48", ">POSTST 1 2 3 4 5 6 7 8",
                                            ">POSTST 5 11 14 20 27 34 41 60", ">POSTST 5 0 14 -3 27 34 41 48"};
  for (int set = 0; set < 200; ++set) {
    Rules rules;
    const int entries = static_cast<int>(rng() % 8);
    for (int e = 0; e < entries; ++e) {
      const char* key[] = {"T>", "A>", "F>", "R>", "+T>", "+A>", "+F>", "+R>"};
      const int k = static_cast<int>(rng() % 8);
      apply_rules_line(key[k] + mixed_case(k % 4 == 3 ? pick(words) : pick(calls)) + "\n", rules);
    }
    if (rng() % 3 == 0) apply_rules_line(rng() % 2 != 0 ? ">PERSONAL 1\n" : ">PERSONAL 0\n", rules);
    if (rng() % 4 == 0) apply_rules_line(pick(columns) + "\n", rules);
    Classifier c(rules);
    for (int i = 0; i < 100; ++i) {
      LineFields f;
      f.mark = " *Rr"[rng() % 4];
      f.flag = " Pp"[rng() % 3];
      f.to = pick(calls).substr(0, 6);
      f.ad = pick(calls).substr(0, 6);
      f.from = pick(calls).substr(0, 6);
      f.rem = mixed_case(pick(words) + " " + pick(words));
      std::string line = make_line(f);
      line.resize(rng() % 3 == 0 ? rng() % line.size() : line.size());
      if (rng() % 2 != 0) line += '\n';
      const Category want = c.verdict(line).category;
      EXPECT_EQ(c.explain(line).category, want) << "rules set " << set << ", line '" << line << "'";
      // As a long line: every field in the head, the remark going on.
      std::string head = make_line(f) + std::string(20, '.');
      std::string tail = mixed_case(pick(words) + std::string(rng() % 100, '.') + pick(words)) + "\n";
      const std::size_t piece = 1 + rng() % 7;
      PiecesOf rest(tail, piece);
      EXPECT_EQ(c.explain_long(head, rest).category, c.verdict(head + tail).category)
          << "rules set " << set << ", head '" << head << "', tail '" << tail << "'";
      PiecesOf again(tail, piece);
      EXPECT_EQ(c.explain_long(head, again), c.explain(head + tail))
          << "rules set " << set << ", head '" << head << "', tail '" << tail << "'";
    }
  }
}

// Remark words held as the rules file gives them, line feeds included.
Rules with_words(const std::vector<std::string>& words) {
  Rules r;
  for (const std::string& w : words) {
    std::memcpy(r.bufREM[r.aantREM], w.data(), w.size());
    ++r.aantREM;
  }
  return r;
}

// The first word, in the rules file's order, that occurs in the remark
// ignoring the case of letters, or -1: the search at its plainest.
int first_word_plainly(const std::vector<std::string>& words, const std::string& remark) {
  const std::string text = upcase_ascii(remark);
  for (std::size_t x = 0; x < words.size(); ++x) {
    const std::string w = upcase_ascii(words[x]);
    if (std::search(text.begin(), text.end(), w.begin(), w.end()) != text.end()) return static_cast<int>(x);
  }
  return -1;
}

// Words and remarks over a few bytes, so that words overlap, repeat and
// stand inside one another, and many are prefixes or suffixes of others.
TEST(Classifier, RemarkSearchAgreesWithAPlainOne) {
  std::mt19937 rng(1958);
  const std::string bytes = "aAbB \n.";
  auto draw = [&](std::size_t most) {
    std::string s(rng() % (most + 1), ' ');
    for (char& ch : s) ch = bytes[rng() % (rng() % 2 != 0 ? 2 : bytes.size())];
    return s;
  };
  for (int set = 0; set < 400; ++set) {
    std::vector<std::string> words;
    const int count = 1 + static_cast<int>(rng() % (set % 10 == 0 ? Rules::kSlots : 8));
    for (int i = 0; i < count; ++i) {
      std::string w;
      if (!words.empty() && rng() % 3 == 0) {
        const std::string& other = words[rng() % words.size()];
        const std::size_t n = rng() % (other.size() + 1);
        w = rng() % 2 != 0 ? other.substr(0, n) : other.substr(other.size() - n);
      } else {
        w = draw(rng() % 4 == 0 ? Rules::kRemarkWidth : 5);
        if (w.empty() && rng() % 4 != 0) w = "b";  // the empty word only now and then
      }
      words.push_back(w);
    }
    const Rules rules = with_words(words);
    Classifier c(rules);
    for (int i = 0; i < 50; ++i) {
      LineFields f;
      f.rem = draw(60);
      const std::string line = make_line(f);
      const int want = first_word_plainly(words, f.rem + "\n");
      const Verdict verdict = want >= 0 ? Verdict{kExcluded, Reason::kRules, RuleKey::kRemark, want} : Verdict{};
      EXPECT_EQ(c.verdict(line).category, verdict.category) << "set " << set << ", line '" << line << "'";
      EXPECT_EQ(c.explain(line), verdict) << "set " << set << ", line '" << line << "'";
      const std::size_t cut = 47 + rng() % (f.rem.size() + 2);
      PiecesOf rest(std::string_view(line).substr(cut), 1 + rng() % 7);
      EXPECT_EQ(c.explain_long(std::string_view(line).substr(0, cut), rest), verdict)
          << "set " << set << ", line '" << line << "' cut at " << cut;
    }
  }
}

// Words and remarks over bytes that differ only in their 0x20 bit (a
// letter's cases, and pairs that are not cases: '@' and '`', '[' and '{',
// 0xC1 and 0xE1), with NUL and line feed, of every length around the
// sixteen-byte steps of the search: lists of up to eight words of two
// bytes or more, which begin with few pairs, are searched by their pairs,
// the others byte by byte; as exclusion and as keep words, whole and in
// pieces.
TEST(Classifier, PairsOfWordStartsAgreeWithAPlainSearch) {
  std::mt19937 rng(4141);
  const std::string bytes("aAbB@`[{\xc1\xe1\0\n ", 13);
  auto draw = [&](std::size_t size) {
    std::string s(size, ' ');
    for (char& ch : s) ch = bytes[rng() % (rng() % 2 != 0 ? 4 : bytes.size())];
    return s;
  };
  for (int set = 0; set < 600; ++set) {
    const std::string source = draw(Rules::kRemarkWidth + 40);
    std::vector<std::string> words;
    const int count = 1 + static_cast<int>(rng() % (set % 4 == 0 ? 14 : 8));
    for (int i = 0; i < count; ++i) {
      std::size_t size = 2 + rng() % (Rules::kRemarkWidth - 1);
      if (set % 5 == 0 && i == 0) size = rng() % 2;  // one byte, or the empty word
      std::string w = rng() % 2 != 0 ? source.substr(rng() % 40, size) : draw(size);
      // Stored as the rules file stores them, a NUL ending each.
      if (const std::size_t nul = w.find('\0'); nul != std::string::npos) w.resize(nul);
      words.push_back(w);
    }
    Rules rules = with_words(words);
    Rules keeping;
    for (const std::string& w : words) {
      std::memcpy(keeping.keepREM[keeping.aantKeepREM], w.data(), w.size());
      ++keeping.aantKeepREM;
    }
    const Classifier excluding(rules), kept(keeping);
    for (int i = 0; i < 40; ++i) {
      LineFields f;
      const std::size_t size = rng() % 70;
      f.rem = rng() % 2 != 0 ? draw(size) : source.substr(rng() % 20, size);
      const std::string line = make_line(f);
      const std::string remark = line.substr(47);
      const int want = first_word_plainly(words, remark);
      const std::size_t cut = 47 + rng() % (remark.size() + 1);
      const std::size_t piece = 1 + rng() % 40;
      for (const Classifier* c : {&excluding, &kept}) {
        const bool keep = c == &kept;
        const Verdict v = want < 0 ? Verdict{}
                          : keep   ? Verdict{kSelected, Reason::kKept, RuleKey::kKeepRemark, want}
                                   : Verdict{kExcluded, Reason::kRules, RuleKey::kRemark, want};
        const std::string where = "set " + std::to_string(set) + (keep ? ", keep" : "") + ", line " +
                                  ::testing::PrintToString(line);
        EXPECT_EQ(c->verdict(line).category, v.category) << where;
        EXPECT_EQ(c->explain(line), v) << where;
        PiecesOf rest(std::string_view(line).substr(cut), piece);
        EXPECT_EQ(c->explain_long(std::string_view(line).substr(0, cut), rest), v) << where << " cut at " << cut;
      }
    }
  }
}

// Many words that agree in all but their last bytes, and a remark that
// agrees with all of them almost to the end everywhere: the worst case of
// a search that tries each word at each byte (how long it takes is the
// benchmark's to say).
TEST(Classifier, LongRemarkOfNearMatches) {
  std::vector<std::string> words;
  for (char x = 'b'; x <= 'k'; ++x)
    for (char y = 'b'; y <= 'k'; ++y) words.push_back(std::string(18, 'a') + x + y);
  const Rules rules = with_words(words);
  Classifier c(rules);
  LineFields f;
  f.rem = std::string(std::size_t{2} << 20, 'a');
  const std::string miss = make_line(f);
  f.rem += "KD";
  const std::string hit = make_line(f);
  const Verdict found{kExcluded, Reason::kRules, RuleKey::kRemark, 92};
  EXPECT_EQ(c.verdict(miss).category, kSelected);
  EXPECT_EQ(c.explain(hit), found);
  PiecesOf rest(std::string_view(hit).substr(100), 4096);
  EXPECT_EQ(c.explain_long(std::string_view(hit).substr(0, 100), rest), found);
}

}  // namespace
}  // namespace vmsel
