#pragma once
// The kit's closed set of named icons. A control names an icon by its enumerator and draws the
// embedded SVG at `IconName::path(icon)`, "icons/<stem>.svg". Icons outside the set are drawn
// from their paths directly.

#include <cstddef>
#include <cstdint>

#include "ui-framework/shared_string.hpp"

namespace orsolt::ui {

struct IconName {
    // One byte, values 0 to 50 in this order.
    enum Value : std::uint8_t {
        arrow_down,
        arrow_left,
        arrow_right,
        arrow_up,
        asterisk,
        calendar,
        case_sensitive,
        check,
        figma_chevron_down,
        figma_chevron_left,
        figma_chevron_right,
        circle_check,
        circle_x,
        figma_close,
        copy,
        figma_ellipsis,
        external_link,
        eye,
        eye_off,
        github,
        inbox,
        info,
        inspector,
        loader,
        figma_map,
        figma_maximize,
        minimize_inward,
        minus,
        panel_left_close,
        panel_left_open,
        panel_right_close,
        panel_right_open,
        figma_plus,
        pop_out,
        redo_2,
        replace,
        rotate_cw,
        save,
        figma_search,
        figma_settings,
        square,
        triangle_alert,
        undo_2,
        user,
        window_close,
        window_maximize,
        window_minimize,
        window_restore,
        wrap_text,
        figma_zoom_in,
        figma_zoom_out,
    };
    static constexpr std::size_t count = 51;

    // The icon's asset path; the text is shared, never copied.
    static kui::SharedString path(Value icon);
};

}  // namespace orsolt::ui
