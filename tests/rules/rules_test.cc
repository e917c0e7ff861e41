/*
 * Feeds rules text to the parser and compares the Rules it fills with the expected lists, column
 * numbers and limits. Whole files go through read(), which runs read_rules over in-memory bytes;
 * entries, remarks and keep_words then turn the counted arrays into string vectors that compare
 * and print easily. Single lines go straight to rule_key_of, holds_rules_key and apply_rules_line,
 * which have to agree on what counts as a key. The key table itself is also checked for gaps,
 * clashes and fields that don't suit their row.
 */
#include "rules/rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "support/memory_files.h"

namespace vmsel {
namespace {

// Drops the outcome of read_rules, so it suits only tests whose text is accepted; the test for
// refused text calls read_rules itself. A small chunk makes the bytes arrive in pieces, to catch
// anything that relies on one read holding a whole line or mark.
Rules read(const std::string& data, std::size_t chunk = 1 << 16) {
  testing::StringFiles files(data, chunk);
  DosReader in(files, 0);
  Rules r;
  read_rules(in, r);
  return r;
}

// Each row is six characters and a closing NUL. Only the first n rows are in use, so the count has
// to come from the same list as the table.
std::vector<std::string> entries(const char (*table)[7], int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.emplace_back(table[i]);
  return out;
}

// Unlike the entries, remark words are not padded, so their blanks and their length are exactly
// those of the rule.
std::vector<std::string> remarks(const Rules& r) {
  std::vector<std::string> out;
  for (int i = 0; i < r.aantREM; ++i) out.emplace_back(r.bufREM[i]);
  return out;
}

using Strings = std::vector<std::string>;

TEST(Rules, Defaults) {
  Rules r;
  EXPECT_EQ(r.PERSONAL, 0);
  EXPECT_EQ(r.aantTO + r.aantAD + r.aantFROM + r.aantREM, 0);
  const std::int16_t cols[] = {r.P_MES, r.P_FLAG, r.P_SIZE, r.P_TO, r.P_AD, r.P_FROM, r.P_DATE, r.P_REM};
  // The start columns when no >POSTST line is read; the cases in Numbers expect these values
  // wherever a line leaves a column alone.
  const std::int16_t want[] = {5, 11, 14, 20, 27, 34, 41, 48};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(cols[i], want[i]);
}

// A list left as {} must come out empty, so each case also shows that nothing slipped into another
// list. In "TO>X" the > does not follow the T directly, so it is no key and the line passes as a
// comment.
TEST(Rules, EntryLines) {
  struct Case {
    const char* name;
    std::string file;
    Strings to, ad, from, rem;
  } cases[] = {
      {"five letters padded", "T>SMITH\r\n", {"SMITH "}, {}, {}, {}},
      {"eight letters cut", "T>ABCDEFGH\r\n", {"ABCDEF"}, {}, {}, {}},
      {"empty value is six blanks", "T>\r\n", {"      "}, {}, {}, {}},
      {"empty value on a last line", "T>", {"      "}, {}, {}, {}},
      {"blanks belong to the value", "A> X \r\n", {}, {" X    "}, {}, {}},
      {"lower-case key, value keeps case", "f>jones\r\nt>Ab\r\n", {"Ab    "}, {}, {"jones "}, {}},
      {"key after a blank is skipped", " T>SMITH\r\n", {}, {}, {}, {}},
      {"comments skipped", "; my rules\r\n\r\nTO>X\r\nT>ALL\r\n", {"ALL   "}, {}, {}, {}},
      {"remark as written", "R>sale\r\nR> for sale \r\n", {}, {}, {}, {"sale", " for sale "}},
      {"remark cut at twenty", "R>abcdefghijklmnopqrstuvwxyz\r\n", {}, {}, {}, {"abcdefghijklmnopqrst"}},
      {"empty remark word", "R>\r\n", {}, {}, {}, {""}},
      {"last line keeps whole value", "F>BOB", {}, {}, {"BOB   "}, {}},
      {"entries add up in order", "T>A\nT>B\nA>C\n", {"A     ", "B     "}, {"C     "}, {}, {}},
  };
  for (const Case& c : cases) {
    Rules r = read(c.file);
    EXPECT_EQ(entries(r.bufTO, r.aantTO), c.to) << c.name;
    EXPECT_EQ(entries(r.bufAD, r.aantAD), c.ad) << c.name;
    EXPECT_EQ(entries(r.bufFROM, r.aantFROM), c.from) << c.name;
    EXPECT_EQ(remarks(r), c.rem) << c.name;
  }
}

// Words w0 to w100 are 101, so w100 is dropped and index 99 holds w99. A full list drops only its
// own further entries: the T> lines after it are still read, up to t99.
TEST(Rules, AtMostAHundredEntriesAList) {
  std::string file;
  for (int i = 0; i < 101; ++i) file += "R>w" + std::to_string(i) + "\r\n";
  for (int i = 0; i < 105; ++i) file += "T>t" + std::to_string(i) + "\r\n";
  Rules r = read(file);
  EXPECT_EQ(r.aantREM, 100);
  EXPECT_STREQ(r.bufREM[99], "w99");
  EXPECT_EQ(r.aantTO, 100);
  EXPECT_STREQ(r.bufTO[99], "t99   ");
}

// Values are kept in 16 signed bits and wrap: 65537 becomes 1, 40000 becomes 40000 - 65536 =
// -25536, and 12345678901 leaves 7221. >POSTST fills the columns from the left and stops at the
// first thing that is no number, so "1 2 x 4" sets two columns and never reaches the 4. A sign
// starts a new number without a blank, which makes "5-3+4" three numbers.
TEST(Rules, Numbers) {
  struct Case {
    const char* name;
    std::string file;
    std::int16_t personal;
    std::vector<std::int16_t> cols;  // P_MES .. P_REM
  } cases[] = {
      {"personal on", ">PERSONAL 1\r\n", 1, {5, 11, 14, 20, 27, 34, 41, 48}},
      {"personal lower case, sign", ">personal\t-2\r\n", -2, {5, 11, 14, 20, 27, 34, 41, 48}},
      {"personal without number keeps value", ">PERSONAL 3\r\n>PERSONAL x\r\n", 3, {5, 11, 14, 20, 27, 34, 41, 48}},
      {"last personal wins", ">PERSONAL 3\r\n>PERSONAL 0\r\n", 0, {5, 11, 14, 20, 27, 34, 41, 48}},
      {"personal 65537 wraps", ">PERSONAL 65537\r\n", 1, {5, 11, 14, 20, 27, 34, 41, 48}},
      {"personal 40000 as signed", ">PERSONAL 40000\r\n", -25536, {5, 11, 14, 20, 27, 34, 41, 48}},
      {"more than nine digits wraps too", ">PERSONAL 12345678901\r\n", static_cast<std::int16_t>(12345678901LL % 65536),
       {5, 11, 14, 20, 27, 34, 41, 48}},
      {"all columns", ">POSTST 1 2 3 4 5 6 7 8\r\n", 0, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"two columns", ">POSTST 6 12\r\n", 0, {6, 12, 14, 20, 27, 34, 41, 48}},
      {"numbers run together", ">postst 5-3+4\r\n", 0, {5, -3, 4, 20, 27, 34, 41, 48}},
      {"stops at text", ">POSTST 1 2 x 4\r\n", 0, {1, 2, 14, 20, 27, 34, 41, 48}},
      {"extra numbers ignored", ">POSTST 1 2 3 4 5 6 7 8 9\r\n", 0, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"sign without digits stops", ">POSTST 9 - 4\r\n", 0, {9, 11, 14, 20, 27, 34, 41, 48}},
      {"last postst wins", ">POSTST 1\r\n>POSTST 2\r\n", 0, {2, 11, 14, 20, 27, 34, 41, 48}},
  };
  for (const Case& c : cases) {
    Rules r = read(c.file);
    EXPECT_EQ(r.PERSONAL, c.personal) << c.name;
    std::vector<std::int16_t> cols = {r.P_MES, r.P_FLAG, r.P_SIZE, r.P_TO, r.P_AD, r.P_FROM, r.P_DATE, r.P_REM};
    EXPECT_EQ(cols, c.cols) << c.name;
  }
}

// A piece holds at most 254 bytes: "T>" and 252 letters fill the first exactly, so the second
// begins at "R>word".
TEST(Rules, LongLineIsReadInPiecesEachALineOfItsOwn) {
  // The second piece starts with a key and so becomes a rule.
  std::string file = "T>" + std::string(252, 'x') + "R>word\r\n";
  Rules r = read(file);
  EXPECT_EQ(r.aantTO, 1);
  EXPECT_STREQ(r.bufTO[0], "xxxxxx");
  // ASSERT and not EXPECT, since the next line reads the first word, which is there only if the
  // count is right.
  ASSERT_EQ(r.aantREM, 1);
  EXPECT_STREQ(r.bufREM[0], "word");
}

const std::string kBom = "\xEF\xBB\xBF";

// The mark is dropped once, at the very start. A second one stays in the line, which then no
// longer begins with a key and is skipped. A first line shorter than the mark, such as "T>", must
// lose nothing. Chunks of one and two bytes split the mark over several reads.
TEST(Rules, ByteOrderMarkAtTheStartIsSkipped) {
  struct Case {
    const char* name;
    std::string file;
    Strings to, rem;
  } cases[] = {
      {"before the first key", kBom + "T>WX\r\n", {"WX    "}, {}},
      {"before a comment", kBom + "my rules\r\nT>WX\r\n", {"WX    "}, {}},
      {"alone", kBom, {}, {}},
      {"before an empty line", kBom + "\r\nT>WX", {"WX    "}, {}},
      {"only the first of two", kBom + kBom + "T>WX\r\n", {}, {}},
      {"not on a later line", "T>WX\r\n" + kBom + "T>KEPS\r\n", {"WX    "}, {}},
      {"part of a value", "R>" + kBom + "\r\n", {}, {kBom}},
      {"a mark cut short is a comment", "\xEF\xBBT>WX\r\n", {}, {}},
      {"a carriage return inside is dropped first", "\xEF\r\xBB\xBFT>WX\r\n", {"WX    "}, {}},
      {"short first lines", "T>\nR>a\n", {"      "}, {"a"}},
      {"a first line of three bytes", "R>a", {}, {"a"}},
  };
  for (const Case& c : cases)
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{1} << 16}) {
      Rules r = read(c.file, chunk);
      EXPECT_EQ(entries(r.bufTO, r.aantTO), c.to) << c.name << ", chunk " << chunk;
      EXPECT_EQ(remarks(r), c.rem) << c.name << ", chunk " << chunk;
    }
}

