#pragma once
// How a text input's view scrolls to show its caret: short of the right edge by a margin that
// depends on the alignment, and away from a band of rows at the top and bottom of a multi-line
// input.

#include "orsolt-ui/input/input_state.hpp"

#include "ui-framework/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orsolt::ui {

// The room at the design root size: a left-aligned caret never sits on the edge, a centred one
// nearly so, a right-aligned one on it.
inline constexpr float left_aligned_caret_margin_rems = 10.f / 14.f;
inline constexpr float centred_caret_margin_rems = 2.f / 14.f;
// A multi-line input that does not grow with its text and shows at least this many rows keeps
// three rows above and below the caret, a smaller one a single row.
inline constexpr float tall_editor_rows = 24.f;
inline constexpr float tall_editor_margin_rows = 3.f;

inline kui::Pixels caret_margin_x(std::uint8_t text_align, kui::Pixels rem) {
    if (text_align == 0)
        return left_aligned_caret_margin_rems * rem;
    return text_align == 1 ? centred_caret_margin_rems * rem : 0.f;
}

// The band kept free at the top and bottom by a move up or down; any other move keeps one row.
// A view too short for the band keeps one row all the same, so that the caret's row shows whole.
inline kui::Pixels caret_margin_y(const InputState& state, kui::Pixels line_h, kui::Pixels view_h) {
    // An area that grows with its text keeps a single row.
    if (state.mode.kind == InputModeKind::multi_line)
        return line_h;
    const float rows = std::floor(view_h / line_h);
    const float margin_rows = state.scroll_margin_rows
                                  ? static_cast<float>(*state.scroll_margin_rows)
                                  : (rows >= tall_editor_rows ? tall_editor_margin_rows : 1.f);
    return std::max(line_h, std::min(margin_rows * line_h, rows * line_h * 0.5f));
}

// The vertical scroll that shows the caret's row (its top at `row_top`, unscrolled) with
// `margin` kept at the edges: a row whose bottom comes within the margin of the top edge is
// brought down until it is the margin away; one whose top comes within the margin of the bottom
// edge is brought up until it is. A margin of one row thus lets the row touch either edge.
inline kui::Pixels scroll_y_showing(kui::Pixels row_top, kui::Pixels line_h, kui::Pixels scroll_y,
                                    kui::Pixels view_h, kui::Pixels margin) {
    if (row_top + line_h - margin < -scroll_y)
        return margin - row_top - line_h;
    if (row_top + margin > view_h - scroll_y)
        return view_h - row_top - margin;
    return scroll_y;
}

// The horizontal scroll that brings a caret at `caret_x` (from the text's start, unscrolled)
// into a text area `width` wide, or `scroll_x` when it is in sight already: short of the right
// edge by the alignment's margin, and flush with the left edge.
inline kui::Pixels scroll_x_showing(kui::Pixels caret_x, kui::Pixels scroll_x, kui::Pixels width,
                                    std::uint8_t text_align, kui::Pixels rem) {
    const kui::Pixels limit = width - caret_margin_x(text_align, rem);
    if (caret_x + scroll_x < 0)
        return -caret_x;
    if (caret_x + scroll_x > limit)
        return limit - caret_x;
    return scroll_x;
}

// The same for a caret the keys moved: the margin is kept from the left edge too, so that a caret
// moved back past it still shows what lies just before it.
inline kui::Pixels scroll_x_following_move(kui::Pixels caret_x, kui::Pixels scroll_x,
                                           kui::Pixels width, std::uint8_t text_align,
                                           kui::Pixels font_size) {
    const kui::Pixels margin = caret_margin_x(text_align, font_size);
    if (caret_x - margin < -scroll_x)
        return margin - caret_x;
    if (caret_x + margin > width - scroll_x)
        return width - caret_x - margin;
    return scroll_x;
}

}  // namespace orsolt::ui
