/*
 * Draws a small arrow badge that shows where north lies on a turned map, and yields nothing while
 * the map is unturned. The arrow's geometry is worked out apart from the element, which uses it
 * once to decide whether to exist and again at paint time, when the real bounds are known.
 */
#include "kelvanor-desk/track_editor/compass_badge.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

namespace design = orsolt::ui::design;

constexpr float badge_rems = 20.f / 14.f;
constexpr float badge_inset_rems = 8.f / 14.f;
constexpr float badge_corner_rems = 4.f / 14.f;

kui::Point along(kui::Point from, kui::Point direction, float by) {
    return {from.x + direction.x * by, from.y + direction.y * by};
}

}  // namespace

// The points run tip, tail corner, notch, other tail corner, so closing the path gives a notched
// arrowhead. In a 20 x 20 box at 90 degrees k is 7: the tip is (17, 10), the corners (3, 14.2) and
// (3, 5.8), the notch (6.85, 10).
std::optional<std::array<kui::Point, 4>> compass_arrow(kui::Bounds bounds, float degrees) {
    if (degrees == 0.f || !std::isfinite(degrees))
        return std::nullopt;
    // The tail corners lie farthest out, about 1.17 k or 0.41 of the shorter side from the centre,
    // so the arrow stays inside the bounds at any angle.
    const float k = 0.35f * std::min(bounds.size.width, bounds.size.height);
    const kui::Point centre = bounds.center();
    const double radians = static_cast<double>(degrees) * std::numbers::pi / 180.0;
    // North on the screen, y downwards, and the direction across it.
    const kui::Point north{static_cast<float>(std::sin(radians)),
                           static_cast<float>(-std::cos(radians))};
    const kui::Point across{-north.y, north.x};
    const kui::Point tail = along(centre, north, -k);
    return std::array<kui::Point, 4>{along(centre, north, k), along(tail, across, 0.6f * k),
                                     along(centre, north, -0.45f * k),
                                     along(tail, across, -0.6f * k)};
}

std::optional<kui::AnyElement> compass_badge(float degrees) {
    // The unit box is a placeholder: whether there is an arrow depends on the angle alone.
    if (!compass_arrow(kui::Bounds{{0, 0}, {1, 1}}, degrees))
        return std::nullopt;
    kui::Hsla background = design::design_color("floating");
    background.a = orsolt::ui::design_opacity_clamped("satellite_header");
    auto arrow = kui::canvas([degrees](kui::Bounds bounds, kui::Window& window, kui::App&) {
        const auto points = compass_arrow(bounds, degrees);
        if (!points)
            return;
        kui::Path path;
        path.move_to((*points)[0]);
        for (std::size_t i = 1; i < points->size(); ++i)
            path.line_to((*points)[i]);
        path.close();
        window.paint_path(path, design::design_color("foreground"));
    });
    auto badge = kui::div();
    badge.id("map-compass")
        .role(kui::AccessRole::image)
        .aria_label("North")
        .absolute()
        .right(kui::rems(badge_inset_rems))
        .bottom(kui::rems(badge_inset_rems))
        .w(kui::rems(badge_rems))
        .h(kui::rems(badge_rems))
        .rounded(kui::rems(badge_corner_rems))
        .bg(background)
        .child(arrow.size_full());
    return kui::into_any(std::move(badge));
}

}  // namespace kelvanor::desk