// A file the reader cannot take as text is refused, the UTF-16
// byte-order mark looked for before a NUL byte; a NUL after the Ctrl-Z
// that ends the file is never read.
TEST(Rules, TextThatCannotBeRead) {
  // Widens ASCII text to UTF-16 by hand: T becomes the bytes 54 00 in le and 00 54 in be. The
  // strings are built from characters because a literal would end at its first NUL.
  std::string le, be;
  for (const char c : std::string("T>SYSOP\r\n")) {
    le += std::string{c, '\0'};
    be += std::string{'\0', c};
  }
  const std::string nul(1, '\0');
  struct Case {
    const char* name;
    std::string file;
    // The outcome read_rules must give, whatever the chunk size.
    Outcome::Kind text;
    Strings rem;  // where it is read
  } cases[] = {
      {"plain", "R>sale\r\n", Outcome::kDone, {"sale"}},
      {"a NUL inside a word", "R>s" + nul + "le\r\n", Outcome::kRulesNul, {}},
      {"a NUL in a comment", "R>sale\r\nmy" + nul + "rules\r\n", Outcome::kRulesNul, {}},
      {"a NUL alone", nul, Outcome::kRulesNul, {}},
      {"a NUL far into a long line", "R>" + std::string(600, 'x') + nul + "\r\n", Outcome::kRulesNul, {}},
      {"UTF-16 without a mark", le, Outcome::kRulesNul, {}},
      {"UTF-16 big-endian without a mark", be, Outcome::kRulesNul, {}},
      {"UTF-16 with its mark", "\xFF\xFE" + le, Outcome::kRulesUtf16, {}},
      {"UTF-16 big-endian with its mark", "\xFE\xFF" + be, Outcome::kRulesUtf16, {}},
      {"a UTF-8 mark before a NUL", kBom + nul + "R>sale\r\n", Outcome::kRulesNul, {}},
      {"a NUL after the Ctrl-Z", "R>sale\r\n\x1A" + nul + "R>x" + nul, Outcome::kDone, {"sale"}},
  };
  for (const Case& c : cases)
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 16}) {
      testing::StringFiles files(c.file, chunk);
      DosReader in(files, 0);
      Rules r;
      EXPECT_EQ(read_rules(in, r).kind, c.text) << c.name << ", chunk " << chunk;
      // Rules left behind by a refused file are not compared; only its outcome counts.
      if (c.text == Outcome::kDone) {
        EXPECT_EQ(remarks(r), c.rem) << c.name << ", chunk " << chunk;
      }
    }
}

