/*
 * Turns a Verdict into text saying why a line was selected, excluded or only counted, and cites
 * the rules file line behind it. OriginRecorder::piece passes each rules line to note_origin,
 * which keeps its number and text in RuleOrigins. explain_line later picks the wording by
 * Verdict::reason, and why_decided finds the origin through decided_by. Origins must be noted in
 * the order the entries are stored, since Verdict::entry indexes both lists.
 */
#include "listing/decide/explain.h"

#include "common/ascii.h"
#include "listing/decide/field.h"
#include "listing/decide/figures.h"

namespace vmsel {

// Writes two to four bytes with no terminator and returns the place after them, so p needs room
// for four: a tab becomes \t, byte 0x1F becomes \x1F.
char* put_escaped(char* p, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  *p++ = '\\';
  if (c == '\t') {
    *p++ = 't';
  } else if (c == '\\' || c == '\'') {
    *p++ = static_cast<char>(c);
  } else {
    *p++ = 'x';
    *p++ = kHex[c >> 4];
    *p++ = kHex[c & 0xF];
  }
  return p;
}

namespace {

std::string shown(std::string_view text, bool in_quotes) {
  std::string out(kShownWidth * text.size(), '\0');
  out.resize(static_cast<std::size_t>(put_shown(out.data(), text, in_quotes) - out.data()));
  return out;
}

std::string by(std::string_view rules_name, const Origin& o) {
  return std::string(rules_name) + ":" + std::to_string(o.line) + " " + quoted(o.text);
}

// What in the line the entry or word of a list key matched, or the setting
// that excluded it.
std::string why_decided(const Rules& r, const RuleOrigins& origins, std::string_view rules_name,
                        std::string_view line, const Verdict& v, const Tally& tally, std::uint32_t size) {
  // decided_by can return null, so v must name a rule and, for a list key, an entry index, as
  // Classifier::decide fills them in.
  const Origin& o = *decided_by(origins, v);
  const KeyRow& key = row_of(v.rule);
  const std::string name(key.name);
  if (key.read_as == ReadAs::kNumber)
    return "flag P, by " + (o.line == 0 ? name + " 0, the default" : by(rules_name, o));
  if (key.read_as == ReadAs::kLimit) {
    const LimitRow& limit = key.limit;
    if (limit.on == Limited::kSize)
      return count_of(size, "byte") + ", over " + std::string(limit.title) + ", by " + by(rules_name, o);
    return "would take Get past " + limit_text(v.rule, r.*limit.bytes) + " (" + get_text(tally.getBYTES) +
           " got so far), by " + by(rules_name, o);
  }
  if (key.read_as == ReadAs::kEntry)
    return name + " " + quoted(field_at(line, r.*key.column, Rules::kEntryWidth)) + ", by " + by(rules_name, o);
  const std::string_view word = stored_value(r, key, v.entry);
  const std::string up = upcase_ascii(std::string(word));
  if (up.empty()) return "the empty " + name + " word is found in every " + name + ", by " + by(rules_name, o);
  const std::string_view remark = field_at(line, r.*key.column, std::string_view::npos);
  const std::size_t at = find_upper(remark, up);
  // The line may be just the head of a long one whose remark explain_long searched in pieces; a
  // word past the head is quoted from the rules instead.
  if (at == std::string_view::npos) return name + " word " + quoted(word) + ", by " + by(rules_name, o);
  // The offset counts from 0 within the remark, so a remark at column 40 with the word 5 bytes in
  // gives column 45.
  return name + " holds " + quoted(remark.substr(at, up.size())) + " at column " +
         std::to_string(static_cast<std::size_t>(r.*key.column) + at) + ", by " + by(rules_name, o);
}

}  // namespace

// Null means that no rule or entry decided. Otherwise the pointer leads into origins or to a
// static, so it must not be kept while origins' lists grow.
const Origin* decided_by(const RuleOrigins& origins, const Verdict& v) {
  if (v.rule == RuleKey::kNone) return nullptr;
  const KeyRow& key = row_of(v.rule);
  if (key.read_as == ReadAs::kNumber || key.read_as == ReadAs::kLimit) return &origins.origin_of(v.rule);
  if (key.list < 0 || v.entry < 0) return nullptr;
  const auto& list = origins.entries[static_cast<std::size_t>(key.list)];
  // Rules filled without their origins noted name no line.
  static const Origin kUnknown;
  if (static_cast<std::size_t>(v.entry) >= list.size()) return &kUnknown;
  return &list[static_cast<std::size_t>(v.entry)];
}

std::string rule_cited(const RuleOrigins& origins, std::string_view rules_name, const Verdict& v) {
  const Origin* o = decided_by(origins, v);
  if (o == nullptr || (row_of(v.rule).read_as == ReadAs::kNumber && o->line == 0)) return {};
  return by(rules_name, *o);
}

void note_origin(RuleOrigins& origins, int line_no, std::string_view text, const LineEffect& e) {
  if (e.key == RuleKey::kNone) return;
  const KeyRow& key = row_of(e.key);
  switch (key.read_as) {
    case ReadAs::kEntry:
    case ReadAs::kWord:
      if (e.slot >= 0) origins.entries[static_cast<std::size_t>(key.list)].push_back({line_no, std::string(text)});
      break;
    case ReadAs::kNumber:
    case ReadAs::kLimit:
      // A key with a single value keeps just its latest origin, so a repeated setting is cited by
      // its last line.
      if (e.numbers > 0) origins.origin_of(e.key) = {line_no, std::string(text)};
      break;
    case ReadAs::kColumns: break;
  }
}

void OriginRecorder::piece(int line_no, std::string_view piece, const LineEffect& effect) {
  const bool lf = !piece.empty() && piece.back() == '\n';
  note_origin(origins_, line_no, piece.substr(0, piece.size() - (lf ? 1 : 0)), effect);
}

// The word must already be upper-cased, as only text is folded here. Adding the lengths, not
// subtracting them, keeps a word longer than text from wrapping around.
std::size_t find_upper(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && ascii_upper(text[i + k]) == word[k]) ++k;
    if (k == word.size()) return i;
  }
  return std::string_view::npos;
}

