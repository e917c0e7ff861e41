#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listing/decide/classify.h"
#include "listing/decide/tally.h"
#include "rules/rules.h"

namespace vmsel {

// Where a rule in force was read: the line and its text (the piece as
// read, less its line feed); line 0 where the file did not set it.
struct Origin {
  int line = 0;
  std::string text;
};

// Where each rule in force came from, so a line's decision can name the
// rules-file line that made it.
struct RuleOrigins {
  // Per list (by the list index of its key), the origin of each stored
  // entry, by slot: at most 100 each, as the lists.
  std::array<std::vector<Origin>, kLists> entries;
  // By key (key_index): the line that set a number or limit key's value in
  // force.
  std::array<Origin, kKeyCount> settings;

  const std::vector<Origin>& entries_of(RuleKey key) const {
    return entries[static_cast<std::size_t>(row_of(key).list)];
  }
  const Origin& origin_of(RuleKey key) const { return settings[key_index(key)]; }
  Origin& origin_of(RuleKey key) { return settings[key_index(key)]; }
};

// The origin of the rule that decided a verdict; nullptr where no rule did.
const Origin* decided_by(const RuleOrigins& origins, const Verdict& v);

// Where explain_line's text for v names the rules-file line that decided
// it, as it names it ("B.CFG:9 'T>WX'", at the text's end); empty where no
// line did.
std::string rule_cited(const RuleOrigins& origins, std::string_view rules_name, const Verdict& v);

// Notes the origin of what one rules line put in force (text without its
// line feed): an entry stored, a number or limit read.
void note_origin(RuleOrigins& origins, int line_no, std::string_view text, const LineEffect& effect);

// Notes the origins as the rules reader reads the file.
class OriginRecorder : public RulesObserver {
 public:
  explicit OriginRecorder(RuleOrigins& origins) : origins_(origins) {}
  void piece(int line_no, std::string_view piece, const LineEffect& effect) override;

 private:
  RuleOrigins& origins_;
};

// Where an upper-case word stands in text from from on, ignoring ASCII
// case, as the dry run says where a remark word was found; npos for
// nowhere.
std::size_t find_upper(std::string_view text, std::string_view word, std::size_t from = 0);

// Text from a rules file or a listing in single quotes, so that blanks at
// either end can be seen; a tab is shown as \t, a quote as \', a
// backslash as \\ and any other byte outside printable ASCII as \xNN, so
// the output stays plain ASCII whatever the files hold.
std::string quoted(std::string_view text);
// The same without the quotes, a quote as itself: for a tab-separated
// field.
std::string visible(std::string_view text);
// quoted's text (in_quotes) or visible's, written from p on, for a writer
// that fills its own buffer: at most kShownWidth bytes for each of text's.
// Where the written text ends. Inline, as rows are written with it.
inline constexpr std::size_t kShownWidth = 4;
// Whether a byte is shown as itself: printable ASCII but the backslash
// (and, in quotes, the quote).
constexpr std::array<bool, 256> shown_as_itself(bool in_quotes) {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = c != '\\' && !(in_quotes && c == '\'');
  return plain;
}
inline constexpr std::array<bool, 256> kShownAsItself = shown_as_itself(false);
inline constexpr std::array<bool, 256> kQuotedAsItself = shown_as_itself(true);
// The escape of a byte not shown as itself.
char* put_escaped(char* p, unsigned char c);
inline char* put_shown(char* p, std::string_view text, bool in_quotes) {
  const std::array<bool, 256>& as_itself = in_quotes ? kQuotedAsItself : kShownAsItself;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (as_itself[c]) {
      *p++ = ch;
    } else {
      p = put_escaped(p, c);
    }
  }
  return p;
}

// "1 blank", "2 blanks": n and the noun, plural when n is not 1.
std::string count_of(std::size_t n, std::string_view noun);

// A limit as a user reads it: "off" for 0 or less, else in the unit its
// key's number counts without one where it is a whole number of them (Kb
// for >MAXGET), else in bytes: "2 Kb", "6144 bytes".
std::string limit_text(RuleKey key, std::int64_t bytes);

// Why a line got its verdict, as one text: "excluded: TO 'WX    ', by
// B.CFG:9 'T>WX'", "selected: 1200 bytes". line is the line as marked,
// size the size read from it, before the sums as they stood before it (an
// excluded line is in no sum, so the sums after it do as well), and
// rules_name the rules file's name as the text gives it. Appended to out.
void explain_line(std::string& out, const Rules& rules, const RuleOrigins& origins, std::string_view rules_name,
                  std::string_view line, const Verdict& v, std::uint32_t size, const Tally& before);

}  // namespace vmsel
