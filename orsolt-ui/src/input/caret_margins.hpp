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

// The band of one row at the top and bottom, as far as the view's height allows.
inline kui::Pixels caret_margin_y_plain(kui::Pixels line_h, kui::Pixels view_h) {
    return std::min(line_h, std::max(0.f, (view_h - line_h) / 2));
}

// The band kept free at the top and bottom; a view too short for both keeps what it can, so the
// caret's row always fits.
inline kui::Pixels caret_margin_y(const InputState& state, kui::Pixels line_h, kui::Pixels view_h) {
    kui::Pixels margin = line_h;
    // An area that grows with its text keeps a single row.
    if (state.mode.kind != InputModeKind::multi_line) {
        const float rows = std::floor(view_h / line_h);
        const float margin_rows = state.scroll_margin_rows
                                      ? static_cast<float>(*state.scroll_margin_rows)
                                      : (rows >= tall_editor_rows ? tall_editor_margin_rows : 1.f);
        margin = std::min(margin_rows * line_h, rows * line_h * 0.5f);
    }
    return std::min(margin, std::max(0.f, (view_h - line_h) / 2));
}

// The vertical scroll after the caret's row (its top at `row_top`, unscrolled) moved: a row out
// of sight is brought just inside the view's edge; a row in the band at either edge moves the
// view one row, so a caret moved row by row stays at the band's edge while a press in the band
// does not make the text jump. The band at the top holds `margin` above the row; at the bottom
// the row's top stays `margin` above the edge, so a margin of one row lets the row's bottom
// touch the edge.
inline kui::Pixels scroll_y_showing(kui::Pixels row_top, kui::Pixels line_h, kui::Pixels scroll_y,
                                    kui::Pixels view_h, kui::Pixels margin) {
    const kui::Pixels top = row_top + scroll_y;
    if (top < 0)
        return -row_top;
    if (top + line_h > view_h)
        return view_h - row_top - line_h;
    if (top < margin)
        return std::min(scroll_y + line_h, 0.f);
    if (top + margin > view_h)
        return scroll_y - line_h;
    return scroll_y;
}

// The horizontal scroll that brings a caret at `caret_x` (from the text's start, unscrolled)
// into a text area `width` wide, or `scroll_x` when it is in sight already.
inline kui::Pixels scroll_x_showing(kui::Pixels caret_x, kui::Pixels scroll_x, kui::Pixels width,
                                    std::uint8_t text_align, kui::Pixels rem) {
    const kui::Pixels limit = width - caret_margin_x(text_align, rem);
    if (caret_x + scroll_x < 0)
        return -caret_x;
    if (caret_x + scroll_x > limit)
        return limit - caret_x;
    return scroll_x;
}

}  // namespace orsolt::ui