std::string quoted(std::string_view text) { return "'" + shown(text, true) + "'"; }

std::string visible(std::string_view text) { return shown(text, false); }

std::string limit_text(RuleKey key, std::int64_t bytes) {
  if (bytes <= 0) return "off";
  const LimitRow& limit = row_of(key).limit;
  // The name is tested first, so a row without a unit never reaches the division. With a unit of
  // 1024, 2048 bytes are given as 2 units but 2049 in bytes, so nothing is rounded.
  if (!limit.unit_name.empty() && bytes % limit.unit == 0)
    return std::to_string(bytes / limit.unit) + " " + std::string(limit.unit_name);
  return count_of(static_cast<std::size_t>(bytes), "byte");
}

std::string count_of(std::size_t n, std::string_view noun) {
  std::string out = std::to_string(n) + " ";
  out += noun;
  if (n != 1) out += 's';
  return out;
}

void explain_line(std::string& out, const Rules& rules, const RuleOrigins& origins, std::string_view rules_name,
                  std::string_view line, const Verdict& v, std::uint32_t size, const Tally& before) {
  const std::string bytes = count_of(size, "byte");
  switch (v.reason) {
    case Reason::kMarked: out += "selected, already marked: " + bytes; break;
    case Reason::kKept:
      out += "selected: kept, " + why_decided(rules, origins, rules_name, line, v, before, size);
      break;
    case Reason::kRules:
      // kRules with no rule is the default Verdict: no test excluded the line, so it is selected.
      if (v.rule != RuleKey::kNone) {
        out += "excluded: " + why_decided(rules, origins, rules_name, line, v, before, size);
        break;
      }
      out += "selected: " + bytes;
      break;
    case Reason::kRLine: out += "R-line: " + bytes + ", counted in the total only"; break;
    case Reason::kShort: {
      const bool lf = !line.empty() && line.back() == '\n';
      // The 15 repeats kShortLimit, so both must change together; line.size() is the length decide
      // compares with it.
      out += "short line: " + count_of(line.size(), "byte") + (lf ? " with its line feed" : "") + ", fewer than 15";
      break;
    }
  }
}

}  // namespace vmsel
