/*
 * Turns a car's position and travel angle into a small triangle on the map, and paints it.
 * Headings in degrees first become angles in marker_angle. The geometry then runs through
 * car_marker_triangle, which works in screen pixels and returns nothing when the marker's centre
 * is outside the clip. paint_car_marker fills the triangle it gets and can add an outline, with
 * all sizes scaled from the window's rem.
 */
#include "kelvanor-desk/widgets/track_map/car_marker.hpp"

#include <cmath>
#include <numbers>

#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

namespace {

// Below this length on screen a metre along the heading has no usable direction.
constexpr double least_direction_px = 0.001;

kui::Point along(kui::Point from, kui::Point dir, float length) {
    return {from.x + dir.x * length, from.y + dir.y * length};
}

kui::Path triangle_path(const CarTriangle& corners) {
    kui::Path path;
    path.move_to(corners[0]).line_to(corners[1]).line_to(corners[2]).close();
    return path;
}

}  // namespace

std::optional<CarTriangle> car_marker_triangle(Vec2 position, double angle,
                                               const MapTransform& transform, float offset_px,
                                               kui::Bounds clip, float rem) {
    const kui::Point p = transform.to_screen(position);
    // A second point one metre along the angle goes through the same transform, so the direction
    // on screen follows whatever the transform does to directions. If the two land closer than
    // least_direction_px, dir stays at (1, 0), pointing right, and nothing is divided by a
    // near-zero length.
    const kui::Point q =
        transform.to_screen({position.x + std::cos(angle), position.y + std::sin(angle)});
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    const double length = std::hypot(dx, dy);
    kui::Point dir{1.0F, 0.0F};
    if (length > least_direction_px)
        dir = {static_cast<float>(dx / length), static_cast<float>(dy / length)};
    // A quarter turn on a screen whose y grows downwards: travelling right (1, 0) gives (0, 1),
    // down, which is the car's right. A positive offset_px therefore shifts the marker to the
    // right of travel.
    const kui::Point right{-dir.y, dir.x};
    const kui::Point centre = along(p, right, offset_px);
    // The range test is negated as a whole because comparisons with NaN are false, so a NaN centre
    // is dropped too. Only the centre is tested, not the corners.
    if (!(centre.x >= clip.left() && centre.x < clip.right() && centre.y >= clip.top() &&
          centre.y < clip.bottom()))
        return std::nullopt;
    // With a rem of 14 the tip lies 8 px ahead, the base 4 px behind and 4 px to either side,
    // which puts the triangle's centroid exactly on the centre.
    const kui::Point tip = along(centre, dir, 4.0F / 7.0F * rem);
    const kui::Point base = along(centre, dir, -2.0F / 7.0F * rem);
    const float half_width = 2.0F / 7.0F * rem;
    return CarTriangle{along(base, right, half_width), tip, along(base, right, -half_width)};
}

void paint_car_marker(Vec2 position, double angle, kui::Hsla colour, const MapTransform& transform,
                      float offset_px, kui::Bounds clip, kui::Window& window, bool outlined) {
    const float rem = window.rem_size();
    const auto corners = car_marker_triangle(position, angle, transform, offset_px, clip, rem);
    if (!corners)
        return;
    window.paint_path(triangle_path(*corners), colour);
    if (outlined)
        window.paint_stroke(triangle_path(*corners), orsolt::ui::design::design_color("app"),
                            kui::StrokeStyle{.width = 3.0F / 28.0F * rem,
                                             .cap = kui::LineCap::butt,
                                             .join = kui::LineJoin::miter,
                                             .dashes = {},
                                             .dash_offset = 0,
                                             .antialias = true});
}

double marker_angle(std::optional<double> heading_deg) {
    if (!heading_deg)
        return 0.0;
    // Compass degrees run clockwise from north, the angle anticlockwise from +x: heading 0 gives
    // pi/2 and heading 90 gives 0. A missing or non-finite heading gives 0.
    const double angle = (90.0 - *heading_deg) * std::numbers::pi / 180.0;
    return std::isfinite(angle) ? angle : 0.0;
}

}  // namespace kelvanor::desk::widgets
