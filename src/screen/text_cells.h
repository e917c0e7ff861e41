#pragma once

#include <string>

namespace vmsel {

// The code-page-437 cells that show text (a name as the user's locale reads
// it, see locale_chars) on the screen: a character the code page has as its
// byte, a control as the escape `ls -b` writes ("\033", "\a"), so it never
// acts on the console, and '?' for a character the code page lacks or a
// byte that was no character.
std::string text_cells(const std::u32string& chars);

}  // namespace vmsel
