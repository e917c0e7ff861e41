#pragma once

#include <string_view>

#include "listing/classify.h"
#include "rules/rules.h"

namespace vmsel {

// The message number of a listing line: the field at P_MES, up to the next
// column of the table or the line's end, without its blanks and line
// feed; empty when the line has none.
std::string_view message_number(std::string_view line, const Rules& rules);

// Whether the message number holds a digit.
bool number_has_digit(std::string_view line, const Rules& rules);

// Whether a line looks like a message: 15 bytes or more, line feed
// included, with digits in its size field (size_digits, as the size is
// read) or a digit in its message number. A header such as "HAMNET-BBS
// listing for PA9NC" does not, nor does a rules file's line.
inline bool looks_like_message(std::string_view line, const Rules& rules, bool size_digits) {
  return line.size() >= kShortLimit && (size_digits || number_has_digit(line, rules));
}
bool looks_like_message(std::string_view line, const Rules& rules);

}  // namespace vmsel
