#pragma once

#include <string>
#include <string_view>

namespace vmsel::check {

// Text from a rules file or a listing in single quotes, so that blanks at
// either end can be seen; a tab is shown as \t, a quote as \', a
// backslash as \\ and any other byte outside printable ASCII as \xNN, so
// the output stays plain ASCII whatever the files hold.
std::string quoted(std::string_view text);
// The same without the quotes, a quote as itself: for a tab-separated
// field.
std::string visible(std::string_view text);

// " (2 trailing blanks)", " (1 trailing tab)", " (3 trailing blanks and
// tabs)" for text that ends in blanks or tabs; empty otherwise.
std::string trailing_note(std::string_view text);

// Blanks and tabs at the start and at the end of text.
std::size_t leading_blanks(std::string_view text);
std::size_t trailing_blanks(std::string_view text);

// "1 blank", "2 tabs", "3 blanks and tabs": what a run of blanks and tabs
// holds.
std::string blanks_named(std::string_view run);

// "1 blank", "2 blanks": n and the noun, plural when n is not 1.
std::string count_of(std::size_t n, std::string_view noun);

}  // namespace vmsel::check
