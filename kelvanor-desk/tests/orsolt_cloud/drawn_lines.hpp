#pragma once
// The lines of text a root window draws, found by their text, to read the font and colour they
// were drawn in.

#include "support/root_window.hpp"
#include "ui-framework/scene.hpp"

#include <string_view>

namespace kelvanor::desk::testing {

// The first line drawn with exactly `text` in a new frame, or null.
inline const kui::TextPrimitive* drawn_line(RootWindow& w, std::string_view text) {
    w.settle();
    for (const kui::TextPrimitive* drawn : w.window.scene().all<kui::TextPrimitive>())
        if (drawn->line.text() == text)
            return drawn;
    return nullptr;
}

// The weight of the line drawn with `text`; 0 when no such line is drawn.
inline int drawn_weight(RootWindow& w, std::string_view text) {
    const kui::TextPrimitive* drawn = drawn_line(w, text);
    return drawn && !drawn->line.runs().empty() ? drawn->line.runs().front().font.weight.value : 0;
}

}  // namespace kelvanor::desk::testing
