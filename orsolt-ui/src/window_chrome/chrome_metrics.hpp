#pragma once
// Colours and lengths the window chrome's components share: the overlay under modal surfaces,
// the theme's corner radius in pixels and the title-bar strip.

#include "ui-framework/app.hpp"
#include "ui-framework/color.hpp"

namespace orsolt::ui {

// "app" at the "modal_scrim" opacity (clamped to 0..1).
kui::Hsla theme_overlay_color();
// The "radius" token at the theme's root size.
kui::Pixels theme_radius_px(const kui::App& app);
// The title-bar height at the window's rem size; presses above it pass through modal overlays.
kui::Pixels title_bar_px(const kui::Window& window);

}  // namespace orsolt::ui
