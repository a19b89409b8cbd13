#include "kelvanor-desk/widgets/track_map/track_map_viewport.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kelvanor::desk::widgets {
namespace {

// Movements smaller than this (in pixels) are noise of the wheel or the touchpad.
constexpr float least_delta_px = 0.1F;
// How strongly one pixel of scroll zooms, and the smallest factor of one event.
constexpr float zoom_per_px = 0.004F;
constexpr float least_zoom_factor = 0.01F;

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

// The side of a cell's square: the smaller dimension, or the other one when one is not a number
// (std::min would hand the NaN on).
float square_side(kui::Size size) {
    if (std::isnan(size.width))
        return size.height;
    if (std::isnan(size.height))
        return size.width;
    return std::min(size.width, size.height);
}

// A floating remainder that is never negative.
float wrap(float value, float period) {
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
    return {(px - (cell.width - side) / 2.0F) / side,
            1.0F - (py - (cell.height - side) / 2.0F) / side};
}

// The widest view a zoom may reach: a cell a million kilometres across, far beyond any track.
constexpr float most_view_scale = 1e9F;

// False, changing nothing, when the zoom would take the scale past the fit's closest view or
// the widest one: beyond them the view could no longer be inverted or would overflow.
bool zoom_by(TrackMapViewport& v, float f, kui::Point at) {
    const float scale = std::abs(v.a * f);
    if (!(scale >= least_fit_scale && scale <= most_view_scale))
        return false;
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
    v.needs_fit = false;
    return true;
}

bool zoom(TrackMapViewport& v, float dominant, kui::Point at) {
    if (std::abs(dominant) < least_delta_px)
        return false;
    return zoom_by(v, std::max(1.0F - zoom_per_px * dominant, least_zoom_factor), at);
}

// Moves the map by a pointer delta in pixels; false when the map has no size to move in.
bool pan_by(TrackMapViewport& v, kui::Point delta) {
    const Cell cell = cell_of(v);
    if (!cell.usable())
        return false;
    const float vx = -delta.x / cell.side();
    const float vy = delta.y / cell.side();
    v.tx += v.a * vx + v.c * vy;
    v.ty += v.b * vx + v.d * vy;
    v.fit_to_track = false;
    v.needs_fit = false;
    return true;
}

// A touchpad's tiny pixel scrolls are noise; a drag is not, so it pans through pan_by directly:
// a slow drag's many small moves must add up to the whole drag.
bool pan(TrackMapViewport& v, kui::Point delta) {
    if (std::abs(delta.x) < least_delta_px && std::abs(delta.y) < least_delta_px)
        return false;
    return pan_by(v, delta);
}

// World to rotated frame: a positive angle turns the drawn map clockwise.
struct Turn {
    float cos = 1.0F;
    float sin = 0.0F;
};

Turn turn_of(float degrees) {
    if (degrees == 0.0F)
        return {};
    const double radians = static_cast<double>(degrees) * std::numbers::pi / 180.0;
    return {static_cast<float>(std::cos(radians)), static_cast<float>(std::sin(radians))};
}

Vec2 turned(Vec2 p, Turn t) {
    return {p.x * t.cos + p.y * t.sin, -p.x * t.sin + p.y * t.cos};
}

// The points' bounds in the rotated frame, widened by 5 % of their size on every side; points
// whose bounds are not finite change nothing.
void bound_points(TrackMapViewport& v, std::span<const Vec2> points) {
    const Turn t = turn_of(v.rotation);
    Vec2 lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    Vec2 hi{-lo.x, -lo.y};
    for (const Vec2& p : points) {
        const Vec2 r = turned(p, t);
        lo = {std::min(lo.x, r.x), std::min(lo.y, r.y)};
        hi = {std::max(hi.x, r.x), std::max(hi.y, r.y)};
    }
    if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) ||
        !std::isfinite(hi.y))
        return;
    const Vec2 margin{0.05 * (hi.x - lo.x), 0.05 * (hi.y - lo.y)};
    v.bounds_min = {lo.x - margin.x, lo.y - margin.y};
    v.bounds_max = {hi.x + margin.x, hi.y + margin.y};
    v.has_bounds = true;
    v.needs_fit = true;
}

