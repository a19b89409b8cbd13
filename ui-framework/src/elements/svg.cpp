/*
 * Sizes an image from its style alone and paints it in its own text colour, or in the inherited
 * one when none is set.
 */
#include "ui-framework/svg.hpp"

#include "ui-framework/window.hpp"

namespace kui {

LayoutId Svg::request_layout(Window& window, App&) {
    return window.request_layout(refined(Style{}, style_), {});
}

void Svg::paint(Bounds bounds, Window& window, App&) {
    if (path_.empty() || bounds.empty())
        return;
    Hsla color = style_.text.color.value_or(window.text_style().color);
    window.paint_svg(path_, bounds, color, rotation_);
}

}  // namespace kui
