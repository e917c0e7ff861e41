#pragma once

// Reading what a private tmux server shows and comparing it, cell by cell,
// with the screen model (80 x 25 for the run, the terminal's size for the
// review); shared by the terminal device's tests and
// the end-to-end runs of the binary. Header only, so each test target
// takes it without a library of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/cp437.h"
#include "console/look.h"
#include "console/text_screen.h"

namespace vmsel::testing {

// ---------------------------------------------------------- screen reading

// One cell as tmux holds it: colours -1 for the terminal's default; a
// cell of the line-drawing set (acs) holds the VT100 key, 'q' for ─.
struct Shown {
  char32_t glyph = U' ';
  int fg = -1, bg = -1;
  bool bold = false, blink = false, dim = false, underline = false, reverse = false, acs = false;
};
using ShownScreen = std::vector<std::vector<Shown>>;

struct Sgr {
  int fg = -1, bg = -1;
  bool bold = false, blink = false, dim = false, underline = false, reverse = false;
};

inline void apply_sgr(Sgr& st, const std::string& params) {
  std::vector<int> p;
  std::stringstream in(params);
  for (std::string part; std::getline(in, part, ';');) p.push_back(part.empty() ? 0 : std::stoi(part));
  if (p.empty()) p.push_back(0);
  for (std::size_t i = 0; i < p.size(); ++i) {
    int v = p[i];
    if (v == 0) st = Sgr{};
    else if (v == 1) st.bold = true;
    else if (v == 2) st.dim = true;
    else if (v == 22) st.bold = st.dim = false;
    else if (v == 4) st.underline = true;
    else if (v == 24) st.underline = false;
    else if (v == 5) st.blink = true;
    else if (v == 25) st.blink = false;
    else if (v == 7) st.reverse = true;
    else if (v == 27) st.reverse = false;
    else if (v >= 30 && v <= 37) st.fg = v - 30;
    else if (v == 39) st.fg = -1;
    else if (v >= 40 && v <= 47) st.bg = v - 40;
    else if (v == 49) st.bg = -1;
    else if (v >= 90 && v <= 97) st.fg = v - 90 + 8;
    else if (v >= 100 && v <= 107) st.bg = v - 100 + 8;
    else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (v == 38 ? st.fg : st.bg) = p[i + 2];
      i += 2;
    } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
      (v == 38 ? st.fg : st.bg) = 1000;  // true colour: never what we asked for
      i += 4;
    }
  }
}

