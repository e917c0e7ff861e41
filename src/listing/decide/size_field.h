#pragma once

#include <cstdint>
#include <string_view>

namespace vmsel {

// Width of the size field; it ends after five characters.
constexpr std::size_t kSizeWidth = 5;

// The message size at 1-based column col: white space skipped, a sign
// allowed, digits up to the first other byte; 0 without digits or when the
// field lies off the line. A negative size is no size and counts 0.
std::uint32_t read_size(std::string_view line, int col);
// Whether read_size finds digits there: the field holds a number.
bool size_written(std::string_view line, int col);

}  // namespace vmsel
