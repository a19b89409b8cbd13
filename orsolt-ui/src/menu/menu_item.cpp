/*
 * Builds one menu row from an item's settings, consuming the item. The order of the style calls
 * matters: the base look comes first, the item's own style over it, and the selected or disabled
 * colours last, so that these win over that style. Hover highlight, selection fill and the click
 * handler are given to enabled rows only.
 */
#include "orsolt-ui/menu/menu_item.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"

#include "ui-framework/window.hpp"

namespace orsolt::ui {

namespace {

// Row padding and the gap between its children, at the design root size.
constexpr float row_padding_y = 4.f / 14;
constexpr float row_padding_x = 8.f / 14;
constexpr float row_gap = 4.f / 14;

}  // namespace

// group_name is the hover group the row answers to; group, when set, is the one it forms itself.
MenuItemElement MenuItemElement::make(std::uint64_t index, kui::SharedString group_name) {
    MenuItemElement item{kui::ElementId(index)};
    item.group_name = std::move(group_name);
    return item;
}

kui::Div MenuItemElement::render(kui::Window&, kui::App& app) && {
    const Theme& theme = Theme::global(app);
    kui::Hsla muted = theme.colors.values[theme_entry::muted_text];
    kui::Hsla danger_color = design::design_color("danger");
    // Disabled is tested before danger, so a disabled danger row is muted.
    kui::Hsla text = disabled ? muted
                     : danger ? danger_color
                              : theme.colors.values[theme_entry::text];
    kui::Hsla highlight = disabled ? muted
                          : danger ? danger_color
                                   : theme.colors.values[theme_entry::foreground];
    kui::Hsla hover_fill = theme.fills[theme_entry::hover].color;

    auto row = kui::div();
    row.id(id).flex().flex_row().items_center();
    if (group)
        row.group(*group);
    row.role(kui::AccessRole::menu_item).aria_selected(selected);
    row.py(kui::rems(row_padding_y)).px(kui::rems(row_padding_x)).gap_x(kui::rems(row_gap));
    design::apply_type_spec(std::move(row), design::TypeRole::T1);
    row.text_color(text).relative_position().items_center().justify_between();
    row.refine_style(style);
    // Attached outside the disabled check, so a disabled row still reports the pointer.
    if (on_hover)
        row.on_hover(std::move(on_hover));
    if (!disabled) {
        auto lit = [hover_fill, highlight](kui::StyleRefinement s) {
            return std::move(s.bg(hover_fill).text_color(highlight));
        };
        row.group_hover(group_name, lit);
        // A row that forms its own hover group lights up under the pointer itself.
        if (group && *group == group_name)
            row.hover(lit);
        // Set on the row directly, so a selected row looks lit without the pointer over it.
        if (selected)
            row.bg(hover_fill).text_color(highlight);
        if (on_click) {
            // Stops the left press from going on to other listeners, such as those beneath the
            // menu; a row without a click handler does not stop it.
            row.on_mouse_down(kui::MouseButton::left, [](const kui::MouseDownEvent&, kui::Window& w,
                                                         kui::App&) { w.stop_propagation(); });
            row.on_click(std::move(on_click));
        }
    } else {
        // A disabled row stays muted whatever the menu's style says, and takes no click.
        row.text_color(muted);
    }
    for (kui::AnyElement& child : children)
        row.child(std::move(child));
    return row;
}

}  // namespace orsolt::ui
