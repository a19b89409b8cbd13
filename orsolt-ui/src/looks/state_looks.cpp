/*
 * Adds hover and pressed looks, and text tooltips, to elements that are being built. Colours are
 * looked up when a helper is called and captured by value, so a style callback that runs later
 * uses the colours of that moment.
 */
#include "orsolt-ui/looks/state_looks.hpp"

#include "orsolt-ui/theme/theme_color_names.hpp"
#include "orsolt-ui/tooltip/tooltip.hpp"

namespace orsolt::ui {

namespace {

// Sets just the background, border and text colours; the other fields stay as a new refinement has
// them.
kui::StyleRefinement button_look(const design::ButtonColors& c) {
    kui::StyleRefinement s;
    s.background = c.background;
    s.border_color_value = c.border;
    s.text.color = c.foreground;
    return s;
}

}  // namespace

kui::Div tab_hover(kui::Div element, const kui::App& app) {
    kui::Hsla background = theme_hover(Theme::global(app));
    element.hover([=](kui::StyleRefinement s) { return std::move(s.bg(background)); });
    return element;
}

// The builder owns the text and makes a new tooltip view each time it is called.
kui::TooltipBuilder text_tooltip(kui::SharedString text) {
    return [text = std::move(text)](kui::Window&, kui::App& app) {
        return tooltip_view(kui::SharedString(text.view()), app);
    };
}

kui::Div field_hover(kui::Div element) {
    kui::Hsla border = design::design_color("border");
    element.hover([=](kui::StyleRefinement s) { return std::move(s.border_color(border)); });
    return element;
}

kui::Div list_row_hover(kui::Div element) {
    kui::Hsla background = design::design_color("hover");
    element.hover([=](kui::StyleRefinement s) { return std::move(s.bg(background)); });
    return element;
}

kui::Div button_hover(kui::Div element, const design::ButtonVariant& variant, bool outline) {
    kui::StyleRefinement look =
        button_look(design::button_colors(variant, design::ButtonState::hover, outline));
    // The style passed in is ignored and the look built above is returned whole, unlike the
    // helpers for tabs, fields and list rows, which change one colour of the style they get.
    element.hover([=](kui::StyleRefinement) { return look; });
    return element;
}

kui::Div button_pressed(kui::Div element, const design::ButtonVariant& variant, bool outline) {
    kui::StyleRefinement look =
        button_look(design::button_colors(variant, design::ButtonState::pressed, outline));
    element.active([=](kui::StyleRefinement) { return look; });
    return element;
}

}  // namespace orsolt::ui