TEST(Rules, FirstLineAfterAByteOrderMarkIsCutAsAnyOther) {
  // The piece after the mark is 254 bytes, as if the file began there.
  for (const std::string& lead : {std::string(), kBom}) {
    // If the mark counted towards the piece, the first would end three letters early and the
    // second would begin "xxxR>word", which is no rule. Finding the word shows that the 254 bytes
    // are counted from after the mark.
    Rules r = read(lead + "T>" + std::string(252, 'x') + "R>word\r\n");
    EXPECT_EQ(r.aantTO, 1);
    ASSERT_EQ(r.aantREM, 1) << lead.size();
    EXPECT_STREQ(r.bufREM[0], "word");
  }
}

// Checks the table against itself, so a new row with a missing pointer, a repeated list number or
// a clashing spelling fails here. How a row is read decides which of its fields must be set:
// entries for kEntry, words for kWord, number for kNumber and limit for kLimit.
TEST(Rules, TableOfKeysIsWhole) {
  std::vector<int> lists;
  for (const KeyRow& k : kKeys) {
    // Compares addresses, so two rows with the same key would fail too: row_of can return only one
    // of them.
    EXPECT_EQ(&row_of(k.key), &k) << k.spelling;
    EXPECT_EQ(upcase_ascii(std::string(k.spelling)), k.spelling);
    const bool list = k.read_as == ReadAs::kEntry || k.read_as == ReadAs::kWord;
    // A row that fills no list has a negative list number.
    EXPECT_EQ(k.list >= 0, list) << k.spelling;
    EXPECT_EQ(k.count != nullptr && k.column != nullptr, list) << k.spelling;
    EXPECT_EQ(k.entries != nullptr, k.read_as == ReadAs::kEntry) << k.spelling;
    EXPECT_EQ(k.words != nullptr, k.read_as == ReadAs::kWord) << k.spelling;
    EXPECT_EQ(k.number != nullptr, k.read_as == ReadAs::kNumber) << k.spelling;
    EXPECT_EQ(k.limit.bytes != nullptr, k.read_as == ReadAs::kLimit) << k.spelling;
    if (k.read_as == ReadAs::kLimit) {
      EXPECT_GE(k.limit.unit, 1) << k.spelling;
      EXPECT_FALSE(k.limit.title.empty() || k.limit.effect.empty()) << k.spelling;
    }
    EXPECT_EQ(k.read_as == ReadAs::kLimit, k.role == Role::kLimit) << k.spelling;
    if (list) lists.push_back(k.list);
    for (const KeyRow& other : kKeys) {
      if (&other == &k) continue;
      // No spelling may begin another, or the shorter would take the longer one's lines: a key
      // ">MAX" would catch ">MAXGET 5". With this kept, the order of the rows cannot change which
      // key a line matches.
      EXPECT_FALSE(starts_with_upper(other.spelling, k.spelling)) << k.spelling << " hides " << other.spelling;
    }
  }
  std::sort(lists.begin(), lists.end());
  // Sorted, the list numbers must be 0, 1, 2 and so on up to kLists - 1; a repeated or skipped
  // number shows as a value that differs from its index.
  for (std::size_t i = 0; i < lists.size(); ++i) EXPECT_EQ(lists[i], static_cast<int>(i));
  EXPECT_EQ(lists.size(), static_cast<std::size_t>(kLists));
  std::vector<const KeyRow*> limits;
  for (const KeyRow& k : kKeys)
    if (k.read_as == ReadAs::kLimit) limits.push_back(&k);
  // kLimitKeys has to point at the table's own limit rows, in the table's order.
  EXPECT_EQ(limits, std::vector<const KeyRow*>(kLimitKeys.begin(), kLimitKeys.end()));
}

