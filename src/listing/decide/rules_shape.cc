/*
 * Judges a rules file while it is being read, piece by piece. RulesLook::piece counts the piece in
 * the shape, notes what a limit key's line left unread, then hands the piece on. The two listing
 * tests read only the counts, so their answer is final once the last piece has been counted.
 */
#include "listing/decide/rules_shape.h"

#include "common/ascii.h"
#include "listing/decide/classify.h"
#include "listing/decide/explain.h"
#include "listing/decide/message_fields.h"

namespace vmsel {

namespace {

std::string_view past_blanks(std::string_view s) {
  while (!s.empty() && ascii_blank_or_tab(s.front())) s.remove_prefix(1);
  return s;
}

}  // namespace

void RulesShape::count(int line_no, std::string_view piece, const LineEffect& effect, const Rules& rules) {
  // Compared before last_line is updated, or continuation pieces of a long line would pass as new
  // lines.
  const bool first = line_no != last_line;
  last_line = line_no;
  if (effect.key != RuleKey::kNone) {
    ++key_lines;
    return;
  }
  const bool lf = !piece.empty() && piece.back() == '\n';
  // The first piece of a longer line is only a part of it.
  if (!first || (!lf && piece.size() >= kRulesPiece)) return;
  const std::string_view text = piece.substr(0, piece.size() - (lf ? 1 : 0));
  if (text.size() < kShortLimit) return;
  ++long_lines;
  // Qualified because the counter of the same name hides the function inside this struct.
  if (vmsel::listing_shaped(text, rules)) ++listing_shaped;
}

bool reads_as_listing(const RulesShape& s) {
  // Doubling avoids a rounded half: of 3 long lines, 2 shaped ones suffice (4 >= 3) but 1 does not
  // (2 >= 3).
  return s.key_lines == 0 && s.listing_shaped > 0 && s.listing_shaped * 2 >= s.long_lines;
}

bool refused_as_listing(const RulesShape& s) { return reads_as_listing(s) && s.listing_shaped >= 2; }

std::string limit_not_read(const KeyRow& key, std::string_view text, const LineEffect& e, std::int64_t now) {
  const std::string spelling(key.spelling);
  if (e.numbers == 0) {
    const std::string_view rest = past_blanks(text.substr(key.spelling.size()));
    std::string msg = quoted(spelling) + " without a number changes nothing: " + std::string(key.limit.title) +
                      " stays " + limit_text(key.key, now);
    if (!rest.empty()) msg += " (" + quoted(rest) + " is no number)";
    return msg;
  }
  const std::string_view last = e.unit.empty() ? e.number_text[0] : e.unit;
  // The pointer difference is valid only while the effect's number and unit are views into the
  // same buffer as text.
  const std::string_view after =
      past_blanks(text.substr(static_cast<std::size_t>(last.data() + last.size() - text.data())));
  if (after.empty()) return "";
  return quoted(after) + " after the " + (e.unit.empty() ? "number" : "unit") +
         " is not read: the limit is " + limit_text(key.key, now);
}

void RulesLook::piece(int line_no, std::string_view piece, const LineEffect& effect) {
  shape.count(line_no, piece, effect, rules_);
  if (effect.key != RuleKey::kNone) {
    const KeyRow& key = row_of(effect.key);
    if (key.read_as == ReadAs::kLimit) {
      const std::string_view text = piece.substr(0, piece.size() - (piece.back() == '\n' ? 1 : 0));
      std::string unread = limit_not_read(key, text, effect, rules_.*key.limit.bytes);
      // Written even when nothing is unread, so a later good line clears an earlier note for its
      // key; the emptiness test comes first in the braces, before the text is moved.
      limits_unread[key_index(effect.key)] = {unread.empty() ? 0 : line_no, std::move(unread)};
    }
  }
  if (also_ != nullptr) also_->piece(line_no, piece, effect);
}

}  // namespace vmsel
