/*
 * Works out the window chrome's shared colour and lengths from the design tokens at each call, so
 * nothing is cached.
 */
#include "window_chrome/chrome_metrics.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>

namespace orsolt::ui {

kui::Hsla theme_overlay_color() {
    kui::Hsla color = design::design_color("app");
    // Scales the colour's own alpha: 0.5 at an opacity of 0.5 gives 0.25.
    color.a = std::clamp(color.a * design::design_tokens().opacity.at("modal_scrim"), 0.f, 1.f);
    return color;
}

kui::Pixels theme_radius_px(const kui::App& app) {
    const Theme* theme = app.try_global<Theme>();
    // Without a Theme global the root size counts as 14 px.
    return design::design_geometry("radius") * (theme ? theme->font_size : 14.f);
}

kui::Pixels title_bar_px(const kui::Window& window) {
    return design::design_geometry("titlebar") * window.rem_size();
}

}  // namespace orsolt::ui
