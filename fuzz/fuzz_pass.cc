// The classifier, the listing pass and the replacement on arbitrary listing
// bytes under arbitrary rules. The input is the rules text, a NUL, and the
// listing; without a NUL it is all listing. In the listing, a byte 0xFE and
// the two after it, c and k, stand for c repeated (k % 128 + 1) * 2048
// times, so that a small input makes lines longer than a read block and
// listings of several. Each run uses real files in a private directory on
// a memory file system, and the copy is written from the writer's thread,
// as in the program.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "listing/decide/classify.h"
#include "common/ascii.h"
#include "listing/pass/pass.h"
#include "listing/files/replace.h"
#include "rules/rules.h"
#include "screen/frame.h"
#include "screen/list_window.h"
#include "screen/panel.h"
#include "support/fake_device.h"
#include "support/memory_files.h"

namespace {

using namespace vmsel;

constexpr const char* kListing = "board.uls";

std::string g_dir;

// Every change to the screen must leave the cursor inside the window and
// the window on the screen.
class CheckingDevice : public testing::FakeDevice {
 public:
  void changed(const TextScreen& s) override {
    FUZZ_CHECK(1 <= s.left && s.left <= s.right && s.right <= TextScreen::kWidth);
    FUZZ_CHECK(1 <= s.top && s.top <= s.bottom && s.bottom <= TextScreen::kHeight);
    FUZZ_CHECK(s.left <= s.cx && s.cx <= s.right);
    FUZZ_CHECK(s.top <= s.cy && s.cy <= s.bottom);
  }
};

void put_file(const char* name, const std::string& data) {
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write_all(real_files(), fd, data));
  ::close(fd);
}

