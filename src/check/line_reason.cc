/*
 * Writes the reason for a line's verdict straight into a buffer of the caller's. The constructor
 * prepares the text each rule is cited with, and works out the room the longest reason needs. For
 * a row, write chooses the wording by the verdict's reason, and why adds the part that depends on
 * the rule, looking up the prepared text through cited. The put functions check no bounds and add
 * no terminating NUL; each returns the new end, so calls chain and the caller must provide most()
 * bytes.
 */
#include "check/line_reason.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "common/ascii.h"
#include "listing/decide/field.h"
#include "listing/decide/figures.h"

namespace vmsel::check {

namespace {

// Room for any of the fixed words of a reason, its numbers and its quoted
// field (a six-byte entry field); a word found adds its own quoted length.
constexpr std::size_t kFixedRoom = 256;

char* put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Twenty digits hold the largest 64-bit value, 18446744073709551615, so the conversion cannot run
// out of room.
char* put_number(char* p, std::uint64_t n) { return std::to_chars(p, p + 20, n).ptr; }

// count_of in place.
char* put_count(char* p, std::uint64_t n, std::string_view noun) {
  p = put_number(p, n);
  *p++ = ' ';
  p = put(p, noun);
  // The plural goes on for 0 as well: "0 bytes", "1 byte", "2 bytes".
  if (n != 1) *p++ = 's';
  return p;
}

// quoted in place: at most kShownWidth bytes for each of text's, and the
// quotes.
char* put_quoted(char* p, std::string_view text) {
  *p++ = '\'';
  p = put_shown(p, text, true);
  *p++ = '\'';
  return p;
}

}  // namespace

LineReason::LineReason(const Rules& rules, const RuleOrigins& origins, std::string_view rules_name) : rules_(rules) {
  // A reason cites one rule at most, so the room needed is the longest text of any single rule,
  // not the sum over them.
  std::size_t longest = 0;
  const auto by = [&](const Origin& o) {
    std::string text = ", by " + std::string(rules_name) + ":" + std::to_string(o.line) + " " + quoted(o.text);
    longest = std::max(longest, text.size());
    return text;
  };
  for (const KeyRow& key : kKeys) {
    Cited& setting = settings_[key_index(key.key)];
    switch (key.read_as) {
      case ReadAs::kNumber: {
        const Origin& o = origins.origin_of(key.key);
        setting.by = o.line == 0 ? ", by " + std::string(key.name) + " 0, the default" : by(o);
        longest = std::max(longest, setting.by.size());
        break;
      }
      case ReadAs::kLimit:
        setting.by = by(origins.origin_of(key.key));
        // Only a limit on Get has an opening that can be prepared here. A size limit opens with
        // the line's own size, which why puts down.
        if (key.limit.on == Limited::kGet) {
          get_past_[key_index(key.key)] = "would take Get past " + limit_text(key.key, rules.*key.limit.bytes) + " (";
          longest = std::max(longest, setting.by.size() + get_past_[key_index(key.key)].size());
        }
        break;
      case ReadAs::kEntry:
      case ReadAs::kWord: {
        const std::vector<Origin>& list = origins.entries[static_cast<std::size_t>(key.list)];
        // A negative count is raised to 0 first, as the conversion would otherwise turn it into a
        // huge bound. The loop ends at the shorter of the origins and the stored entries.
        const std::size_t stored = static_cast<std::size_t>(std::max<int>(0, rules.*key.count));
        auto& slots = entries_[static_cast<std::size_t>(key.list)];
        for (std::size_t slot = 0; slot < list.size() && slot < stored; ++slot) {
          Cited c{by(list[slot]), {}, {}};
          if (key.read_as == ReadAs::kWord) {
            const std::string_view word = stored_value(rules, key, static_cast<int>(slot));
            c.upper = upcase_ascii(std::string(word));
            c.quoted = quoted(word);
            // Covers both wordings in why: the word quoted as the rules have it, or the line's own
            // bytes, each of which may take kShownWidth bytes when shown.
            longest = std::max(longest, c.by.size() + 2 * c.quoted.size() + kShownWidth * c.upper.size());
          }
          // Slots are added in order and none is skipped, so the verdict's entry number indexes
          // this vector directly.
          slots.push_back(std::move(c));
        }
        break;
      }
      case ReadAs::kColumns: break;
    }
  }
  most_ = kFixedRoom + longest;
}

const LineReason::Cited* LineReason::cited(const Verdict& v) const {
  const KeyRow& key = row_of(v.rule);
  if (key.read_as == ReadAs::kNumber || key.read_as == ReadAs::kLimit) return &settings_[key_index(v.rule)];
  // Only list rules get this far. One without a list, without an entry, or with an entry beyond
  // the known origins has no text to cite.
  if (key.list < 0 || v.entry < 0) return nullptr;
  const auto& slots = entries_[static_cast<std::size_t>(key.list)];
  if (static_cast<std::size_t>(v.entry) >= slots.size()) return nullptr;
  return &slots[static_cast<std::size_t>(v.entry)];
}

char* LineReason::why(char* p, std::string_view line, const Verdict& v, std::uint32_t size,
                      const Tally& before) const {
  const Cited* c = cited(v);
  if (c == nullptr) return nullptr;
  const KeyRow& key = row_of(v.rule);
  switch (key.read_as) {
    case ReadAs::kNumber: p = put(p, "flag P"); break;
    case ReadAs::kLimit:
      if (key.limit.on == Limited::kSize) {
        p = put_count(p, size, "byte");
        p = put(p, ", over ");
        p = put(p, key.limit.title);
      } else {
        // The figure closes the bracket the prepared text opened: with a value of 1 and the unit
        // Kb, "would take Get past 2 Kb (1 Kb got so far)".
        const GetFigure got = get_figure(before.getBYTES);
        p = put(p, get_past_[key_index(v.rule)]);
        p = put_number(p, got.value);
        *p++ = ' ';
        p = put(p, got.unit);
        p = put(p, " got so far)");
      }
      break;
    case ReadAs::kEntry:
      p = put(p, key.name);
      *p++ = ' ';
      // Shows the field as the line holds it; the rule's own text follows in the citation.
      p = put_quoted(p, field_at(line, rules_.*key.column, Rules::kEntryWidth));
      break;
    case ReadAs::kWord: {
      // An empty word matches any remark, so there is no place in the line to point to.
      if (c->upper.empty()) {
        p = put(p, "the empty ");
        p = put(p, key.name);
        p = put(p, " word is found in every ");
        p = put(p, key.name);
        break;
      }
      const int column = rules_.*key.column;
      const std::string_view remark = field_at(line, column, std::string_view::npos);
      const std::size_t at = find_upper(remark, c->upper);
      p = put(p, key.name);
      // The word decided the line but is not in the text at hand, as when a very long line is not
      // held whole. The rule's word is then named without a column.
      if (at == std::string_view::npos) {
        p = put(p, " word ");
        p = put(p, c->quoted);
        break;
      }
      p = put(p, " holds ");
      p = put_quoted(p, remark.substr(at, c->upper.size()));
      p = put(p, " at column ");
      // Columns count from 1 and at from 0, so their sum is a column again: a remark at column 32
      // with the word at offset 5 gives column 37.
      p = put_number(p, static_cast<std::size_t>(column) + at);
      break;
    }
    case ReadAs::kColumns: return nullptr;
  }
  return put(p, c->by);
}

char* LineReason::write(char* p, std::string_view line, const Verdict& v, std::uint32_t size,
                        const Tally& before) const {
  switch (v.reason) {
    case Reason::kMarked: return put_count(put(p, "selected, already marked: "), size, "byte");
    // A nullptr from why is passed on as it is; the words already put down are then to be ignored.
    case Reason::kKept: return why(put(p, "selected: kept, "), line, v, size, before);
    case Reason::kRules:
      if (v.rule != RuleKey::kNone) return why(put(p, "excluded: "), line, v, size, before);
      return put_count(put(p, "selected: "), size, "byte");
    case Reason::kRLine: return put(put_count(put(p, "R-line: "), size, "byte"), ", counted in the total only");
    case Reason::kShort: {
      // The size includes the line feed, so the text says so: "ABC" and its line feed give "short
      // line: 4 bytes with its line feed, fewer than 15".
      const bool lf = !line.empty() && line.back() == '\n';
      p = put_count(put(p, "short line: "), line.size(), "byte");
      if (lf) p = put(p, " with its line feed");
      return put(p, ", fewer than 15");
    }
  }
  return nullptr;
}

}  // namespace vmsel::check