void recompute_bounds(TrackMapViewport& v) {
    bound_points(v, v.outline);
}

// The metres a cell's square spans when the bounds fill the cell less `padding` on every side
// along the axis that limits them.
float fitted_span(const TrackMapViewport& v, Cell cell, float padding) {
    const float side = cell.side();
    const float p = 2.0F * std::max(padding, 0.0F);
    const float ax = std::max(cell.width - p, 1.0F) / side;
    const float ay = std::max(cell.height - p, 1.0F) / side;
    const auto width = static_cast<float>(v.bounds_max.x - v.bounds_min.x);
    const auto height = static_cast<float>(v.bounds_max.y - v.bounds_min.y);
    return std::max(std::max(width / ax, height / ay), least_fit_scale);
}

Vec2 bounds_centre(const TrackMapViewport& v) {
    return {0.5 * (v.bounds_min.x + v.bounds_max.x), 0.5 * (v.bounds_min.y + v.bounds_max.y)};
}

}  // namespace

Vec2 MapAffine::apply(Vec2 p) const {
    const auto x = static_cast<float>(p.x);
    const auto y = static_cast<float>(p.y);
    return {a * x + c * y + tx, b * x + d * y + ty};
}

TrackMapViewport TrackMapViewport::with_points(std::span<const Vec2> points) {
    TrackMapViewport viewport;
    viewport.fit_to_track = false;
    viewport.set_points(points);
    return viewport;
}

void TrackMapViewport::follow_outline(std::span<const Vec2> points) {
    has_bounds = false;
    bound_points(*this, points);
}

void TrackMapViewport::set_points(std::span<const Vec2> points) {
    outline.clear();
    for (const Vec2& p : points)  // kept in the precision the view works in
        outline.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
    recompute_bounds(*this);
}

bool TrackMapViewport::set_rotation(double degrees) {
    double r = 0.0;
    if (std::isfinite(degrees)) {
        r = std::fmod(degrees, 360.0);
        if (r < 0.0)
            r += 360.0;
        if (r > 180.0)
            r -= 360.0;
    }
    const auto value = static_cast<float>(r);
    if (value == rotation)
        return false;
    rotation = value;
    recompute_bounds(*this);
    return true;
}

bool TrackMapViewport::fit(kui::Bounds area) {
    if (!needs_fit || !has_bounds)
        return false;
    bounds = area;
    const Cell cell = cell_of(*this);
    if (!cell.usable())
        return false;
    const float s = fitted_span(*this, cell, padding);
    const Vec2 centre = bounds_centre(*this);
    a = s;
    b = 0.0F;
    c = 0.0F;
    d = s;
    tx = static_cast<float>(centre.x) - s / 2.0F;
    ty = static_cast<float>(centre.y) - s / 2.0F;
    needs_fit = false;
    return true;
}

bool TrackMapViewport::magnify(float magnification, kui::Point at) {
    const float grown = 1.0F + magnification;
    if (magnification == 0.0F || !std::isfinite(grown) || grown <= 0.0F)
        return false;
    return zoom_by(*this, 1.0F / grown, at);
}

MapAffine TrackMapViewport::world_to_unit() const {
    // M⁻¹·R: the view's matrix inverted, after the turn into the rotated frame.
    const float det = a * d - b * c;
    const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    const Turn t = turn_of(rotation);
    // R as a matrix: (cos, -sin, sin, cos) in (a, b, c, d) order.
    const float ra = t.cos, rb = -t.sin, rc = t.sin, rd = t.cos;
    return {.a = ia * ra + ic * rb,
            .b = ib * ra + id * rb,
            .c = ia * rc + ic * rd,
            .d = ib * rc + id * rd,
            .tx = -(ia * tx + ic * ty),
            .ty = -(ib * tx + id * ty)};
}

MapAffine TrackMapViewport::unit_to_world() const {
    // R⁻¹·(M·u + t); R⁻¹ is the turn back: (cos, sin, -sin, cos).
    const Turn t = turn_of(rotation);
    const float ra = t.cos, rb = t.sin, rc = -t.sin, rd = t.cos;
    return {.a = ra * a + rc * b,
            .b = rb * a + rd * b,
            .c = ra * c + rc * d,
            .d = rb * c + rd * d,
            .tx = ra * tx + rc * ty,
            .ty = rb * tx + rd * ty};
}

