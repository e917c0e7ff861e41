#include "screen/list_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/colours.h"
#include "screen/frame.h"
#include "support/fake_device.h"

namespace vmsel {
namespace {

using testing::FakeDevice;

bool same(const TextScreen& a, const TextScreen& b) {
  for (int row = 1; row <= TextScreen::kHeight; ++row)
    for (int col = 1; col <= TextScreen::kWidth; ++col)
      if (!(a.at(col, row) == b.at(col, row))) return false;
  return a.cx == b.cx && a.cy == b.cy && a.attr == b.attr && a.left == b.left && a.top == b.top &&
         a.right == b.right && a.bottom == b.bottom && a.cursor_visible == b.cursor_visible;
}

std::string rows_of(const TextScreen& s) {
  std::string out;
  for (int row = 1; row <= TextScreen::kHeight; ++row) {
    for (int col = 1; col <= TextScreen::kWidth; ++col) {
      const unsigned char ch = s.at(col, row).ch;
      out += ch >= 32 && ch < 127 ? static_cast<char>(ch) : '.';
    }
    out += '\n';
  }
  return out + "cursor " + std::to_string(s.cx) + "," + std::to_string(s.cy) + "\n";
}

// Keeps every screen it is told of: each one a terminal could draw.
class EveryChange : public FakeDevice {
 public:
  std::vector<TextScreen> screens;
  void changed(const TextScreen& s) override { screens.push_back(s); }
};

// A terminal whose time to draw comes at random: once due, it draws at the
// next change it is told of.
class RandomTerminal : public FakeDevice {
 public:
  RandomTerminal(std::uint32_t seed, double chance) : rng_(seed), chance_(chance) {}
  std::vector<TextScreen> drawn;
  bool draw_due() const override {
    tick();
    return due_;
  }
  void changed(const TextScreen& s) override {
    tick();
    if (!due_) return;
    drawn.push_back(s);
    due_ = false;
  }

 private:
  void tick() const {
    if (std::bernoulli_distribution(chance_)(rng_)) due_ = true;
  }
  mutable std::mt19937 rng_;
  double chance_;
  mutable bool due_ = false;
};

struct Line {
  std::string text;                 // with its line feed, but for the last line, maybe
  std::vector<std::string> pieces;  // the rest of a long line
  Category category;
};

class Pieces : public LineRest {
 public:
  explicit Pieces(const std::vector<std::string>& p) : p_(p) {}
  bool next(std::string_view& piece) override {
    if (i_ == p_.size()) return false;
    piece = p_[i_++];
    return true;
  }

