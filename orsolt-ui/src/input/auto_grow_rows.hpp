#pragma once
// How many rows an auto-growing text area shows: the rows its text takes at the current wrap
// width, kept within the area's least and most rows.

#include "orsolt-ui/input/input_state.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace orsolt::ui {

// A text area grows with its text when it may show two rows or more; a single line, a code
// editor and an area whose most rows is one keep their height.
inline bool grows_with_text(const InputMode& mode) {
    return mode.kind == InputModeKind::multi_line && mode.max_rows >= 2;
}

// None for an input that does not grow with its text.
inline std::optional<std::size_t> auto_grow_rows(const InputState& state) {
    if (!grows_with_text(state.mode))
        return std::nullopt;
    // A least count above the most would be a mistake of the owner: the most wins.
    const std::size_t least = std::min(state.mode.min_rows, state.mode.max_rows);
    return std::clamp(state.display_row_count(), least, state.mode.max_rows);
}

// The rows the text element is given: an auto-growing area follows its text once it has been
// laid out (its rows before that are the ones it was made with).
inline std::size_t shown_rows(const InputState& state) {
    if (state.mode.kind != InputModeKind::multi_line)
        return 1;
    if (const auto grown = auto_grow_rows(state); grown && state.last_layout)
        return *grown;
    return state.mode.rows;
}

}  // namespace orsolt::ui
