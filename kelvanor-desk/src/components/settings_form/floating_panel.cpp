/*
 * Gives an element the rounded corners and the background of a floating panel, combining the
 * "floating" colour with the opacity of the "satellite_header" token, and hands the element back.
 */
#include "kelvanor-desk/components/settings_form/floating_panel.hpp"

#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"

namespace kelvanor::desk::settings_form {

kui::Div floating_panel_background(kui::Div element) {
    namespace design = orsolt::ui::design;
    const kui::Hsla background =
        design::design_color("floating")
            .with_alpha(orsolt::ui::design_opacity_clamped("satellite_header"));
    element.rounded(kui::rems(design::design_geometry("radius"))).bg(background);
    return element;
}

}  // namespace kelvanor::desk::settings_form
