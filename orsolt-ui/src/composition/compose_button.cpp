// A text button in the kit's secondary look, for actions placed inside a view's own layout.
#include "orsolt-ui/composition/composition.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/state_looks.hpp"

#include "ui-framework/text_element.hpp"

namespace orsolt::ui {

// Starts from the normal-state colours; hover and pressed looks are added at the end for the same
// variant, so the three states belong together. No click action is attached here.
kui::Div compose_button(kui::ElementId id, kui::SharedString label) {
    design::ButtonVariant secondary{design::ButtonKind::secondary};
    auto colors = design::button_colors(secondary, design::ButtonState::normal, false);
    auto button = kui::div();
    // The label is used twice: copied for the accessible name, then moved into the text child. The
    // move has to stay in the last call, or the name would be read from a moved-from string.
    button.id(std::move(id))
        .role(kui::AccessRole::button)
        .aria_label(label)
        .flex()
        .items_center()
        .justify_center()
        .flex_none()
        .h(kui::rems(design::design_geometry("control")))
        .px(kui::rems(design::design_geometry("widget_padding")))
        .rounded(kui::rems(design::design_geometry("chip_radius")))
        .bg(colors.background)
        .border(kui::rems(design::design_geometry("border")))
        .border_color(colors.border)
        .text_color(colors.foreground)
        .cursor_pointer()
        .child(kui::text(std::move(label)));
    return button_pressed(button_hover(std::move(button), secondary, false), secondary, false);
}

}  // namespace orsolt::ui
