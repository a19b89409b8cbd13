/*
 * Draws a focus ring as an absolutely positioned child around an element, so that showing or
 * hiding it does not change the element's layout.
 */
#include "orsolt-ui/looks/focus_ring.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

float pixels(const std::optional<kui::AbsoluteLength>& length, float rem_size) {
    return length ? length->to_pixels(rem_size) : 0.f;
}

}  // namespace

// The element's border widths and corner radii are read during this call, so they must be set
// before it; unset ones count as 0.
kui::Div with_focus_ring(kui::Div element, bool visible, float extra_distance, kui::Window& window,
                         kui::App&) {
    if (!visible)
        return element;
    const float rem = window.rem_size();
    const float ring = design::design_geometry("focus_ring") * rem;
    const float gap = design::design_geometry("focus_offset") * rem;
    // Distance from the element's outer edge to the ring's outer edge. With a 2 px gap, a 2 px
    // ring and no extra distance it is 4; a 1 px border then gives offsets of -5, and an 8 px
    // corner gives a ring radius of 12.
    const float reach = extra_distance + gap + ring;
    const kui::StyleRefinement& base = element.style();
    const auto& b = base.border_widths;
    const auto& r = base.corner_radii;
    auto outline = kui::div();
    outline.absolute()
        .flex_grow(0)
        .flex_shrink_0()
        .flex_basis(kui::Length::auto_length())
        .top(kui::px(-(pixels(b.top, rem) + reach)))
        .right(kui::px(-(pixels(b.right, rem) + reach)))
        .bottom(kui::px(-(pixels(b.bottom, rem) + reach)))
        .left(kui::px(-(pixels(b.left, rem) + reach)))
        .border(kui::px(ring))
        .border_color(design::design_color("primary"))
        .rounded_tl(kui::px(pixels(r.top_left, rem) + reach))
        .rounded_tr(kui::px(pixels(r.top_right, rem) + reach))
        .rounded_br(kui::px(pixels(r.bottom_right, rem) + reach))
        .rounded_bl(kui::px(pixels(r.bottom_left, rem) + reach));
    element.child(std::move(outline));
    return element;
}

}  // namespace orsolt::ui