// Decodes `capture-pane -p -e -N` output; tmux carries the attributes
// from one line to the next, so the state does too. Shift out and shift
// in (0x0E, 0x0F) enclose cells of the line-drawing set.
inline ShownScreen parse_capture(const std::string& text) {
  ShownScreen rows(1);
  Sgr st;
  bool acs = false;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x0E || c == 0x0F) {
      acs = c == 0x0E;
      ++i;
    } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = text.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') apply_sgr(st, text.substr(i + 2, end - i - 2));
      i = end + 1;
    } else {
      int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      char32_t u = len == 1 ? c : c & (0x7F >> len);
      for (int k = 1; k < len && i + k < text.size(); ++k) u = u << 6 | (text[i + k] & 0x3F);
      rows.back().push_back(Shown{u, st.fg, st.bg, st.bold, st.blink, st.dim, st.underline, st.reverse, acs});
      i += static_cast<std::size_t>(len);
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// One shown row as ASCII ('?' for anything else), trailing blanks cut;
// enough to spot a shell's line among the cells.
inline std::string shown_text(const ShownScreen& s, std::size_t row) {
  std::string out;
  if (row < s.size())
    for (const Shown& c : s[row]) out += c.glyph >= 0x20 && c.glyph < 0x7F ? static_cast<char>(c.glyph) : '?';
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

// --------------------------------------------------------------- the model

// The screen as expected: the probe writes one to a file, a run in-process
// leaves one in a TextScreen.
struct Model {
  int cx = 0, cy = 0;
  bool cursor_visible = false;
  int width = 80, height = 25;
  // By row, then column, from 0.
  std::vector<std::vector<unsigned char>> ch = blank(), attr = blank();

  std::vector<std::vector<unsigned char>> blank() const {
    return std::vector<std::vector<unsigned char>>(static_cast<std::size_t>(height),
                                                   std::vector<unsigned char>(static_cast<std::size_t>(width)));
  }
};

inline Model model_of(const TextScreen& s) {
  Model m;
  m.cx = s.cx;
  m.cy = s.cy;
  m.cursor_visible = s.cursor_visible;
  m.width = s.width;
  m.height = s.height;
  m.ch = m.blank();
  m.attr = m.blank();
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      m.ch[y][x] = s.at(x + 1, y + 1).ch;
      m.attr[y][x] = s.at(x + 1, y + 1).attr;
    }
  return m;
}

// ------------------------------------------------------- what to expect

enum class Phase { kText, kBlank, kEither };

// 16 colours: bright text as colours 8-15. 8 colours: bright text as bold,
// and light grey on black is the terminal's default pair. Monochrome: no
// colours, the attributes of mono_look below, with or without dim as the
// terminal has it.
enum class Palette { k16, k8, kMono, kMonoDim };

// The look of the screen's attributes where there are no colours, as the
// README gives it; the blink bit aside, which the device draws.
struct MonoLook {
  bool bold = false, underline = false, reverse = false, dim = false;
};

inline bool mono_look(unsigned char attr, bool has_dim, MonoLook& look) {
  switch (attr & 0x7F) {
    case 0x07: case 0x04: case 0x70: case 0x0A: look = {}; return true;  // plain
    case 0x1E: look = {false, false, true, false}; return true;          // title bar, footer
    case 0x31: look = {true, false, false, false}; return true;          // the name, imported message
    case 0x71: look = {true, false, false, false}; return true;          // selected lines
    case 0x74: look = {false, true, false, false}; return true;          // excluded lines
    case 0x7F: look = {true, true, false, false}; return true;           // short lines
    case 0x78: look = {false, false, false, has_dim}; return true;       // shadow
    case 0x0C: look = {false, false, true, false}; return true;          // the bar's selected share
    case 0x5E: look = {true, false, true, false}; return true;           // the Get: figure
    case 0x1F: look = {true, false, true, false}; return true;           // the review's current line: selected
    case 0x0F: look = {false, false, true, false}; return true;          // an R-line
    case 0x4E: look = {false, true, true, false}; return true;           // excluded
    case 0x6F: look = {true, true, true, false}; return true;            // short
    default: return false;
  }
}

// Empty when a monochrome cell shows as the scheme says: no colour at
// all, underline only under text, a reversed shade as a solid cell.
inline std::string check_mono_cell(const Shown& got, unsigned char ch, unsigned char attr, bool has_dim, Phase phase) {
  MonoLook want;
  if (!mono_look(attr, has_dim, want)) return "attribute not in the scheme";
  bool blinking = (attr & 0x80) != 0;
  auto shows = [&](unsigned char c) {
    bool blank = c == 0x00 || c == ' ' || c == 0xFF || (want.reverse && c >= 0xB0 && c <= 0xB2);
    char32_t glyph = blank ? U' ' : cp437_to_unicode(c);
    // Bold and dim do not show on a blank, so ncurses may erase it without.
    return got.glyph == glyph && (blank || (got.bold == want.bold && got.dim == want.dim)) &&
           got.underline == (want.underline && !blank) && got.reverse == want.reverse;
  };
  bool ok = got.fg == -1 && got.bg == -1 && !got.blink && !got.acs;
  if (!blinking || phase == Phase::kText) ok = ok && shows(ch);
  else if (phase == Phase::kBlank) ok = ok && shows(' ');
  else ok = ok && (shows(ch) || shows(' '));
  if (ok) return {};
  std::ostringstream o;
  o << "cell ch=0x" << std::hex << int{ch} << " attr=0x" << int{attr} << ": shown U+" << static_cast<unsigned>(got.glyph)
    << std::dec << " fg=" << got.fg << " bg=" << got.bg << " bold=" << got.bold << " underline=" << got.underline
    << " reverse=" << got.reverse << " dim=" << got.dim << " blink=" << got.blink << "; want bold=" << want.bold
    << " underline=" << want.underline << " reverse=" << want.reverse << " dim=" << want.dim;
  return o.str();
}

// The terminal's colour number for a PC colour 0-7 (its table is tested
// on its own).
inline int ansi(int pc) { return ansi_colour(pc & 7); }

// Empty when the cell shows as the model says; else what is wrong.
inline std::string check_cell(const Shown& got, unsigned char ch, unsigned char attr, Palette pal, Phase phase) {
  if (pal == Palette::kMono || pal == Palette::kMonoDim)
    return check_mono_cell(got, ch, attr, pal == Palette::kMonoDim, phase);
  int fg = ansi(attr & 7) + (pal == Palette::k16 && (attr & 8) ? 8 : 0);
  int bg = ansi((attr >> 4) & 7);
  bool bold = pal == Palette::k8 && (attr & 8);
  bool default_pair = pal == Palette::k8 && fg == 7 && bg == 0;
  bool blinking = (attr & 0x80) != 0;
  auto bg_ok = [&] { return got.bg == bg || (default_pair && got.bg == -1); };
  // A blank shows no text colour, so ncurses may erase it in the
  // background colour alone.
  auto text_ok = [&] {
    if (got.glyph == U' ' && cp437_to_unicode(ch) == U' ') return bg_ok();
    return got.glyph == cp437_to_unicode(ch) && bg_ok() && got.bold == bold &&
           (got.fg == fg || (default_pair && got.fg == -1));
  };
  auto blank_ok = [&] { return got.glyph == U' ' && bg_ok(); };
  bool ok = !got.blink && !got.reverse && !got.underline && !got.dim;  // the device blinks by itself
  if (!blinking || phase == Phase::kText) ok = ok && text_ok();
  else if (phase == Phase::kBlank) ok = ok && blank_ok();
  else ok = ok && (text_ok() || blank_ok());
  if (ok) return {};
  std::ostringstream o;
  o << "cell ch=0x" << std::hex << int{ch} << " attr=0x" << int{attr} << std::dec << ": shown U+"
    << std::hex << static_cast<unsigned>(got.glyph) << std::dec << " fg=" << got.fg << " bg=" << got.bg
    << " bold=" << got.bold << " blink=" << got.blink << "; want fg=" << fg << " bg=" << bg
    << " bold=" << bold;
  return o.str();
}

// Compares the top-left of a pane with the model; cells beyond the model
// must be blank (ncurses may clear them in the default colours or in
// black, which is what it takes pair 0 to be). Rows above first_row are
// left out (a smaller terminal shows its notice there). tmux leaves out of
// its capture the cells a terminal with back-colour erase cleared to the
// end of the row, so a short row may end early where blanks are due.
inline std::vector<std::string> compare(const ShownScreen& shown, const Model& m, Palette pal, Phase phase,
                                        int width = 80, int height = 25, int first_row = 0) {
  std::vector<std::string> bad;
  if (static_cast<int>(shown.size()) != height) bad.push_back("rows: " + std::to_string(shown.size()));
  for (int y = first_row; y < static_cast<int>(shown.size()) && y < height; ++y) {
    if (static_cast<int>(shown[y].size()) > width)
      bad.push_back("row " + std::to_string(y + 1) + " has " + std::to_string(shown[y].size()) + " cells");
    for (int x = static_cast<int>(shown[y].size()); x < width; ++x)
      if (y >= m.height || x >= m.width || cp437_to_unicode(m.ch[y][x]) != U' ') {
        bad.push_back("row " + std::to_string(y + 1) + " ends after " + std::to_string(shown[y].size()) + " cells");
        break;
      }
    for (int x = 0; x < static_cast<int>(shown[y].size()) && x < width; ++x) {
      const Shown& got = shown[y][x];
      std::string why;
      if (y < m.height && x < m.width) {
        why = check_cell(got, m.ch[y][x], m.attr[y][x], pal, phase);
      } else if (got.glyph != U' ' || (got.bg != -1 && got.bg != 0)) {
        why = "outside the screen: not blank";
      }
      if (!why.empty()) bad.push_back("(" + std::to_string(x + 1) + "," + std::to_string(y + 1) + ") " + why);
    }
  }
  return bad;
}

inline std::string first_few(const std::vector<std::string>& bad) {
  std::string s = std::to_string(bad.size()) + " mismatches:";
  for (std::size_t i = 0; i < bad.size() && i < 8; ++i) s += "\n  " + bad[i];
  return s;
}

// Blinking cells whose text differs from a blank: the ones that show a phase.
inline int visibly_blinking_cells(const Model& m) {
  int n = 0;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x)
      if ((m.attr[y][x] & 0x80) && cp437_to_unicode(m.ch[y][x]) != U' ' && m.ch[y][x] != 0xFF) ++n;
  return n;
}

