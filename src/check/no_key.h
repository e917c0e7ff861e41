#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vmsel::check {

// For a rules line that no key took (text less its line feed): a warning
// when it looks meant as a rule, a key after blanks or a misspelt key;
// nothing for a comment.
std::optional<std::string> no_key_warning(std::string_view text);

}  // namespace vmsel::check
