// The check box's row: the box with its border in the state's colour (the hover colour while the
// pointer is over an enabled one), the mark while checked, the text column and the click.

#include "orsolt-ui/checkbox/checkbox.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/focus_ring.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_color_names.hpp"
#include "window_chrome/chrome_metrics.hpp"

#include "ui-framework/svg.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

constexpr float row_gap_rems = 8.f / 14;
constexpr float column_gap_rems = 4.f / 14;
constexpr float text_rems = 11.f / 14;
constexpr float line_rems = 20.f / 14;
constexpr float column_line_height = 1.2f;

const char* box_state(bool checked, bool disabled) {
    return disabled ? "disabled" : checked ? "selected" : "normal";
}

kui::Div check_box(bool checked, bool disabled, const Theme& theme) {
    const float outline = design::design_geometry("selection_outline");
    const float side = design::design_geometry("selection_visible");
    auto mark = kui::svg();
    mark.absolute()
        .top(kui::rems(-outline))
        .left(kui::rems(-outline))
        .size(kui::rems(side))
        .text_color(design::design_color(disabled ? "muted" : "foreground"));
    if (checked)
        mark.path("icons/figma-checkbox-mark.svg");

    auto box = kui::div();
    box.relative_position()
        .size(kui::rems(side))
        .flex_shrink(0)
        .border(kui::rems(outline))
        .border_color(
            design::design_control_colors("checkbox", box_state(checked, disabled)).border)
        .rounded(kui::rems(design::design_geometry("checkbox_radius")))
        .bg(design::design_color("transparent"));
    if (!disabled) {
        box.hover([](kui::StyleRefinement s) {
            return std::move(s).border_color(design::design_color("foreground"));
        });
        if (theme.small_shadow)
            box.shadow({kui::BoxShadow{.color = kui::Hsla{0, 0, 0, 0.05f},
                                       .offset = {0, 1},
                                       .blur_radius = 2,
                                       .spread_radius = 0}});
    }
    box.child(std::move(mark));
    return box;
}

}  // namespace

kui::Div Checkbox::render(kui::Window& window, kui::App& app) && {
    kui::FocusHandle focus =
        window.element_state<kui::FocusHandle>(id_, [] { return kui::FocusHandle(); });
    const Theme& theme = Theme::global(app);
    const kui::Hsla text_colour = disabled_ ? theme_muted_text(theme) : theme_foreground(theme);

    auto row = kui::div();
    row.id(id_)
        .role(kui::AccessRole::checkbox)
        .aria_toggled(checked_ ? kui::Toggled::on : kui::Toggled::off)
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(row_gap_rems))
        .text_size(kui::rems(text_rems))
        .line_height(kui::rems(line_rems))
        .text_color(text_colour)
        .min_h(kui::rems(design::design_geometry(label_ ? "form_selection_hit" : "selection_hit")))
        .min_w(kui::rems(design::design_geometry("selection_hit")))
        .rounded(kui::px(theme_radius_px(app) / 2));
    if (label_)
        row.aria_label(*label_);
    if (!disabled_) {
        focus.tab_stop(tab_stop_).tab_index(tab_index_);
        row.track_focus(focus);
    }
    row = with_focus_ring(std::move(row), !disabled_ && focus.is_focused(window), 0, window, app);
    row.refine_style(style_);

    row.child(check_box(checked_, disabled_, theme));
    if (label_ || !children_.empty()) {
        auto column = kui::div();
        // Sized by its text (a zero basis would leave a row that fits its content no room for
        // the label); it grows into a wider row and, clipped, shrinks in a narrower one.
        column.flex()
            .flex_col()
            .flex_grow(1)
            .flex_shrink(1)
            .overflow_hidden()
            .line_height(kui::relative(column_line_height))
            .gap(kui::rems(column_gap_rems));
        if (label_) {
            auto text = kui::div();
            text.size_full().text_color(text_colour).line_height(kui::rems(line_rems));
            column.child(std::move(text).child(kui::text(*label_)));
        }
        for (kui::AnyElement& c : children_)
            column.child(std::move(c));
        row.child(std::move(column));
    }
    if (!disabled_) {
        row.on_click([handler = on_click_, checked = checked_](const kui::ClickEvent&,
                                                               kui::Window& w, kui::App& a) {
            if (handler)
                (*handler)(!checked, w, a);
        });
    }
    // A plain container around the row, so that the row keeps its own width in a parent that
    // stretches its children.
    auto outer = kui::div();
    outer.child(attach_tooltip(std::move(row), tooltip_));
    return outer;
}

}  // namespace orsolt::ui