// ------------------------------------------------------------- the shell

inline std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string run_shell(const std::string& cmd) {
  std::string out;
  if (std::FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline bool poll_until(const std::function<bool()>& done, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return done();
}

inline std::vector<std::string> plain_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string l; std::getline(in, l);) {
    l.erase(l.find_last_not_of(' ') + 1);
    lines.push_back(l);
  }
  return lines;
}

// ------------------------------------------------------------- tmux

// What tmux says of the pane's cursor and screen; -1 where it said nothing.
struct PaneState {
  int x = -1, y = -1;  // 0-based
  int cursor_shown = -1, alternate_on = -1, bell = -1;
};

// A tmux server of its own (own socket directory and name), with one
// detached session "t". Every tmux call is cut off after 10 s; the server
// dies with the object, and nothing else is ever stopped.
class TmuxSession {
 public:
  explicit TmuxSession(std::string program) : program_(std::move(program)) {
    char tmpl[] = "/tmp/vmsel_term_XXXXXX";
    if (mkdtemp(tmpl) != nullptr) dir_ = tmpl;
    // Tests in parallel threads each take a number of their own.
    static std::atomic<int> serial{0};
    socket_ = "vt" + std::to_string(getpid()) + "_" + std::to_string(++serial);
  }
  ~TmuxSession() {
    if (started_) tmux("kill-server");
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // A scratch directory that goes with the server.
  const std::string& dir() const { return dir_; }

  // The server takes LANG from the first client, and a test run inside
  // tmux must not talk to the user's server.
  std::string tmux(const std::string& args) {
    return run_shell("env -u TMUX LANG=C.UTF-8 TMUX_TMPDIR=" + shell_quote(dir_) + " timeout 10 " + program_ +
                     " -u -L " + socket_ + " -f /dev/null " + args);
  }

  // Starts the session running shell_command under /bin/sh, in cwd if given.
  void start(const std::string& term, const std::string& shell_command, const std::string& cwd = {},
             int width = 80, int height = 25) {
    std::string at = cwd.empty() ? "" : " -c " + shell_quote(cwd);
    tmux("start-server \\; set-option -g default-terminal " + term +
         " \\; set-option -g default-shell /bin/sh \\; new-session -d -s t -x " + std::to_string(width) + " -y " +
         std::to_string(height) + at + " " + shell_quote(shell_command));
    started_ = true;
  }

  ShownScreen capture() { return parse_capture(tmux("capture-pane -p -e -N -t t")); }
  std::vector<std::string> text() { return plain_lines(tmux("capture-pane -p -N -t t")); }

  PaneState pane() {
    std::stringstream in(
        tmux("display -p -t t '#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on} #{window_bell_flag}'"));
    PaneState p;
    in >> p.x >> p.y >> p.cursor_shown >> p.alternate_on >> p.bell;
    return p;
  }

  // Shell text that records the tty modes for expect_terminal_given_back:
  // after the program, and (record_tty_modes_before) before it, to compare.
  std::string record_tty_modes() const {
    return "stty -a > " + shell_quote(dir_ + "/stty") + "; stty -g > " + shell_quote(dir_ + "/stty.after");
  }
  std::string record_tty_modes_before() const { return "stty -g > " + shell_quote(dir_ + "/stty.before"); }

  // After the program: normal screen back, cursor shown, shell's tty modes.
  void expect_terminal_given_back() {
    PaneState p = pane();
    EXPECT_EQ(p.alternate_on, 0) << "still on the alternate screen";
    EXPECT_EQ(p.cursor_shown, 1) << "cursor left hidden";
    std::ifstream in(dir_ + "/stty");
    std::set<std::string> modes;
    for (std::string w; in >> w;) modes.insert(w);
    EXPECT_TRUE(modes.count("icanon") && modes.count("echo")) << "tty modes not restored";
    std::ifstream before(dir_ + "/stty.before"), after(dir_ + "/stty.after");
    if (before) {
      std::string b, a;
      std::getline(before, b);
      std::getline(after, a);
      EXPECT_FALSE(b.empty());
      EXPECT_EQ(a, b) << "stty -g differs after the program";
    }
  }

 private:
  std::string program_, dir_, socket_;
  bool started_ = false;
};

// What a watch over the blinking cells saw: each phase whole in some
// capture, and the differences of the capture that stopped it.
struct BlinkWatch {
  bool text = false, blank = false;
  std::vector<std::string> bad;
};

// Captures until both phases were seen, a capture no longer matches the
// model in either phase, or ms pass; on a pane of that size.
inline BlinkWatch watch_blink(TmuxSession& t, const Model& m, Palette pal, int ms, int width = 80, int height = 25) {
  BlinkWatch w;
  poll_until(
      [&] {
        ShownScreen s = t.capture();
        w.bad = compare(s, m, pal, Phase::kEither, width, height);
        if (!w.bad.empty()) return true;
        w.text = w.text || compare(s, m, pal, Phase::kText, width, height).empty();
        w.blank = w.blank || compare(s, m, pal, Phase::kBlank, width, height).empty();
        return w.text && w.blank;
      },
      ms);
  return w;
}

}  // namespace vmsel::testing
