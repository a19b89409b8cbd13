/*
 * Builds a button from a ChromeButton description, taking its colours and sizes from the design
 * tokens. The colours for the normal, hover and pressed states are looked up while building and
 * copied into the style callbacks, so a token change shows only when the button is built again.
 * Label, icon and click handler are each optional.
 */
#include "window_chrome/chrome_button.hpp"

#include "ui-framework/svg.hpp"
#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

kui::Div chrome_button(ChromeButton b) {
    using design::ButtonState;
    design::ButtonColors normal = design::button_colors(b.variant, ButtonState::normal, false);
    design::ButtonColors hover = design::button_colors(b.variant, ButtonState::hover, false);
    design::ButtonColors pressed = design::button_colors(b.variant, ButtonState::pressed, false);
    kui::AbsoluteLength tile = kui::rems(design::design_geometry("icon_tile"));
    auto button = kui::div();
    // The height is fixed but the width only has a minimum, so a text button grows with its label.
    // A visible label also serves as the accessible name, ahead of accessible_label.
    button.id(b.id)
        .flex()
        .flex_row()
        .items_center()
        .justify_center()
        .flex_shrink_0()
        .h(tile)
        .min_w(tile)
        .rounded(kui::rems(design::design_geometry("radius")))
        .bg(normal.background)
        .text_color(normal.foreground)
        .cursor_pointer()
        .hover([hover](kui::StyleRefinement s) {
            return std::move(s).bg(hover.background).text_color(hover.foreground);
        })
        .active([pressed](kui::StyleRefinement s) {
            return std::move(s).bg(pressed.background).text_color(pressed.foreground);
        })
        .role(kui::AccessRole::button)
        .aria_label(b.label ? *b.label : b.accessible_label);
    if (b.on_click)
        button.on_click(std::move(b.on_click));
    if (b.label)
        button.px(kui::rems(12.f / 14)).child(kui::text(*b.label));
    // The fixed width makes an icon button square.
    if (b.icon) {
        kui::AbsoluteLength glyph = kui::rems(design::design_geometry("compact_glyph"));
        button.w(tile).child(kui::svg().path(*b.icon).w(glyph).h(glyph));
    }
    return button;
}

}  // namespace orsolt::ui
