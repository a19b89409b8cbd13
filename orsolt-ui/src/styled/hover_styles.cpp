/*
 * Adds hover colours to an element that is passed in by value and handed back. The public
 * functions pick a colour from design tokens, the theme or the caller, and most leave the hover
 * call to three small helpers.
 */
#include "orsolt-ui/styled/hover_styles.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"

namespace orsolt::ui {

namespace {

// The closure copies the colour, so it does not depend on the parameter after the return. The same
// holds for the two helpers below.
kui::Div with_hover_background(kui::Div element, kui::Hsla background) {
    element.hover([=](kui::StyleRefinement s) { return std::move(s.bg(background)); });
    return element;
}

kui::Div with_hover_border(kui::Div element, kui::Hsla border) {
    element.hover([=](kui::StyleRefinement s) { return std::move(s.border_color(border)); });
    return element;
}

kui::Div with_hover_text(kui::Div element, kui::Hsla text) {
    element.hover([=](kui::StyleRefinement s) { return std::move(s.text_color(text)); });
    return element;
}

}  // namespace

kui::Div hover_bg_color(kui::Div element, kui::Hsla color) {
    return with_hover_background(std::move(element), color);
}

kui::Div hover_border_token(kui::Div element) {
    return with_hover_border(std::move(element), design::design_color("border"));
}

kui::Div hover_bg_token_hover(kui::Div element) {
    return with_hover_background(std::move(element), design::design_color("hover"));
}

kui::Div hover_bg_hover_text_foreground(kui::Div element) {
    kui::Hsla background = design::design_color("hover");
    kui::Hsla text = design::design_color("foreground");
    // Background and text go into one refinement, since each helper sets only a single property.
    element.hover(
        [=](kui::StyleRefinement s) { return std::move(s.bg(background).text_color(text)); });
    return element;
}

// The colour is read now and copied, so a later theme change shows only once the element is built
// again. Any field other than `first` selects the alternative panel colour.
kui::Div hover_bg_theme_panel(kui::Div element, const Theme& theme, HoverPanel field) {
    const kui::Hsla panel =
        field == HoverPanel::first ? theme_hover_panel(theme) : theme_hover_panel_alt(theme);
    return with_hover_background(std::move(element), panel);
}

// Looks up the global theme and forwards to the overload above.
kui::Div hover_bg_theme_panel(kui::Div element, const kui::App& app, HoverPanel field) {
    return hover_bg_theme_panel(std::move(element), Theme::global(app), field);
}

// Passes the fixed alpha without multiplying in the colour's own.
kui::Div hover_bg_faded(kui::Div element, kui::Hsla color) {
    return with_hover_background(std::move(element), color.with_alpha(faded_hover_alpha));
}

kui::Div hover_text_theme_foreground(kui::Div element, const Theme& theme) {
    return with_hover_text(std::move(element), theme_foreground(theme));
}

// Takes the border colour from the given theme, while hover_border_token reads the design token.
kui::Div hover_border_theme(kui::Div element, const Theme& theme) {
    return with_hover_border(std::move(element), theme_border(theme));
}

kui::Div hover_bg_token_border(kui::Div element) {
    return with_hover_background(std::move(element), design::design_color("border"));
}

}  // namespace orsolt::ui
