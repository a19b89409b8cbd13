#pragma once
// The Lua grammar lacks some Luau syntax, and its error recovery over many such places grows
// with the script (a 10,000-line script with compound assignments takes seconds). The parser
// is therefore given a copy of the text in which Luau-only forms are spelled as Lua of the
// same length: compound assignments ("+=" as " =") and interpolated strings (backticks as
// double quotes). Offsets stay the same, so the tree describes the user's text.

#include <string>
#include <string_view>

#include "orsolt-ui/highlighter/syntax_highlighter.hpp"

namespace orsolt::ui {

std::string lua_parse_text(std::string_view text);

// The one edit that turns `before` into `after` (their common prefix and suffix left out).
SyntaxEdit edit_between(std::string_view before, std::string_view after);

}  // namespace orsolt::ui
