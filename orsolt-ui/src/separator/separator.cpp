/*
 * Draws a themed line across or down its box, with an optional caption centred over it.
 */
#include "orsolt-ui/separator/separator.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

kui::Div Separator::render(kui::Window&, kui::App&) && {
    const kui::Hsla line_colour = color_ ? *color_ : design::design_color("border");
    const float thickness = design::design_geometry("border");
    auto line = kui::div();
    line.absolute().bg(line_colour);
    if (axis_ == Axis::horizontal)
        line.w_full().h(kui::rems(thickness));
    else
        line.h_full().w(kui::rems(thickness));
    auto box = kui::div();
    box.flex().items_center().justify_center().flex_shrink_0().refine_style(style_);
    // Added before the caption, whose app-coloured background then covers the line and leaves a
    // gap around the text. With the caption first, the line would run through it.
    box.child(std::move(line));
    // The label is moved out, which is fine because render consumes the separator.
    if (label_) {
        auto caption = kui::div();
        caption.pt(kui::rems(4.F / 14))
            .pb(kui::rems(4.F / 14))
            .pl(kui::rems(8.F / 14))
            .pr(kui::rems(8.F / 14))
            .mx_auto()
            .text_size(kui::rems(0.75F))
            .bg(design::design_color("app"))
            .text_color(design::design_color("muted"))
            .child(kui::text(std::move(*label_)));
        box.child(std::move(caption));
    }
    return box;
}

}  // namespace orsolt::ui
