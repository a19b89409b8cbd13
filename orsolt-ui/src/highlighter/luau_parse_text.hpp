#pragma once
// The Lua grammar lacks some Luau syntax, and its error recovery over many such places grows
// with the script (a 10,000-line script with compound assignments takes seconds). The parser
// therefore reads the text with Luau-only forms spelled as Lua of the same length: compound
// assignments ("+=" as " =") and interpolated strings (backticks as double quotes), kept as a
// list of the bytes read otherwise. Offsets stay the same, so the tree describes the user's
// text.
//
// After an edit only the edited lines are respelled, and the lines after them as long as the
// lexical state at their start (code, inside a long bracket, inside a quoted string) differs
// from what it was before the edit: an edit that opens a long comment respells to its end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "highlighter/syntax_parse.hpp"
#include "orsolt-ui/highlighter/syntax_highlighter.hpp"
#include "orsolt-ui/input/rope.hpp"

namespace orsolt::ui {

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
    // Respells all of `text`.
    void reset(const Rope& text);
    // The respelling describes the text before `edit`, `text` is the text after it. Brings the
    // respelling in step and returns the edit widened over every byte the parser reads
    // differently. None when the edit does not fit the text: it is then respelled whole.
    std::optional<SyntaxEdit> apply(const SyntaxEdit& edit, const Rope& text);

    // The bytes the parser reads in place of the text's own, by offset.
    const std::vector<RespelledByte>& bytes() const { return respelled_; }
    // The text as the parser reads it.
    std::string spelled(const Rope& text) const;

  private:
    std::vector<LuauLineState> line_states_;
    std::vector<RespelledByte> respelled_;
    std::size_t length_ = 0;  // of the text described
};

}  // namespace orsolt::ui
