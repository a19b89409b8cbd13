/*
 * Computes the screen rectangle a map tile covers. The tile's edges become latitudes and
 * longitudes, its corners become metres east and north of a reference point, and the view
 * transform carries those to the screen. The box around the results is then snapped to device
 * pixels.
 */
#include "kelvanor-desk/track_editor/satellite_tile_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace kelvanor::desk {

namespace {

// Lower bound for the scale factor, so snapping never divides by zero.
constexpr float smallest_step = 1.1920929e-7F;
constexpr double earth_radius_m = 6371000.0;
// Equals earth_radius_m * pi / 180, so both axes use the same sphere.
constexpr double metres_per_degree_of_latitude = 111194.92664455874;

double longitude_of(double x, double n) {
    return x / n * 360.0 - 180.0;
}

// Inverse Web Mercator, with y growing southwards: y = 0 is about 85.05 degrees north and y = n /
// 2 is the equator.
double latitude_of(double y, double n) {
    return std::atan(std::sinh(std::numbers::pi - 2.0 * std::numbers::pi * y / n)) * 180.0 /
           std::numbers::pi;
}

// A NaN never replaces a value already found.
void widen(float value, float& low, float& high, bool& any) {
    if (std::isnan(value))
        return;
    if (!any) {
        low = high = value;
        any = true;
        return;
    }
    low = std::min(low, value);
    high = std::max(high, value);
}

float snapped(float value, float scale) {
    // At scale 2, 10.3 becomes round(20.6) / 2 = 10.5, a whole device pixel.
    return std::round(value * scale) / scale;
}

}  // namespace

kui::Bounds tile_view_rect(const TileCoordinate& tile, double reference_latitude,
                           double reference_longitude, const widgets::MapAffine& transform,
                           float scale_factor) {
    const double n = std::ldexp(1.0, tile.zoom);
    const double west = longitude_of(tile.x, n);
    const double east = longitude_of(tile.x + 1.0, n);
    const double north = latitude_of(tile.y, n);
    const double south = latitude_of(tile.y + 1.0, n);
    // A degree of longitude shrinks with the cosine of the latitude; the reference latitude is
    // used for the whole tile.
    const double east_scale = earth_radius_m *
                              std::cos(reference_latitude * std::numbers::pi / 180.0) *
                              std::numbers::pi / 180.0;
    const std::array<std::array<double, 2>, 4> corners{
        {{north, west}, {north, east}, {south, east}, {south, west}}};
    float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    bool any_x = false, any_y = false;
    // All four corners are needed because a rotating transform can make any of them the extreme.
    for (const auto& [latitude, longitude] : corners) {
        const auto e = static_cast<float>((longitude - reference_longitude) * east_scale);
        const auto m =
            static_cast<float>((latitude - reference_latitude) * metres_per_degree_of_latitude);
        const widgets::Vec2 at = transform.apply({e, m});
        widen(static_cast<float>(at.x), min_x, max_x, any_x);
        widen(static_cast<float>(at.y), min_y, max_y, any_y);
    }
    const float s = std::max(scale_factor, smallest_step);
    const float left = snapped(min_x, s);
    const float top = snapped(min_y, s);
    // The size is the difference of snapped edges, not a snapped size, so tiles sharing an edge
    // meet without a gap.
    return {{kui::Pixels(left), kui::Pixels(top)},
            {kui::Pixels(snapped(max_x, s) - left), kui::Pixels(snapped(max_y, s) - top)}};
}

}  // namespace kelvanor::desk