 private:
  const std::vector<std::string>& p_;
  std::size_t i_ = 0;
};

// Lines of every length around the row's and the window's width, empty
// ones, and ones with bytes the console acts on or shows oddly.
std::vector<Line> random_listing(std::mt19937& rng) {
  const std::size_t lengths[] = {0, 1, 14, 15, 47, 79, 80, 81, 159, 160, 161, 1599, 1600, 1601, 2000, 2001, 2002, 5000};
  const char odd[] = {'\a', '\b', '\t', '\0', '\x0B', '\x0C', '\x1B', '\x7F', '\xB2', '\xFF'};
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  std::vector<Line> lines(1 + pick(300));
  for (Line& l : lines) {
    const std::size_t kind = pick(8);
    const std::size_t n = kind == 0 ? 0 : kind == 1 ? lengths[pick(std::size(lengths))] : 20 + pick(70);
    for (std::size_t i = 0; i < n; ++i) l.text += static_cast<char>('A' + pick(26));
    if (n > 0 && pick(20) == 0) l.text[pick(n)] = odd[pick(std::size(odd))];
    if (pick(40) == 0) l.pieces = {std::string(pick(300), 'p'), std::string(1 + pick(100), 'q')};
    l.category = static_cast<Category>(pick(4));
    if (l.pieces.empty()) {
      l.text += '\n';
    } else {
      l.pieces.back() += '\n';
    }
  }
  if (pick(2) == 0) {
    Line& last = lines.back();
    std::string& end = last.pieces.empty() ? last.text : last.pieces.back();
    if (end.size() > 1) end.pop_back();
  }
  return lines;
}

// The window as it was before it held lines back: every byte into the model.
void put_every_byte(Console& con, const std::vector<Line>& lines) {
  constexpr std::int16_t kText[] = {kBlue, kBlack, kRed, kWhite};
  gotoxy(con, 1, 20);
  for (const Line& l : lines) {
    color(con, kText[l.category], kLightGray);
    cputs(con, l.text);
    for (const std::string& p : l.pieces) cputs(con, p);
    cputs(con, "\r");
  }
}

// Lines handed on as the reader does: a line it finds to hold no byte
// below 14 is plain and lies in its buffer, which is written over after
// the sink is told the lines are moving (here at random); the others lie
// where they are valid only during the call.
void put_held_back(Console& con, const std::vector<Line>& lines, std::uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  ListWindow window(con);
  window.begin();
  std::uint64_t number = 0;
  for (const Line& l : lines) {
    Pieces rest(l.pieces);
    const bool plain = l.pieces.empty() && std::all_of(l.text.begin(), l.text.end(), [&](const char& c) {
      return static_cast<unsigned char>(c) >= 14 || (c == '\n' && &c == &l.text.back());
    });
    std::string_view text = l.text;
    std::string passing = l.text;
    if (plain) {
      if (used + text.size() > buffer.size() || rng() % 8 == 0) {
        window.lines_moving();
        std::fill(buffer.begin(), buffer.end(), '#');
        used = 0;
      }
      std::copy(text.begin(), text.end(), buffer.begin() + static_cast<std::ptrdiff_t>(used));
      text = std::string_view(buffer.data() + used, text.size());
      used += text.size();
    } else {
      text = passing;
    }
    LineView view{++number, text, l.pieces.empty(), {}, plain};
    window.on_line(view, Verdict{l.category}, 0);
    if (!view.whole) {
      for (std::string_view piece; rest.next(piece);) window.on_rest(piece);
      window.rest_done();
    }
    std::fill(passing.begin(), passing.end(), '%');
    // The reader puts back the carriage return where the line feed was.
    if (plain && text.back() == '\n') buffer[used - 1] = '\r';
  }
  window.end();
}

std::size_t bells(const FakeDevice& d) {
  std::size_t n = 0;
  for (const FakeDevice::Event& e : d.events) n += e.kind == FakeDevice::Event::kBell;
  return n;
}

TEST(ListWindow, EveryScreenDrawnIsOneEveryByteWouldHaveShown) {
  std::mt19937 rng(19);
  for (int round = 0; round < 400; ++round) {
    const std::vector<Line> lines = random_listing(rng);
    EveryChange every;
    Console all(every);
    draw_frame(all, "L.ULS");
    const std::size_t frame_screens = every.screens.size();
    put_every_byte(all, lines);

    const double chances[] = {0.0, 0.02, 0.3, 1.0};
    RandomTerminal term(static_cast<std::uint32_t>(round), chances[round % 4]);
    Console held(term);
    draw_frame(held, "L.ULS");
    term.drawn.clear();
    put_held_back(held, lines, static_cast<std::uint32_t>(round));

    ASSERT_TRUE(same(held.screen, all.screen)) << "round " << round << ", at the end:\n"
                                               << rows_of(held.screen) << "instead of\n"
                                               << rows_of(all.screen);
    EXPECT_EQ(bells(term), bells(every)) << "round " << round;
    // In the order drawn, each screen is one of those every byte gave.
    std::size_t j = frame_screens;
    for (std::size_t k = 0; k < term.drawn.size(); ++k) {
      while (j < every.screens.size() && !same(every.screens[j], term.drawn[k])) ++j;
      ASSERT_LT(j, every.screens.size()) << "round " << round << ", drawing " << k << " of " << term.drawn.size()
                                         << " was never shown:\n"
                                         << rows_of(term.drawn[k]);
    }
  }
}

// Rows a blank line scrolls in keep the attribute of the last written row,
// so the held lines start on a row of that attribute: here the window's
// top row, left of empty lines scrolled away, some of them so long ago
// that they are held no more.
TEST(ListWindow, AnEmptyLineLeftOutKeepsTheRowAttributeBeforeIt) {
  for (std::size_t empty : {1, 15})
  for (std::size_t after : {18, 19, 20}) {
    std::vector<Line> lines(40, Line{"selected line\n", {}, kSelected});
    for (std::size_t i = 0; i < empty; ++i) lines.push_back({"\n", {}, kExcluded});
    for (std::size_t i = 0; i < after; ++i) lines.push_back({"short\n", {}, kShortLine});
    EveryChange every;
    Console all(every);
    draw_frame(all, "L.ULS");
    put_every_byte(all, lines);
    RandomTerminal never(0, 0.0);
    Console held(never);
    draw_frame(held, "L.ULS");
    put_held_back(held, lines);
    EXPECT_TRUE(same(held.screen, all.screen)) << after << " lines after " << empty << " empty ones";
  }
}

TEST(ListWindow, NothingGoesIntoTheModelWhereNobodySeesIt) {
  std::mt19937 rng(7);
  FakeDevice d;
  d.screen_shown = false;
  Console con(d);
  draw_frame(con, "L.ULS");
  gotoxy(con, 1, 20);
  const TextScreen before = con.screen;
  std::vector<Line> lines = random_listing(rng);
  lines.push_back({"\a\a\n", {}, kSelected});
  put_held_back(con, lines);
  EXPECT_TRUE(same(con.screen, before));
  EXPECT_EQ(bells(d), 0u);
}

}  // namespace
}  // namespace vmsel
