#pragma once
// The Lua grammar lacks some Luau syntax, and its error recovery over many such places grows
// with the script (a 10,000-line script with compound assignments takes seconds). The parser
// is therefore given a copy of the text in which Luau-only forms are spelled as Lua of the
// same length: compound assignments ("+=" as " =") and interpolated strings (backticks as
// double quotes). Offsets stay the same, so the tree describes the user's text.
//
// After an edit only the edited lines are respelled, and the lines after them as long as the
// lexical state at their start (code, inside a long bracket, inside a quoted string) differs
// from what it was before the edit: an edit that opens a long comment respells to its end.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orsolt-ui/highlighter/syntax_highlighter.hpp"

namespace orsolt::ui {

std::string lua_parse_text(std::string_view text);

// The one edit that turns `before` into `after` (their common prefix and suffix left out).
SyntaxEdit edit_between(std::string_view before, std::string_view after);

// What respelling needs to know of the text at a line start.
struct LuauLineState {
    enum class Kind : std::uint8_t { code, long_bracket, quoted, unknown };
    Kind kind = Kind::code;
    std::uint32_t level = 0;  // of the long bracket
    friend bool operator==(const LuauLineState&, const LuauLineState&) = default;
};

class LuauRespelling {
  public:
    // Respells all of `text` into `parse_text`.
    void reset(std::string_view text, std::string& parse_text);
    // `parse_text` is the respelling of the text before `edit`, `text` the text after it. Brings
    // `parse_text` in step and returns the edit widened over every byte of it that changed.
    SyntaxEdit apply(const SyntaxEdit& edit, std::string_view text, std::string& parse_text);

  private:
    std::vector<LuauLineState> line_states_;
};

}  // namespace orsolt::ui
