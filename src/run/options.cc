#include "run/options.h"

#include <cstring>

#include "common/ascii.h"
#include "common/edit_distance.h"
#include "common/version.h"

namespace vmsel {

namespace {

enum class Word { kSummary, kReview, kFresh, kHelp, kVersion };

struct Spelling {
  std::string_view text;
  Word word;
};

// Every option as it may be typed, the long form of each first.
constexpr Spelling kSpellings[] = {
    {"--summary", Word::kSummary}, {"-s", Word::kSummary}, {"--review", Word::kReview}, {"-r", Word::kReview},
    {"--fresh", Word::kFresh},     {"--help", Word::kHelp}, {"-h", Word::kHelp},        {"--version", Word::kVersion},
};

const Spelling* spelling_of(std::string_view a) {
  for (const Spelling& s : kSpellings)
    if (s.text == a) return &s;
  return nullptr;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

RunArgs take_options(int arglengte, const char* const* argstring) {
  RunArgs out;
  bool options = true;
  for (int i = 0; i < arglengte; ++i) {
    const char* a = argstring[i];
    if (i == 0 || !options || a[0] != '-') {
      out.args.push_back(a);
      continue;
    }
    if (std::strcmp(a, "--") == 0) {
      options = false;
      continue;
    }
    const Spelling* s = spelling_of(a);
    if (s == nullptr) {
      if (out.unknown == nullptr) out.unknown = a;
      continue;
    }
    switch (s->word) {
      case Word::kSummary: out.summary = true; break;
      case Word::kReview: out.review = true; break;
      case Word::kFresh: out.fresh = true; break;
      case Word::kHelp:
        if (out.asked == Asked::kRun) out.asked = Asked::kHelp;
        break;
      case Word::kVersion:
        if (out.asked == Asked::kRun) out.asked = Asked::kVersion;
        break;
    }
  }
  return out;
}

// A letter in another case names its option; a long word one or two
// letters off, or the start of one, with either number of dashes, names
// the long option nearest it. A letter of no option is too short to guess
// from.
std::string_view meant_option(std::string_view word) {
  for (const Spelling& s : kSpellings)
    if (same_ignoring_case(word, s.text)) return s.text;
  const std::size_t dashes = word.substr(0, 2) == "--" ? 2 : 1;
  const std::string body = lower_ascii(word.substr(dashes));
  if (body.size() == 1) return dashes == 2 ? meant_option(word.substr(1)) : std::string_view{};
  std::string_view best;
  std::size_t nearest = 3;
  for (const Spelling& s : kSpellings) {
    if (s.text.substr(0, 2) != "--") continue;
    const std::string_view name = s.text.substr(2);
    // The start of one, as a shortened option is typed.
    if (body.size() >= 3 && name.substr(0, body.size()) == body) return s.text;
    if (const std::size_t d = edit_distance(body, name); d < nearest) {
      nearest = d;
      best = s.text;
    }
  }
  return best;
}

std::string version_line() { return std::string("VMSEL41b ") + VMSEL_VERSION + "\n"; }

}  // namespace vmsel