kui::Point TrackMapViewport::unit_to_screen(Vec2 unit, kui::Bounds cell) const {
    const float side = square_side(cell.size);
    return {cell.origin.x + (cell.size.width - side) / 2.0F + static_cast<float>(unit.x) * side,
            cell.origin.y + (cell.size.height - side) / 2.0F +
                (1.0F - static_cast<float>(unit.y)) * side};
}

MapAffine TrackMapViewport::world_to_screen(kui::Bounds cell) const {
    // unit_to_screen is x·side + left and (1 - y)·side + top, applied to world_to_unit's result.
    const MapAffine unit = world_to_unit();
    const float side = square_side(cell.size);
    const float left = cell.origin.x + (cell.size.width - side) / 2.0F;
    const float top = cell.origin.y + (cell.size.height - side) / 2.0F;
    return {.a = side * unit.a,
            .b = -side * unit.b,
            .c = side * unit.c,
            .d = -side * unit.d,
            .tx = left + side * unit.tx,
            .ty = top + side - side * unit.ty};
}

Vec2 TrackMapViewport::screen_to_unit(kui::Point at, kui::Bounds cell) const {
    const float side = square_side(cell.size);
    if (!(side > 0.0F))
        return {0.5, 0.5};
    return {(at.x - cell.origin.x - (cell.size.width - side) / 2.0F) / side,
            1.0F - (at.y - cell.origin.y - (cell.size.height - side) / 2.0F) / side};
}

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
    right_drag = at;
    return pan_by(*this, moved);
}

// The unit square maps to the turned frame, so a zoom or a pan follows the map as drawn.
void TrackMapViewport::take_fit(const MapTransform& fit, kui::Bounds cell) {
    const double side = square_side(cell.size);
    const double span = fit.scale > 0.0 ? side / fit.scale : 1.0;
    const Vec2 centre = turned_by(fit.map_centre, rotation);
    a = static_cast<float>(span);
    d = static_cast<float>(span);
    b = 0.0F;
    c = 0.0F;
    tx = static_cast<float>(centre.x - 0.5 * span);
    ty = static_cast<float>(centre.y - 0.5 * span);
}

// Centring is no pan: only the person's pan or zoom leaves the automatic fit, so that a map
// that follows the car keeps its automatic fit through every later selection.
void TrackMapViewport::centre_on(Vec2 point) {
    if (fit_to_track) {
        fit_centre = point;
        return;
    }
    const Vec2 centre = turned_by(point, rotation);
    tx = static_cast<float>(centre.x - 0.5 * a - 0.5 * c);
    ty = static_cast<float>(centre.y - 0.5 * b - 0.5 * d);
}

void TrackMapViewport::follow_fit() {
    fit_to_track = true;
    fit_centre.reset();
}

MapTransform TrackMapViewport::painted(const MapExtent& extent, kui::Bounds cell,
                                       float inset) const {
    if (!fit_to_track)
        return cell_transform(cell);
    MapTransform transform = fit_map(extent, cell, inset, rotation);
    if (const Cell square{cell.size.width, cell.size.height}; has_bounds && square.usable()) {
        transform.scale = square.side() / fitted_span(*this, square, inset);
        transform.map_centre = unturned_by(bounds_centre(*this), rotation);
    }
    if (fit_centre)
        transform.map_centre = *fit_centre;
    return transform;
}

MapTransform TrackMapViewport::cell_transform(kui::Bounds cell) const {
    // Zoom and pan keep the matrix a multiple of the identity, so one scale serves both axes.
    const double side = square_side(cell.size);
    const double span = std::abs(static_cast<double>(a)) > 0.0 ? a : 1.0;
    const Vec2 centre{0.5 * a + 0.5 * c + tx, 0.5 * b + 0.5 * d + ty};
    return MapTransform{.scale = side / span,
                        .map_centre = unturned_by(centre, rotation),
                        .screen_centre = cell.center(),
                        .rotation_deg = rotation};
}

}  // namespace kelvanor::desk::widgets
