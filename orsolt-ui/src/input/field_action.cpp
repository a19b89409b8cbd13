/*
 * Builds the small controls that sit inside an input field: a centred slot of fixed size, and
 * wrappers that put a finished button or an icon into it. Both wrappers use the same slot, so the
 * room they take depends on the field's size step alone.
 */
#include "orsolt-ui/input/field_action.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/style.hpp"

namespace orsolt::ui {

namespace {

constexpr IconName::Value clear_icon_path = IconName::circle_x;

}  // namespace

kui::Div field_action_slot(SizeStep field_size) {
    bool xsmall = field_size.kind == SizeStep::Kind::xsmall;
    auto slot = kui::div();
    // Only xsmall has measures of its own; other steps share one slot, 20/14 rem high, which is 20
    // px at a root font size of 14 px.
    slot.flex_none()
        .flex()
        .items_center()
        .justify_center()
        .w(kui::rems(design::design_geometry(xsmall ? "compact_tile" : "icon_tile")))
        .h(kui::rems(xsmall ? design::design_geometry("selection_visible") : 20.f / 14));
    return slot;
}

kui::Div field_action_button(kui::AnyElement button, SizeStep field_size) {
    return field_action_slot(field_size).child(std::move(button));
}

kui::Div field_action_icon_button(Icon icon, SizeStep field_size, bool disabled,
                                  kui::Window& window, kui::App& app) {
    // An icon that brings its own size keeps it. The colour below is replaced in either case, and
    // it is all that `disabled` changes here.
    if (!icon.has_own_size())
        icon.size_step =
            field_size.kind == SizeStep::Kind::xsmall ? SizeStep::small() : SizeStep::medium();
    icon.text_color = design::design_color(disabled ? "disabled_foreground" : "foreground");
    return field_action_slot(field_size).child(std::move(icon).render(window, app));
}

// Tab passes over this button. It is returned without a click handler, so the caller decides what
// a click does.
Button input_clear_button() {
    return Button("clean")
        .icon(kui::SharedString(IconName::path(clear_icon_path)))
        .variant({design::ButtonKind::transparent_icon, {}})
        .tab_stop(false)
        .style(kui::StyleRefinement().text_color(design::design_color("foreground")));
}

}  // namespace orsolt::ui
