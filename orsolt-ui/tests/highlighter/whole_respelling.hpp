#pragma once
// The parse text of a whole script, respelled at once: what the line-by-line respelling after
// edits must come to.

#include <string>
#include <string_view>

#include "highlighter/luau_parse_text.hpp"

namespace orsolt::ui {

inline std::string whole_parse_text(std::string_view text) {
    const Rope rope(text);
    LuauRespelling respelling;
    respelling.reset(rope);
    return respelling.spelled(rope);
}

}  // namespace orsolt::ui
