#include "kelvanor-desk/widgets/track_map/car_marker.hpp"

#include <algorithm>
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

// How far a marker keeps from the clip's edge, in rems: a one-lap panel's frame (2/14) and half
// the marker's outline (3/56).
constexpr float edge_room_rem = 2.0F / 14.0F + 3.0F / 56.0F;

// The shift along one axis that brings [low, high] inside [from, to], none when it is already
// inside or could never fit.
float shift_inside(float low, float high, float from, float to) {
    if (high - low > to - from)
        return 0.0F;
    if (low < from)
        return from - low;
    if (high > to)
        return to - high;
    return 0.0F;
}

CarTriangle kept_inside(CarTriangle corners, kui::Bounds clip, float rem) {
    const float room = edge_room_rem * rem;
    float left = corners[0].x;
    float right = left;
    float top = corners[0].y;
    float bottom = top;
    for (const kui::Point& c : corners) {
        left = std::min(left, c.x);
        right = std::max(right, c.x);
        top = std::min(top, c.y);
        bottom = std::max(bottom, c.y);
    }
    const float dx = shift_inside(left, right, clip.left() + room, clip.right() - room);
    const float dy = shift_inside(top, bottom, clip.top() + room, clip.bottom() - room);
    for (kui::Point& c : corners)
        c = {c.x + dx, c.y + dy};
    return corners;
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
    const kui::Point q =
        transform.to_screen({position.x + std::cos(angle), position.y + std::sin(angle)});
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    const double length = std::hypot(dx, dy);
    kui::Point dir{1.0F, 0.0F};
    if (length > least_direction_px)
        dir = {static_cast<float>(dx / length), static_cast<float>(dy / length)};
    const kui::Point right{-dir.y, dir.x};
    const kui::Point centre = along(p, right, offset_px);
    if (!(centre.x >= clip.left() && centre.x < clip.right() && centre.y >= clip.top() &&
          centre.y < clip.bottom()))
        return std::nullopt;
    const kui::Point tip = along(centre, dir, 4.0F / 7.0F * rem);
    const kui::Point base = along(centre, dir, -2.0F / 7.0F * rem);
    const float half_width = 2.0F / 7.0F * rem;
    return kept_inside(
        CarTriangle{along(base, right, half_width), tip, along(base, right, -half_width)}, clip,
        rem);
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
    const double angle = (90.0 - *heading_deg) * std::numbers::pi / 180.0;
    return std::isfinite(angle) ? angle : 0.0;
}

}  // namespace kelvanor::desk::widgets
