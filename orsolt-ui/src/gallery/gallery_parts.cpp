#include "gallery/gallery_parts.hpp"

#include "orsolt-ui/looks/focus_ring.hpp"
#include "orsolt-ui/looks/state_looks.hpp"

#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

namespace {

constexpr float trigger_padding_px = 12;
constexpr float focus_ring_distance_px = 0;

}  // namespace

kui::Div gallery_role_text(kui::SharedString text, design::TypeRole role) {
    kui::Div block = design::apply_type_spec(kui::div(), role);
    block.child(kui::text(std::move(text)));
    return block;
}

kui::Div gallery_trigger(kui::ElementId id, kui::SharedString label, kui::ClickHandler on_click,
                         const std::optional<kui::FocusHandle>& focus, kui::Window* window,
                         kui::App* app, bool selected) {
    design::ButtonVariant secondary{design::ButtonKind::secondary};
    // A selected trigger (its popover open) keeps the pressed look.
    auto colors = design::button_colors(
        secondary, selected ? design::ButtonState::pressed : design::ButtonState::normal, false);
    kui::Div button = design::apply_type_spec(kui::div(), design::TypeRole::L1);
    button.id(std::move(id))
        .relative_position()
        .flex()
        .items_center()
        .h(kui::rems(design::design_geometry("icon_tile")))
        .px(kui::px(trigger_padding_px))
        .rounded(kui::rems(design::design_geometry("radius")))
        .border_1()
        .bg(colors.background)
        .border_color(colors.border)
        .text_color(colors.foreground)
        .cursor_pointer()
        .child(kui::text(std::move(label)));
    button = button_hover(std::move(button), secondary, false);
    // Only one element takes a press: a trigger without its own handler leaves the press (and so
    // the pressed look) to the element around it that handles the click.
    if (on_click) {
        button.on_click(std::move(on_click));
        button = button_pressed(std::move(button), secondary, false);
    }
    if (focus) {
        button.track_focus(*focus);
        if (window && app)
            button = with_focus_ring(std::move(button), focus->is_focused(*window),
                                     focus_ring_distance_px, *window, *app);
    }
    return button;
}

kui::FocusHandle gallery_tab_stop() {
    kui::FocusHandle handle;
    return handle.tab_stop(true);
}

}  // namespace orsolt::ui
