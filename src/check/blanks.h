#pragma once

#include <string>
#include <string_view>

#include "listing/decide/explain.h"

namespace vmsel::check {

// " (2 trailing blanks)", " (1 trailing tab)", " (3 trailing blanks and
// tabs)" for text that ends in blanks or tabs; empty otherwise.
std::string trailing_note(std::string_view text);

// Blanks and tabs at the start and at the end of text.
std::size_t leading_blanks(std::string_view text);
std::size_t trailing_blanks(std::string_view text);

// "1 blank", "2 tabs", "3 blanks and tabs": what a run of blanks and tabs
// holds.
std::string blanks_named(std::string_view run);

}  // namespace vmsel::check