// Only the start of the line decides, so ">POSTSTX" still counts as >POSTST while ">MAX 5" and
// ">PERSONL 1" match nothing. A byte-order mark hides the key here, because a single line gets
// none of the skipping that read_rules does at the start of a file.
TEST(Rules, RuleKeyOfALine) {
  struct Case {
    std::string line;
    RuleKey key;  // kNone: no rule
  } cases[] = {
      {"T>WX\n", RuleKey::kTo},         {"t>", RuleKey::kTo},
      {"A>X", RuleKey::kAd},             {"f>jones", RuleKey::kFrom},
      {"R>sale\n", RuleKey::kRemark},    {">Personal 1", RuleKey::kPersonal},
      {">POSTST 5", RuleKey::kPostst},   {">POSTSTX", RuleKey::kPostst},
      {" T>WX", RuleKey::kNone},         {"T", RuleKey::kNone},
      {"", RuleKey::kNone},              {">PERSONL 1", RuleKey::kNone},
      {kBom + "T>WX", RuleKey::kNone},   {"   5 P 12345 ALL", RuleKey::kNone},
      {"*  17   1234 ALL", RuleKey::kNone},
      {"+T>WX", RuleKey::kKeepTo},      {"+a>NL", RuleKey::kKeepAd},
      {"+F>XX0SAT\n", RuleKey::kKeepFrom}, {"+r>sat", RuleKey::kKeepRemark},
      {">MAXSIZE 60000", RuleKey::kMaxSize}, {">maxget 500", RuleKey::kMaxGet},
      {" +T>ALL", RuleKey::kNone},      {"+ T>ALL", RuleKey::kNone},
      {"+T >ALL", RuleKey::kNone},      {">MAX 5", RuleKey::kNone},
      {"+>X", RuleKey::kNone},
  };
  for (const Case& c : cases) {
    const KeyRow* row = rule_key_of(c.line);
    // rule_key_of answers null where no key fits, while apply_rules_line reports kNone; the two
    // are brought together here so one table serves both.
    EXPECT_EQ(row == nullptr ? RuleKey::kNone : row->key, c.key) << c.line;
    EXPECT_EQ(apply_rules_line(c.line, *std::make_unique<Rules>()).key, c.key) << c.line;
  }
}

