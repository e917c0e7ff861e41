#include "console/look.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/signal_restore.h"

namespace vmsel {
namespace {

TEST(Look, PcColoursToAnsi) {
  // black, blue, green, cyan, red, magenta, brown, light gray
  const short want[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(ansi_colour(pc), want[pc]) << pc;
}

TEST(Look, ColourDepthByWhatTheTerminalOffers) {
  struct Case {
    bool started;
    int colours, pairs;
    ColourDepth want;
  } cases[] = {
      {false, 256, 32767, ColourDepth::kNone}, {true, 8, 64, ColourDepth::kEight},
      {true, 16, 128, ColourDepth::kEight},    {true, 16, 129, ColourDepth::kSixteen},
      {true, 256, 32767, ColourDepth::kSixteen},
  };
  for (const Case& c : cases)
    EXPECT_EQ(colour_depth(c.started, c.colours, c.pairs), c.want) << c.colours << " colours, " << c.pairs << " pairs";
}

TEST(Look, PairsAndBoldness) {
  const int selected = attribute(kBlue, kLightGray), short_line = attribute(kWhite, kLightGray);
  const int plain = attribute(kLightGray, kBlack), black = attribute(kBlack, kBlack);
  struct Case {
    int attr;
    ColourDepth depth;
    int pairs;
    ColourLook want;
  } cases[] = {
      // 16 colours: 1 + back * 16 + text, bright text as colours 8-15.
      {selected, ColourDepth::kSixteen, 256, {1 + 7 * 16 + 4, false}},
      {short_line, ColourDepth::kSixteen, 256, {1 + 7 * 16 + 15, false}},
      {plain, ColourDepth::kSixteen, 256, {1 + 0 + 7, false}},
      // 8 colours: back * 8 + text, bright as bold; light gray on black is
      // pair 0 and black on black takes its number, 7.
      {selected, ColourDepth::kEight, 64, {7 * 8 + 4, false}},
      {short_line, ColourDepth::kEight, 64, {7 * 8 + 7, true}},
      {plain, ColourDepth::kEight, 64, {0, false}},
      {black, ColourDepth::kEight, 64, {7, false}},
      // Fewer pairs than needed: the default pair.
      {selected, ColourDepth::kEight, 32, {0, false}},
      {attribute(kYellow, kBlue), ColourDepth::kEight, 64, {4 * 8 + 3, true}},
      // No colours started: only the boldness.
      {short_line, ColourDepth::kNone, 0, {0, true}},
  };
  for (const Case& c : cases) {
    const ColourLook got = colour_look(c.attr, c.depth, c.pairs);
    EXPECT_EQ(got.pair, c.want.pair) << "attr 0x" << std::hex << c.attr;
    EXPECT_EQ(got.bold, c.want.bold) << "attr 0x" << std::hex << c.attr;
  }
}

// With 8 colours every combination has a pair of its own within 64.
TEST(Look, EightColourPairsAreDistinctAndFit) {
  std::set<short> seen;
  for (int back = 0; back < 8; ++back)
    for (int text = 0; text < 8; ++text) {
      const short p = colour_pair(text, back, ColourDepth::kEight);
      EXPECT_LT(p, 64);
      EXPECT_TRUE(seen.insert(p).second) << "pair " << p << " twice";
    }
}

TEST(Look, MonochromeLooks) {
  struct Case {
    int attr;
    unsigned want;
  } cases[] = {
      {attribute(kYellow, kBlue), kReverse},
      {attribute(kBlue, kLightGray), kBold},
      {attribute(kRed, kLightGray), kUnderline},
      {attribute(kWhite, kLightGray), kBold | kUnderline},
      {attribute(kBlack, kLightGray), kPlain},
      {attribute(kDarkGray, kLightGray), kDim},
      {attribute(kYellow, kMagenta) | kBlink, kReverse | kBold},  // blink is the device's
      // Not a part of the screen: by the rule.
      {attribute(kLightCyan, kGreen), kReverse | kBold},
      {attribute(kDarkGray, kBlack), kDim},
      {attribute(kGreen, kLightGray), kPlain},
  };
  for (const Case& c : cases) EXPECT_EQ(mono_look(c.attr), c.want) << "attr 0x" << std::hex << c.attr;
}

// The kinds of line and the bar's two parts must still differ.
TEST(Look, PartsThatMustDifferDoWithoutColours) {
  const int differ[][2] = {
      {attribute(kBlue, kLightGray), attribute(kRed, kLightGray)},
      {attribute(kBlue, kLightGray), attribute(kWhite, kLightGray)},
      {attribute(kBlue, kLightGray), attribute(kBlack, kLightGray)},
      {attribute(kRed, kLightGray), attribute(kWhite, kLightGray)},
      {attribute(kLightGreen, kBlack), attribute(kLightRed, kBlack)},
  };
  for (const auto& d : differ) EXPECT_NE(mono_look(d[0]), mono_look(d[1])) << screen_part(d[0])->name;
  std::set<int> attrs;
  for (const ScreenPart& p : kScreenParts) EXPECT_TRUE(attrs.insert(p.attr).second) << p.name << " twice";
}

TEST(Look, MonochromeCells) {
  struct Case {
    unsigned char ch;
    unsigned look;
    MonoCell want;
  } cases[] = {
      {'A', kUnderline, {'A', kUnderline}},
      {' ', kUnderline | kBold, {' ', kBold}},
      {0x00, kUnderline, {0x00, kPlain}},
      {0xFF, kUnderline, {0xFF, kPlain}},
      {0xB2, kReverse, {' ', kReverse}},  // a reversed shade is solid
      {0xB0, kReverse | kUnderline, {' ', kReverse}},
      {0xB2, kPlain, {0xB2, kPlain}},
      {0xDB, kReverse, {0xDB, kReverse}},
  };
  for (const Case& c : cases) {
    const MonoCell got = mono_cell(c.ch, c.look);
    EXPECT_EQ(got.ch, c.want.ch) << "byte 0x" << std::hex << int{c.ch};
    EXPECT_EQ(got.look, c.want.look) << "byte 0x" << std::hex << int{c.ch};
  }
}

bool has_all(char32_t) { return true; }
bool has_none(char32_t) { return false; }

TEST(Look, Glyphs) {
  struct Case {
    unsigned char byte;
    bool narrow;
    bool (*representable)(char32_t);
    GlyphChoice want;
  } cases[] = {
      {0xCD, false, has_none, {0, U'═'}},  // UTF-8: the character itself
      {'A', false, has_none, {0, U'A'}},
      {0xCD, true, has_all, {'q', U' '}},  // narrow: lines by line drawing first
      {0xB2, true, has_all, {'a', U' '}},
      {0x82, true, has_all, {0, U'é'}},    // then the character, where the charset has it
      {0x82, true, has_none, {0, U'e'}},   // else an ASCII stand-in
      {'A', true, has_none, {0, U'A'}},
  };
  for (const Case& c : cases) {
    const GlyphChoice got = glyph_for(c.byte, c.narrow, c.representable);
    EXPECT_EQ(got.acs, c.want.acs) << "byte 0x" << std::hex << int{c.byte};
    if (got.acs == 0) {
      EXPECT_EQ(static_cast<unsigned>(got.text), static_cast<unsigned>(c.want.text)) << "byte 0x" << std::hex << int{c.byte};
    }
  }
}

TEST(HeldStderr, KeepsTheEndOfWhatDoesNotFit) {
  struct Case {
    const char* name;
    std::size_t cap, used;
    std::string bytes;
    std::string want;  // the buffer afterwards, from the start
  } cases[] = {
      {"fits", 10, 2, "abc", "..abc"},
      {"fits exactly", 5, 2, "abc", "..abc"},
      {"cut in the middle", 12, 0, "0123456789abcdef", "012...abcdef"},
      {"too little room", 4, 2, "abcdef", ".."},
  };
  for (const Case& c : cases) {
    std::string buf(c.cap, '.');
    const std::size_t n = append_keeping_end(buf.data(), c.cap, c.used, c.bytes);
    EXPECT_EQ(buf.substr(0, n), c.want) << c.name;
  }
}

TEST(HeldStderr, PaddingLeftOut) {
  EXPECT_EQ(without_padding("\033[?1049l$<5>\033[0m"), "\033[?1049l\033[0m");
  EXPECT_EQ(without_padding("$<2/>x"), "x");
  EXPECT_EQ(without_padding("a$<b"), "a$<b");  // no end: kept as it is
}

}  // namespace
}  // namespace vmsel
