// The composition helpers that hold other elements: form columns, action rows, widget panels and
// their headers, tabs and header bars; and the two colour helpers.
#include "orsolt-ui/composition/composition.hpp"

#include "composition/composition_rows.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/theme/theme_color_names.hpp"

namespace orsolt::ui {

namespace {

using composition::column;
using composition::row;

// Pixel sizes divided by 14: with a rem of 14 px, 36.f / 14 comes out as 36 px, and it grows along
// with the rem size.
constexpr float tab_padding_x_rems = 16.f / 14;
constexpr float tab_indicator_height_rems = 2.f / 14;
constexpr float header_bar_height_rems = 36.f / 14;
constexpr float header_bar_border_rems = 1.f / 14;

float geometry(std::string_view name) {
    return design::design_geometry(name);
}

}  // namespace

kui::Div form_column() {
    auto c = kui::div();
    c.flex()
        .flex_col()
        .w_full()
        .p(kui::rems(geometry("form_padding")))
        .gap(kui::rems(geometry("field_gap")));
    return c;
}

// flex_none keeps the row at its own size when the parent runs short of room.
kui::Div action_row() {
    auto r = row();
    r.flex_none().gap(kui::rems(geometry("action_gap")));
    return r;
}

kui::Div widget_header_row() {
    auto r = row();
    r.w_full()
        .flex_none()
        .h(kui::rems(geometry("widget_header")))
        .gap(kui::rems(geometry("action_gap")))
        .text_color(design::design_color("foreground"));
    return r;
}

// Content is clipped to the panel's box, so a child meant to reach beyond the panel is cut off.
kui::Div styled_widget_panel() {
    auto c = kui::div();
    c.flex()
        .flex_col()
        .bg(design::design_color("panel"))
        .rounded(kui::rems(geometry("radius")))
        .overflow_hidden()
        .p(kui::rems(geometry("widget_padding")));
    return c;
}

// The height follows the parent, which therefore needs a height of its own. `indicator` matters
// only for a selected tab.
kui::Div underline_tab(bool selected, kui::Hsla indicator, const kui::App& app) {
    const Theme& theme = Theme::global(app);
    kui::Div tab = design::apply_type_spec(kui::div(), design::TypeRole::T1);
    tab.flex()
        .items_center()
        .relative_position()
        .h_full()
        .flex_none()
        .px(kui::rems(tab_padding_x_rems))
        .text_color(selected ? theme_text(theme) : theme_support(theme));
    tab = tab_hover(std::move(tab), app);
    if (selected) {
        // Placed absolutely against the tab, which is why the tab is positioned relative. The line
        // takes no room, so selecting a tab does not shift its text or its neighbours.
        tab.child(kui::div()
                      .absolute()
                      .left(kui::px(0))
                      .right(kui::px(0))
                      .bottom(kui::px(0))
                      .h(kui::rems(tab_indicator_height_rems))
                      .bg(indicator));
    }
    return tab;
}

// The border colour comes from the current Theme, hence the `app` argument, while
// widget_header_row takes its colour from the design tokens.
kui::Div header_bar(const kui::App& app) {
    auto r = row();
    r.w_full()
        .h(kui::rems(header_bar_height_rems))
        .flex_none()
        .border_b(kui::rems(header_bar_border_rems))
        .border_color(theme_border(Theme::global(app)));
    return r;
}

kui::Hsla tertiary_color() {
    return design::design_color("tertiary");
}

// The order of the tests is the precedence: hover beats selection, and selection beats striping. A
// striped, selected row shows "selected", and "hover" once the pointer is on it.
kui::Hsla table_row_background(bool striped, bool selected, bool hovered) {
    if (hovered)
        return design::design_color("hover");
    if (selected)
        return design::design_color("selected");
    if (striped)
        return design::design_color("table_stripe");
    return design::design_color("panel");
}

}  // namespace orsolt::ui
