// The small "plus" button that inserts rows, columns and widgets into a telemetry page.
#include "orsolt-ui/composition/composition.hpp"

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/icon/icon.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/fatal.hpp"

#include <algorithm>

namespace orsolt::ui {

// A missing name is fatal, but a value out of range is pulled to the nearest end: 1.4 becomes 1
// and -0.2 becomes 0.
float design_opacity_clamped(std::string_view name) {
    const auto& opacity = design::design_tokens().opacity;
    auto it = opacity.find(std::string(name));
    if (it == opacity.end())
        kui::fatal("no entry found for key");
    return std::clamp(it->second, 0.f, 1.f);
}

Button insertion_button(kui::ElementId id) {
    kui::Hsla background = design::design_color("floating");
    // The token's opacity replaces the alpha of the floating colour and is not multiplied with it,
    // so an alpha already in that colour has no effect.
    background.a = design_opacity_clamped("satellite_header");
    kui::StyleRefinement look;
    look.bg(background).border(kui::rems(design::design_geometry("border")));
    return Button(std::move(id))
        .variant({design::ButtonKind::insertion, {}})
        .style(std::move(look))
        .icon(
            Icon(IconName::path(IconName::figma_plus)).with_color(design::design_color("primary")));
}

}  // namespace orsolt::ui