std::string get_file(const char* name) {
  std::string out;
  int fd = ::open(name, O_RDONLY);
  FUZZ_CHECK(fd >= 0);
  char buf[1 << 14];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

std::vector<std::string> names_here() {
  std::vector<std::string> out;
  DIR* d = ::opendir(".");
  FUZZ_CHECK(d != nullptr);
  while (dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.emplace_back(e->d_name);
  ::closedir(d);
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
    out.push_back(text.substr(start, end - start));
    start = end;
  }
  return out;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  return s;
}

struct Table {
  const char (*slots)[Rules::kEntryWidth + 1];
  int count, col;
};

// Whether a field of the line equals an entry of one of the tables, or
// its remark holds one of the words.
bool matches(const std::string& line, const Rules& r, const Table (&tables)[3],
             const char (*words)[Rules::kRemarkWidth + 1], int word_count) {
  auto on_line = [&](int col) { return col >= 1 && static_cast<std::size_t>(col) <= line.size(); };
  for (const Table& t : tables) {
    if (!on_line(t.col) || line.size() - (t.col - 1) < Rules::kEntryWidth) continue;
    std::string field = upper(line.substr(t.col - 1, Rules::kEntryWidth));
    for (int i = 0; i < t.count; ++i)
      if (field == upper(std::string(t.slots[i], Rules::kEntryWidth))) return true;
  }
  std::string remark = on_line(r.P_REM) ? upper(line.substr(r.P_REM - 1)) : "";
  for (int i = 0; i < word_count; ++i)
    if (remark.find(upper(std::string(words[i], strnlen(words[i], Rules::kRemarkWidth)))) != std::string::npos)
      return true;
  return false;
}

enum class Plain { kMarked, kKept, kByRules, kNot };

// The selection worked out the plain way, straight from the rules' tables,
// before the limits.
Plain decided(const std::string& line, const Rules& r) {
  if (line[0] == '*') return Plain::kMarked;
  if (line.size() < 15 || line[0] == 'R') return Plain::kNot;
  const Table keep[] = {
      {r.keepTO, r.aantKeepTO, r.P_TO}, {r.keepAD, r.aantKeepAD, r.P_AD}, {r.keepFROM, r.aantKeepFROM, r.P_FROM}};
  if (matches(line, r, keep, r.keepREM, r.aantKeepREM)) return Plain::kKept;
  if (r.PERSONAL == 0 && r.P_FLAG >= 1 && static_cast<std::size_t>(r.P_FLAG) <= line.size() &&
      line[r.P_FLAG - 1] == 'P')
    return Plain::kNot;
  const Table exclude[] = {{r.bufTO, r.aantTO, r.P_TO}, {r.bufAD, r.aantAD, r.P_AD}, {r.bufFROM, r.aantFROM, r.P_FROM}};
  return matches(line, r, exclude, r.bufREM, r.aantREM) ? Plain::kNot : Plain::kByRules;
}

bool selected(const std::string& line, const Rules& r) { return decided(line, r) != Plain::kNot; }

// The size field as strtol reads five bytes of it; a negative size counts 0.
std::uint32_t size_of(const std::string& line, int col) {
  if (col < 1 || static_cast<std::size_t>(col) > line.size()) return 0;
  std::string field = line.substr(col - 1, 5);
  long v = std::strtol(field.c_str(), nullptr, 10);
  return v < 0 ? 0 : static_cast<std::uint32_t>(v);
}

// Whether the line looks like a message: 15 bytes or more, digits where
// strtol reads the size, or a digit in the message number's columns.
bool message_like(const std::string& line, const Rules& r) {
  if (line.size() < 15) return false;
  if (r.P_SIZE >= 1 && static_cast<std::size_t>(r.P_SIZE) <= line.size()) {
    const std::string field = line.substr(r.P_SIZE - 1, 5);
    char* end;
    std::strtol(field.c_str(), &end, 10);
    if (end != field.c_str()) return true;
  }
  if (r.P_MES < 1 || static_cast<std::size_t>(r.P_MES) > line.size()) return false;
  std::size_t width = std::string::npos;
  for (int c : {r.P_FLAG, r.P_SIZE, r.P_TO, r.P_AD, r.P_FROM, r.P_DATE, r.P_REM})
    if (c > r.P_MES) width = std::min<std::size_t>(width, static_cast<std::size_t>(c - r.P_MES));
  const std::string number = line.substr(r.P_MES - 1, width);
  return std::any_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string tmpl = std::string(base) + "/vmsel-fuzz-XXXXXX";
  FUZZ_CHECK(::mkdtemp(tmpl.data()) != nullptr);
  g_dir = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
  return 0;
}

namespace {

// The run keeps "TEMP.$$$" in the current directory, but libFuzzer reads and
// writes its corpus relative to the directory it was started in: each input
// runs in the private directory and goes back afterwards.
class InPrivateDir {
 public:
  InPrivateDir() : back_(::open(".", O_RDONLY | O_DIRECTORY)) {
    FUZZ_CHECK(back_ >= 0 && ::chdir(g_dir.c_str()) == 0);
  }
  ~InPrivateDir() {
    FUZZ_CHECK(::fchdir(back_) == 0);
    ::close(back_);
  }

 private:
  int back_;
};

void run_one(const std::string& input);

// Whether a line begins with a key of the rules file, in any case: a
// listing in which more lines do than look like messages is refused.
bool begins_with_key(const std::string& line) {
  static const char* const kKeys[] = {"T>", "A>", "F>",       "R>",      ">PERSONAL", ">POSTST",
                                      "+T>", "+A>", "+F>", "+R>", ">MAXSIZE", ">MAXGET"};
  for (const char* key : kKeys) {
    const std::size_t n = std::strlen(key);
    bool same = line.size() >= n;
    for (std::size_t i = 0; same && i < n; ++i) same = ascii_upper(line[i]) == key[i];
    if (same) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InPrivateDir here;
  run_one(std::string(reinterpret_cast<const char*>(data), size));
  ::unlink(kListing);
  return 0;
}

namespace {

std::string expanded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\xfe' && i + 2 < text.size()) {
      out.append((static_cast<unsigned char>(text[i + 2]) % 128 + 1) * 2048, text[i + 1]);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void run_one(const std::string& input) {
  std::size_t nul = input.find('\0');
  const std::string rules_text = nul == std::string::npos ? "" : input.substr(0, nul);
  const std::string listing = expanded(nul == std::string::npos ? input : input.substr(nul + 1));

  Rules rules;
  {
    testing::StringFiles rf(rules_text);
    DosReader in(rf, 0);
    read_rules(in, rules);
  }
  put_file(kListing, listing);

  // What the run should do, worked out the plain way. A byte-order mark
  // that begins the first line, where more follows it, is kept, and the
  // line is read after it.
  std::string decoded = fuzz::dos_decoded(listing);
  const std::size_t first_end = decoded.find('\n');
  const std::size_t first_size = first_end == std::string::npos ? decoded.size() : first_end + 1;
  const std::string bom = decoded.rfind("\xEF\xBB\xBF", 0) == 0 && first_size > 3 ? "\xEF\xBB\xBF" : "";
  decoded.erase(0, bom.size());
  const std::vector<std::string> in_lines = lines_of(decoded);
  std::string want = bom;
  std::uint64_t get = 0, tot = 0, keys = 0, messages = 0, newly_marked = 0;
  std::uint32_t last = 0;
  for (std::string line : in_lines) {
    const bool key = begins_with_key(line);
    keys += key ? 1 : 0;
    const Plain how = decided(line, rules);
    bool sel = how != Plain::kNot;
    if (how == Plain::kByRules) {
      // The limits, on the size the line has once marked, in wide numbers.
      std::string marked = line;
      marked[0] = '*';
      const unsigned __int128 size = size_of(marked, rules.P_SIZE);
      if (rules.MAXSIZE > 0 && size > static_cast<unsigned __int128>(rules.MAXSIZE)) sel = false;
      // A budget held at the largest is no limit.
      if (rules.MAXGET > 0 && rules.MAXGET < INT64_MAX && get + size > static_cast<unsigned __int128>(rules.MAXGET))
        sel = false;
    }
    newly_marked += sel && line[0] != '*' ? 1 : 0;
    if (sel) line[0] = '*';
    if (!key && message_like(line, rules)) ++messages;
    want += line;
    last = size_of(line, rules.P_SIZE);
    if (sel) get += last;
    if (sel || (line.size() >= 15 && line[0] == 'R')) tot += last;
  }
  const bool nul_bytes = decoded.find('\0') != std::string::npos;
  const bool holds_rules = !nul_bytes && keys > messages;
  const bool refused = nul_bytes || holds_rules || (newly_marked > 0 && messages == 0);

  CheckingDevice dev;
  Console con(dev);
  ListWindow list(con);
  ScratchFiles scratch;
  Tally tally;
  {
    RunFiles rf(real_files(), scratch, kListing);
    draw_frame(con, upcase_ascii(kListing));
    Outcome o = listing_pass(rf, rules, list, tally);
    if (refused) {
      FUZZ_CHECK(o.kind == (holds_rules ? Outcome::kListingHoldsRules : Outcome::kNotAListing));
      scratch.remove_all(real_files());
      const std::vector<std::string> names = names_here();
      FUZZ_CHECK(names.size() == 1 && names[0] == kListing);
      FUZZ_CHECK(get_file(kListing) == listing);
      return;
    }
    FUZZ_CHECK(o.kind == Outcome::kDone);
    FUZZ_CHECK(con.screen.left == 1 && con.screen.top == 3 && con.screen.right == 80 && con.screen.bottom == 22);
    draw_panel(con, tally, 1);
    o = replace_listing(rf);
    if (o.failed()) std::fprintf(stderr, "run ended with: %s\n", reason_of(o).c_str());
    FUZZ_CHECK(!o.failed());
    restore_screen(con);
  }

  // The listing keeps its name and every line; only column 1 of the
  // selected ones changes.
  const std::vector<std::string> names = names_here();
  FUZZ_CHECK(names.size() == 1 && names[0] == kListing);
  FUZZ_CHECK(get_file(kListing) == fuzz::dos_encoded(want));
  FUZZ_CHECK(tally.getBYTES == get);
  FUZZ_CHECK(tally.totBYTES == tot);
  FUZZ_CHECK(tally.aanBYTES == last);

  // The classifier, on its own, agrees line by line.
  Classifier classifier(rules);
  for (const std::string& line : in_lines) FUZZ_CHECK((classifier.verdict(line).category == kSelected) == selected(line, rules));
}

}  // namespace
