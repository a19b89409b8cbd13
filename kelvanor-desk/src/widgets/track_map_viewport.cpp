/*
 * Turns scroll and right-drag input into changes of a matrix that takes a cell's normalised
 * coordinates to map coordinates. Normalised, the centred square of the cell's shorter side runs
 * from 0 to 1, with y upwards. take_fit sets the matrix from a fitted transform, and
 * cell_transform turns it back into one for drawing. Zoom, pan and centre_on clear fit_to_track;
 * take_fit leaves it alone.
 */
#include "kelvanor-desk/widgets/track_map_viewport.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk::widgets {
namespace {

// Movements smaller than this (in pixels) are noise of the wheel or the touchpad.
constexpr float least_delta_px = 0.1F;
// How strongly one pixel of scroll zooms, and the smallest factor of one event.
constexpr float zoom_per_px = 0.004F;
constexpr float least_zoom_factor = 0.01F;

// One cell of the grid that the bounds are divided into. Check usable before dividing by side.
struct Cell {
    float width = 0.0F;
    float height = 0.0F;
    bool usable() const { return width > 0.0F && height > 0.0F; }
    float side() const { return std::min(width, height); }
};

Cell cell_of(const TrackMapViewport& viewport) {
    const auto columns = static_cast<float>(std::max<std::uint64_t>(viewport.columns, 1));
    const auto rows = static_cast<float>(std::max<std::uint64_t>(viewport.rows, 1));
    return {viewport.bounds.size.width / columns, viewport.bounds.size.height / rows};
}

// A floating remainder that is never negative.
float wrap(float value, float period) {
    // fmod keeps the sign of the value: -30 over a period of 100 gives -30, which becomes 70. The
    // period must not be zero.
    const float remainder = std::fmod(value, period);
    return remainder < 0.0F ? remainder + period : remainder;
}

// The pointer in its cell's normalised coordinates; the centre when the map has no size yet.
std::pair<float, float> normalised_pointer(const TrackMapViewport& viewport, kui::Point at) {
    const Cell cell = cell_of(viewport);
    if (!cell.usable())
        return {0.5F, 0.5F};
    const float px = wrap(at.x - viewport.bounds.origin.x, cell.width);
    const float py = wrap(at.y - viewport.bounds.origin.y, cell.height);
    const float side = cell.side();
    // In a cell of 200 by 100, the pixel (100, 25) gives (0.5, 0.75). Along the longer side the
    // result can leave 0 to 1: px = 0 gives -0.5 there.
    return {(px - (cell.width - side) / 2.0F) / side,
            1.0F - (py - (cell.height - side) / 2.0F) / side};
}

bool zoom(TrackMapViewport& v, float dominant, kui::Point at) {
    if (std::abs(dominant) < least_delta_px)
        return false;
    // A delta of 50 gives 0.8, so the cell spans less of the map and zooms in; -50 gives 1.2.
    // Without the lower bound, a delta of 250 or more would make the factor zero or negative and
    // collapse or mirror the map.
    const float f = std::max(1.0F - zoom_per_px * dominant, least_zoom_factor);
    const auto [x, y] = normalised_pointer(v, at);
    const float px = v.a * x + v.c * y + v.tx;
    const float py = v.b * x + v.d * y + v.ty;
    v.a *= f;
    v.b *= f;
    v.c *= f;
    v.d *= f;
    v.tx = px + f * (v.tx - px);  // the map point under the pointer stays there
    v.ty = py + f * (v.ty - py);
    v.fit_to_track = false;
    return true;
}

bool pan(TrackMapViewport& v, kui::Point delta) {
    if (std::abs(delta.x) < least_delta_px && std::abs(delta.y) < least_delta_px)
        return false;
    const Cell cell = cell_of(v);
    if (!cell.usable())
        return false;
    // The window moves against the drag so that the map follows the pointer. Only x is negated,
    // since screen y runs down and normalised y runs up.
    const float vx = -delta.x / cell.side();
    const float vy = delta.y / cell.side();
    v.tx += v.a * vx + v.c * vy;
    v.ty += v.b * vx + v.d * vy;
    v.fit_to_track = false;
    return true;
}

}  // namespace

bool TrackMapViewport::handle_scroll(const kui::ScrollWheelEvent& event, kui::Pixels line_height) {
    if (event.delta.kind == kui::ScrollDelta::Kind::lines || event.modifiers.control) {
        const kui::Point px = event.delta.pixel_delta(line_height);
        const float dominant = std::abs(px.x) > std::abs(px.y) ? px.x : px.y;
        return zoom(*this, dominant, event.position);
    }
    return pan(*this, event.delta.delta);
}

bool TrackMapViewport::on_right_drag(kui::Point at) {
    if (!right_drag)
        return false;
    const kui::Point moved{at.x - right_drag->x, at.y - right_drag->y};
    // Moves on with each call, so that pan gets only the step since the last one.
    right_drag = at;
    return pan(*this, moved);
}

void TrackMapViewport::take_fit(const MapTransform& fit, kui::Bounds cell) {
    const double side = std::min(cell.size.width, cell.size.height);
    // The map length across the cell's shorter side: 100 px at a scale of 2 gives 50. With the map
    // centre at x = 10, tx is then 10 - 25 = -15, and cell_transform gets back scale 2 and centre
    // 10.
    const double span = fit.scale > 0.0 ? side / fit.scale : 1.0;
    a = static_cast<float>(span);
    d = static_cast<float>(span);
    b = 0.0F;
    c = 0.0F;
    tx = static_cast<float>(fit.map_centre.x - 0.5 * span);
    ty = static_cast<float>(fit.map_centre.y - 0.5 * span);
}

// Solves for the translation that takes the normalised centre (0.5, 0.5) to the point; the zoom
// stays.
void TrackMapViewport::centre_on(Vec2 point) {
    tx = static_cast<float>(point.x - 0.5 * a - 0.5 * c);
    ty = static_cast<float>(point.y - 0.5 * b - 0.5 * d);
    fit_to_track = false;
}

MapTransform TrackMapViewport::cell_transform(kui::Bounds cell) const {
    // Zoom and pan keep the matrix a multiple of the identity, so one scale serves both axes.
    const double side = std::min(cell.size.width, cell.size.height);
    // A zero matrix entry would divide by zero, so a span of 1 stands in for it.
    const double span = std::abs(static_cast<double>(a)) > 0.0 ? a : 1.0;
    return MapTransform{.scale = side / span,
                        .map_centre = {0.5 * a + 0.5 * c + tx, 0.5 * b + 0.5 * d + ty},
                        .screen_centre = cell.center()};
}

}  // namespace kelvanor::desk::widgets
