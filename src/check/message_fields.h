#pragma once

#include <string_view>

#include "rules/rules.h"

namespace vmsel::check {

// The message number of a listing line: the field at P_MES, up to the next
// column of the table or the line's end, without its blanks and line
// feed; empty when the line has none, or no digit there.
std::string_view message_number(std::string_view line, const Rules& rules);
// The same with the field's width (up to the next column) worked out once
// by message_width, for a listing's lines one after another.
std::size_t message_width(const Rules& rules);
std::string_view message_number(std::string_view line, const Rules& rules, std::size_t width);

// A line of 15 characters or more that is no message: its size field holds
// no number and its message number no digit, as a header line such as
// "HAMNET-BBS  listing for PA9NC". VMSEL41b marks such a line as selected.
bool looks_like_no_message(std::string_view line, const Rules& rules);

}  // namespace vmsel::check
