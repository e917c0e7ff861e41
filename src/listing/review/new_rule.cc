/*
 * Makes the text of one rules line from a field of a listing line or from a typed word, or gives
 * the reason it cannot. The key's row leads to the column, the list and its count, so exclusions
 * and keeps take the same path. The value is tested for being empty, then for control bytes, then
 * against the entries its list holds, and last for room in that list. The rules themselves are
 * left as they are: adding the line is up to the caller.
 */
#include "listing/review/new_rule.h"

#include <algorithm>

#include "common/ascii.h"

namespace vmsel {

namespace {

// Both arrays are indexed by the value of a RuleField, so their order must stay that of the enum.
constexpr RuleKey kExclusions[] = {RuleKey::kTo, RuleKey::kAd, RuleKey::kFrom, RuleKey::kRemark};
constexpr RuleKey kKeeps[] = {RuleKey::kKeepTo, RuleKey::kKeepAd, RuleKey::kKeepFrom, RuleKey::kKeepRemark};

// A byte no rules line can hold as it is: a line end, a Ctrl-Z, which
// ends the file for the reader, a NUL, which the reader refuses; a tab is
// text.
bool unwritable_byte(char c) {
  // Where char is signed, a byte of 0x80 or more is negative and would pass for one below 0x20
  // without the cast.
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t') || u == 0x7F;
}

std::string list_name(const KeyRow& key) {
  return std::string(key.role == Role::kKeep ? "keep " : "") + std::string(key.name);
}

}  // namespace

const KeyRow& rule_key(RuleField field, bool keep) {
  const auto i = static_cast<std::size_t>(field);
  return row_of(keep ? kKeeps[i] : kExclusions[i]);
}

bool field_text(const Rules& rules, std::string_view line, RuleField field, std::string& out) {
  out.clear();
  const int column = rules.*rule_key(field, false).column;
  if (column < 1 || static_cast<std::size_t>(column) > line.size()) return false;
  // Columns count from 1, and substr stops at the line's end: column 70 of a 72-byte line gives
  // three bytes.
  out = std::string(line.substr(static_cast<std::size_t>(column) - 1, Rules::kEntryWidth));
  return true;
}

NewRule new_rule(const Rules& rules, const RuleOrigins& origins, std::string_view rules_name, std::string_view line,
                 bool keep, RuleField field, std::string_view word) {
  const KeyRow& key = rule_key(field, keep);
  const bool remark = field == RuleField::kRemark;
  std::string value;
  if (remark) {
    value = std::string(word);
    if (value.empty()) return {{}, "no word typed: an empty word would be found in every remark"};
  } else {
    if (!field_text(rules, line, field, value))
      return {{}, "the line ends before its " + std::string(key.name) + " field"};
    // For a field of blanks alone the search gives npos, and npos + 1 is 0, so the whole value is
    // erased and the next test refuses it.
    value.erase(value.find_last_not_of(' ') + 1);
    if (value.empty()) return {{}, "its " + std::string(key.name) + " field is all blanks"};
  }
  if (std::any_of(value.begin(), value.end(), unwritable_byte))
    return {{}, (remark ? "the word" : "its " + std::string(key.name) + " field") +
                    " holds a control byte, which a rules file cannot hold"};
  NewRule made{std::string(key.spelling) + value, {}};
  // The reader takes the key in any case; the file has it as the key table
  // spells it.
  const int count = rules.*key.count;
  // Column entries are compared at their full width, so "ABC" is padded to six bytes before it is
  // held against the slots; a remark keeps its own length.
  std::string stored = value;
  if (!remark) stored.resize(Rules::kEntryWidth, ' ');
  const std::string up = upcase_ascii(stored);
  const auto& from = origins.entries_of(key.key);
  for (int slot = 0; slot < count; ++slot) {
    if (upcase_ascii(std::string(stored_value(rules, key, slot))) != up) continue;
    const auto at = static_cast<std::size_t>(slot);
    // An entry without a noted origin gives 0, and the message then leaves the line number out.
    const int on = at < from.size() ? from[at].line : 0;
    return {{}, made.line + " is already in " + std::string(rules_name) +
                    (on > 0 ? " line " + std::to_string(on) : "")};
  }
  // Tested after the search for a duplicate, so an entry already in a full list is reported as
  // present.
  if (count >= Rules::kSlots) return {{}, "the " + list_name(key) + " list is full"};
  return made;
}

}  // namespace vmsel
