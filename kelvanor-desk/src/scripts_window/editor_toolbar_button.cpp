/*
 * Builds the script editor's icon buttons and the bar that groups them. The caller makes the
 * buttons first, sorts them into groups and hands the finished elements over; the bar takes them
 * by value and moves each one into place.
 */
#include "scripts_window/editor_toolbar_button.hpp"

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {

kui::AnyElement editor_toolbar_button(EditorToolbarButton button) {
    const auto side = kui::rems(orsolt::ui::design::design_geometry("compact_glyph"));
    return kui::into_any(orsolt::ui::Button(button.id)
                             .icon(kui::SharedString(button.icon))
                             .accessible_label(std::move(button.name))
                             .tooltip(std::move(button.tooltip))
                             .disabled(button.disabled)
                             .selected(button.selected)
                             .style(kui::StyleRefinement().w(side).h(side))
                             .on_click(std::move(button.on_click)));
}

namespace {

kui::AnyElement group_separator() {
    auto line = kui::div();
    line.flex_none()
        .w(kui::rems(1.F / 14))
        .h(kui::rems(20.F / 14))
        .mx(kui::rems(4.F / 14))
        .bg(orsolt::ui::design::design_color("divider"));
    return kui::into_any(std::move(line));
}

}  // namespace

kui::AnyElement editor_toolbar_actions(std::vector<std::vector<kui::AnyElement>> groups) {
    namespace design = orsolt::ui::design;
    auto bar = kui::div();
    bar.flex()
        .flex_row()
        .flex_none()
        .items_center()
        .gap(kui::rems(design::design_geometry("action_gap")))
        .p(kui::rems(4.F / 14))
        .rounded(kui::rems(design::design_geometry("radius")))
        .bg(design::design_color("panel"));
    bool first = true;
    for (auto& group : groups) {
        if (group.empty())
            continue;
        if (!first)
            bar.child(group_separator());
        // Cleared only once a group with items is reached: sizes 0, 2, 0, 3 give five items and a
        // single separator, before the three.
        first = false;
        for (auto& item : group)
            bar.child(std::move(item));
    }
    return kui::into_any(std::move(bar));
}

}  // namespace kelvanor::desk
