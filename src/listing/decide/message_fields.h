#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "listing/decide/classify.h"
#include "rules/rules.h"

namespace vmsel {

// The message number of a listing line: the field at P_MES, up to the next
// column of the table or the line's end, without its blanks and line
// feed; empty when the line has none, or no digit there.
std::string_view message_number(std::string_view line, const Rules& rules);
// The same with the field's width (up to the next column) worked out once
// by message_width, for a listing's lines one after another.
std::size_t message_width(const Rules& rules);
std::string_view message_number(std::string_view line, const Rules& rules, std::size_t width);

// Whether the size field holds digits, or the message number a digit.
bool size_or_number_digits(std::string_view line, const Rules& rules);

// Whether a line looks like a message: 15 bytes or more, line feed
// included, with digits in its size field (as the size is read) or a digit
// in its message number. A header such as "HAMNET-BBS  listing for PA9NC"
// does not, nor does a rules file's line. size is the size read_size read
// from the line: where it is not 0 there were digits, and the fields need
// not be read again.
inline bool looks_like_message(std::string_view line, const Rules& rules, std::uint32_t size) {
  return line.size() >= kShortLimit && (size != 0 || size_or_number_digits(line, rules));
}
bool looks_like_message(std::string_view line, const Rules& rules);

// Whether a line (less its line feed) is shaped as a listing's message
// line under the given columns: 15 bytes or more, a blank, '*' or 'R' in
// column 1, a blank in column 2, and in the size field blanks, then digits
// to its end. Stricter than looks_like_message: a rules file's comment is
// seldom shaped so, and a listing's message line always is.
bool listing_shaped(std::string_view text, const Rules& rules);

}  // namespace vmsel