// A line holds a key exactly when the reader takes it as one, whatever
// its case; no listing line does.
TEST(Rules, HoldsRulesKeyAsTheReaderTakesIt) {
  // The last lines are listing lines and a heading: a mark such as * or R in column 1 is not a
  // key, as the > does not follow it.
  struct Case {
    const char* line;
    bool key;
  } cases[] = {
      {"T>KEPS\n", true},
      {"t>keps", true},
      {"A>\n", true},
      {"f>XX0JUN\n", true},
      {"R>", true},
      {">PERSONAL 1\n", true},
      {">personal", true},
      {">POSTST 5 11 14\n", true},
      {">PostSt", true},
      {"+T>SMITH\n", true},
      {"+r>", true},
      {">MaxGet 5\n", true},
      {"+ T>SMITH\n", false},
      {"My rules\n", false},
      {" T>ALL\n", false},
      {">PERSON 1\n", false},
      {">POST\n", false},
      {">\n", false},
      {"T", false},
      {"", false},
      {"X>KEPS\n", false},
      {"*>SPAMMR\n", false},
      {"    10401 B   2315 ALL    WW     XX0ABC 961012 Antenna tuner kit\n", false},
      {"R   10402 B   4120 ALL    WW     XX0DEF 961012 Packet node map\n", false},
      {"*   10404 B   3050 ALL    EU     XX0GHI 961012 Club meeting\n", false},
      {"NERGENS-BBS\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holds_rules_key(c.line), c.key) << c.line;
    Rules r;
    // Asks the reader itself for the same line, so the quick test and the real parsing cannot
    // drift apart unnoticed.
    EXPECT_EQ(apply_rules_line(c.line, r).key != RuleKey::kNone, c.key) << c.line;
  }
}

std::vector<std::string> keep_words(const Rules& r) {
  std::vector<std::string> out;
  for (int i = 0; i < r.aantKeepREM; ++i) out.emplace_back(r.keepREM[i]);
  return out;
}

// The + keys follow the rules of the plain ones: six characters padded or cut for entries, at most
// twenty for words, and the value starting right after the >. The + must be in column 1 with the
// key directly behind it, so "+ T>ALL" and "++T>ALL" are skipped.
TEST(Rules, KeepLines) {
  struct Case {
    const char* name;
    std::string file;
    Strings to, ad, from, rem;
  } cases[] = {
      {"each key, padded or cut", "+T>SMITH\r\n+A>nl\r\n+F>XX0SATELLITE\r\n+R>amsat news\r\n", {"SMITH "}, {"nl    "},
       {"XX0SAT"}, {"amsat news"}},
      {"lower case keys", "+t>a\n+a>b\n+f>c\n+r>d\n", {"a     "}, {"b     "}, {"c     "}, {"d"}},
      {"value is all after the key", "+T> X \r\n+R>  \r\n+F>", {" X    "}, {}, {"      "}, {"  "}},
      {"word cut at twenty", "+R>abcdefghijklmnopqrstuvwxyz", {}, {}, {}, {"abcdefghijklmnopqrst"}},
      {"skipped when not exactly a key", " +T>ALL\n+ T>ALL\n+T >ALL\n++T>ALL\n+X>ALL\n", {}, {}, {}, {}},
      {"apart from the exclusion lists", "T>ALL\n+T>SYSOP\nR>sale\n+R>sat\n", {"SYSOP "}, {}, {}, {"sat"}},
  };
  for (const Case& c : cases) {
    const Rules r = read(c.file);
    EXPECT_EQ(entries(r.keepTO, r.aantKeepTO), c.to) << c.name;
    EXPECT_EQ(entries(r.keepAD, r.aantKeepAD), c.ad) << c.name;
    EXPECT_EQ(entries(r.keepFROM, r.aantKeepFROM), c.from) << c.name;
    EXPECT_EQ(keep_words(r), c.rem) << c.name;
  }
  // The loop looks only at the keep lists; this shows the other side, that +T>SYSOP adds nothing
  // to the exclusion entries.
  const Rules r = read("T>ALL\n+T>SYSOP\n");
  EXPECT_EQ(entries(r.bufTO, r.aantTO), Strings{"ALL   "});
}

// The two keys take turns, so each list has to keep its own count; the 101st entry of each, k100
// and w100, is dropped.
TEST(Rules, AtMostAHundredKeepEntriesAList) {
  std::string file;
  for (int i = 0; i < 101; ++i) file += "+F>k" + std::to_string(i) + "\r\n+R>w" + std::to_string(i) + "\r\n";
  const Rules r = read(file);
  EXPECT_EQ(r.aantKeepFROM, 100);
  EXPECT_STREQ(r.keepFROM[99], "k99   ");
  EXPECT_EQ(r.aantKeepREM, 100);
  EXPECT_STREQ(r.keepREM[99], "w99");
  EXPECT_EQ(r.aantFROM + r.aantREM, 0);
}

// Both limits are held in bytes, but a bare number means bytes for MAXSIZE and Kb for MAXGET, so
// ">MAXGET 500" gives 512000. A unit counts only if a blank or the line's end follows: "6kx" is 6
// bytes, and "12Kbyte" is 12 Kb only because Kb is what MAXGET assumes. Unlike the 16-bit numbers
// these stop at the ends of 64 bits: 9007199254740992 Kb is 2^53 times 1024, one past the largest
// value, and becomes the largest.
TEST(Rules, Limits) {
  constexpr std::int64_t kMost = INT64_MAX, kLeast = INT64_MIN;
  struct Case {
    const char* name;
    std::string file;
    std::int64_t maxsize, maxget;
  } cases[] = {
      {"default off", "", 0, 0},
      {"both", ">MAXSIZE 60000\r\n>MAXGET 500\r\n", 60000, 500 * 1024},
      {"lower case, tab, plus sign", ">maxsize\t+7\n>MaxGet  12", 7, 12 * 1024},
      {"negative kept as written", ">MAXSIZE -5\n>MAXGET -1", -5, -1024},
      {"zero", ">MAXSIZE 0\n", 0, 0},
      {"without digits leaves it", ">MAXSIZE 100\n>MAXSIZE\n>MAXSIZE x\n>MAXSIZE -\n", 100, 0},
      {"the last one wins", ">MAXGET 10\n>MAXGET 20\n>MAXGET 0\n", 0, 0},
      {"beyond 16 bits", ">MAXSIZE 65537\n>MAXGET 40000\n", 65537, 40000 * 1024},
      {"largest", ">MAXSIZE 9223372036854775807\n", kMost, 0},
      {"huge is the largest", ">MAXSIZE 99999999999999999999999\n>MAXGET 9223372036854775808\n", kMost, kMost},
      {"Kb past 64 bits is the largest", ">MAXGET 9007199254740992\n", 0, kMost},
      {"huge negative is the smallest", ">MAXSIZE -99999999999999999999\n>MAXGET -9223372036854775808\n", kLeast,
       kLeast},
      {"units", ">MAXSIZE 6k\n>MAXGET 2M\n", 6 * 1024, 2 * 1024 * 1024},
      {"units in any case, a blank before", ">MAXSIZE 6 Kb\n>MAXGET 3\tmb\n", 6 * 1024, 3 * 1024 * 1024},
      {"bytes", ">MAXSIZE 100B\n>MAXGET 1000 b\n", 100, 1000},
      {"a unit, then a blank and more", ">MAXSIZE 6K max\n>MAXGET 1 m \n", 6 * 1024, 1024 * 1024},
      {"a unit at the file's end", ">MAXGET 5kb", 0, 5 * 1024},
      {"no unit: the number alone", ">MAXSIZE 6kx\n>MAXGET 2.5\n", 6, 2 * 1024},
      {"a word is no unit", ">MAXSIZE 6 kilo\n>MAXGET 3 bytes\n", 6, 3 * 1024},
      {"text after the number", ">MAXGET 12Kbyte\n", 0, 12 * 1024},
      {"not exactly the key", " >MAXSIZE 5\n>MAX 5\n> MAXGET 5\n", 0, 0},
  };
  for (const Case& c : cases) {
    const Rules r = read(c.file);
    EXPECT_EQ(r.MAXSIZE, c.maxsize) << c.name;
    EXPECT_EQ(r.MAXGET, c.maxget) << c.name;
  }
}

// One Rules takes all these lines in turn, so a later check also shows what an earlier line left
// in it.
TEST(Rules, LimitEffectTellsTheNumberAsWritten) {
  Rules r;
  LineEffect e = apply_rules_line(">MAXGET  0099999999999999999999 Kb\n", r);
  EXPECT_EQ(e.key, RuleKey::kMaxGet);
  ASSERT_EQ(e.numbers, 1);
  // The text keeps its leading zeros, and wrapped says that the number did not fit and was held at
  // the limit.
  EXPECT_EQ(e.number_text[0], "0099999999999999999999");
  EXPECT_TRUE(e.wrapped[0]);
  e = apply_rules_line(">MAXGET -12\n", r);
  EXPECT_EQ(e.number_text[0], "-12");
  EXPECT_FALSE(e.wrapped[0]);
  EXPECT_EQ(apply_rules_line(">MAXGET\n", r).numbers, 0);
  // Still the value of the line with -12: the one without digits reported no numbers and changed
  // nothing.
  EXPECT_EQ(r.MAXGET, -12 * 1024);
  e = apply_rules_line(">MAXSIZE 7 kB x\n", r);
  EXPECT_EQ(e.number_text[0], "7");
  EXPECT_EQ(e.unit, "kB");
  // The x right behind the unit makes it no unit, so none is reported, whereas "7 kB x" above has
  // a blank there and gives "kB" as it was written.
  EXPECT_EQ(apply_rules_line(">MAXSIZE 7kBx\n", r).unit, "");
}

}  // namespace
}  // namespace vmsel
