#include "orsolt-ui/looks/state_looks.hpp"

namespace orsolt::ui {

namespace {

kui::StyleRefinement button_look(const design::ButtonColors& c) {
    kui::StyleRefinement s;
    s.background = c.background;
    s.border_color_value = c.border;
    s.text.color = c.foreground;
    return s;
}

}  // namespace

kui::Div field_hover(kui::Div element) {
    kui::Hsla border = design::design_color("border");
    element.hover([=](kui::StyleRefinement s) { return std::move(s.border_color(border)); });
    return element;
}

kui::Div checkbox_hover(kui::Div element) {
    kui::Hsla border = design::design_color("foreground");
    element.hover([=](kui::StyleRefinement s) { return std::move(s.border_color(border)); });
    return element;
}

kui::Div radio_hover(kui::Div element) {
    kui::Hsla text = design::design_color("foreground");
    element.hover([=](kui::StyleRefinement s) { return std::move(s.text_color(text)); });
    return element;
}

kui::Div list_row_hover(kui::Div element) {
    kui::Hsla background = design::design_color("hover");
    element.hover([=](kui::StyleRefinement s) { return std::move(s.bg(background)); });
    return element;
}

kui::Div window_control_hover(kui::Div element, kui::Hsla background, kui::Hsla text) {
    element.hover(
        [=](kui::StyleRefinement s) { return std::move(s.bg(background).text_color(text)); });
    return element;
}

kui::Div window_control_pressed(kui::Div element, kui::Hsla background, kui::Hsla text) {
    element.active(
        [=](kui::StyleRefinement s) { return std::move(s.bg(background).text_color(text)); });
    return element;
}

kui::Div button_hover(kui::Div element, const design::ButtonVariant& variant, bool outline) {
    kui::StyleRefinement look =
        button_look(design::button_colors(variant, design::ButtonState::hover, outline));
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
