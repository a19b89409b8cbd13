// The small "plus" button that inserts rows, columns and widgets into a telemetry page.
#include "orsolt-ui/composition/composition.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/looks/state_looks.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/fatal.hpp"

#include <algorithm>

namespace orsolt::ui {

float design_opacity_clamped(std::string_view name) {
    const auto& opacity = design::design_tokens().opacity;
    auto it = opacity.find(std::string(name));
    if (it == opacity.end())
        kui::fatal("no entry found for key");
    return std::clamp(it->second, 0.f, 1.f);
}

kui::Div insertion_button(kui::ElementId id) {
    design::ButtonVariant insertion{design::ButtonKind::insertion};
    auto colors = design::button_colors(insertion, design::ButtonState::normal, false);
    kui::Hsla background = design::design_color("floating");
    background.a = design_opacity_clamped("satellite_header");
    float tile = design::design_geometry("icon_tile");
    auto button = kui::div();
    button.id(std::move(id))
        .flex()
        .items_center()
        .justify_center()
        .flex_none()
        .size(kui::rems(tile))
        .rounded(kui::rems(design::design_geometry("radius")))
        .bg(background)
        .border(kui::rems(design::design_geometry("border")))
        .border_color(colors.border)
        .text_color(colors.foreground)
        .cursor_pointer()
        .child(
            Icon(IconName::path(IconName::figma_plus)).with_color(design::design_color("primary")));
    return button_pressed(button_hover(std::move(button), insertion, false), insertion, false);
}

}  // namespace orsolt::ui
