#pragma once

#include <string>
#include <string_view>

#include "listing/decide/explain.h"
#include "rules/rules.h"

namespace vmsel {

// The fields a rule can be made of.
enum class RuleField : std::uint8_t { kTo, kAd, kFrom, kRemark };

// The key of a rule of that field: an exclusion, or with keep a keep.
const KeyRow& rule_key(RuleField field, bool keep);

// The six bytes of the field as the line (without its line feed) holds
// them from its column, as far as the line goes; false where the line ends
// before the column.
bool field_text(const Rules& rules, std::string_view line, RuleField field, std::string& out);

// A rules line made from a listing line: the key, then the field less the
// blanks at its end (the reader pads them back), or the word as typed. Or
// why it cannot be made: the field is missing, all blanks or holds a
// control byte, its list holds the entry already (naming the rules-file
// line, in rules_name) or is full.
struct NewRule {
  std::string line;     // without a line end
  std::string refused;  // empty where line is made
};
NewRule new_rule(const Rules& rules, const RuleOrigins& origins, std::string_view rules_name, std::string_view line,
                 bool keep, RuleField field, std::string_view word = {});

}  // namespace vmsel
