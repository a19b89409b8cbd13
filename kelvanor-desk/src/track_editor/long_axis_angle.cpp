/*
 * Finds the whole-degree turn that makes a set of points widest for its height, and brings
 * rotation angles into fixed ranges. The search measures the bounding box of the turned points at
 * each degree and keeps the best ratio of width to height. The rotation functions stand apart from
 * the search and share no state with it.
 */
#include "kelvanor-desk/track_editor/long_axis_angle.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace kelvanor::desk {

namespace {

constexpr double least_extent_m = 1e-6;

struct Extent {
    double width = 0.0;
    double height = 0.0;
};

// Points that are not finite are skipped. If none remain, the extents come out infinite, which the
// caller tests for.
Extent turned_extent(std::span<const telemetry::LocalPoint> points, int degrees) {
    const double r = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    double lo_x = std::numeric_limits<double>::infinity(), hi_x = -lo_x;
    double lo_y = lo_x, hi_y = hi_x;
    for (const auto& p : points) {
        if (!std::isfinite(p.east) || !std::isfinite(p.north))
            continue;
        const double x = p.east * c + p.north * s;
        const double y = -p.east * s + p.north * c;
        lo_x = std::min(lo_x, x);
        hi_x = std::max(hi_x, x);
        lo_y = std::min(lo_y, y);
        hi_y = std::max(hi_y, y);
    }
    return {hi_x - lo_x, hi_y - lo_y};
}

// A flat box counts as infinitely wide instead of dividing by almost zero.
double ratio(Extent e) {
    if (e.height <= least_extent_m)
        return std::numeric_limits<double>::infinity();
    return e.width / e.height;
}

}  // namespace

std::optional<int> long_axis_angle(std::span<const telemetry::LocalPoint> points) {
    const Extent plain = turned_extent(points, 0);
    // No finite points, or points that all coincide, have no long axis.
    if (!std::isfinite(plain.width) ||
        (plain.width <= least_extent_m && plain.height <= least_extent_m))
        return std::nullopt;
    std::optional<int> best;
    double best_ratio = 0.0;
    // These 180 turns cover every case, since -90 gives the same box as 90.
    for (int degrees = -89; degrees <= 90; ++degrees) {
        const double r = ratio(turned_extent(points, degrees));
        const bool much_better =
            !best || r > best_ratio * (1.0 + 1e-9) || (std::isinf(r) && !std::isinf(best_ratio));
        // Ties go to the angle nearest zero: a square has ratio 1 at every degree, so the result
        // moves from -89 to 0 and stays. The equality test is needed for two infinite ratios,
        // whose difference is not a number.
        const bool as_good =
            best && (r == best_ratio || std::abs(r - best_ratio) <= 1e-9 * std::abs(best_ratio));
        if (much_better && !as_good) {
            best = degrees;
            best_ratio = r;
        } else if (as_good && std::abs(degrees) < std::abs(*best)) {
            best = degrees;
            // Keeping the larger ratio stops a chain of near ties from drifting downwards.
            best_ratio = std::max(best_ratio, r);
        }
    }
    return best;
}

// The result lies above -180 and up to 180: 270 becomes -90, and -180 becomes 180.
double half_circle_rotation(double degrees) {
    if (!std::isfinite(degrees))
        return 0.0;
    double r = std::fmod(degrees, 360.0);
    if (r < 0.0)
        r += 360.0;
    if (r > 180.0)
        r -= 360.0;
    return r;
}

double whole_rotation(double degrees) {
    // Rounding comes first, because rounding -179.6 afterwards would give -180, outside the range.
    return half_circle_rotation(std::round(degrees));
}

float rotation_slider_value(double degrees) {
    if (!std::isfinite(degrees))
        return 0.0F;
    double r = std::fmod(degrees, 360.0);
    if (r < 0.0)
        r += 360.0;
    // The second remainder is for values such as 359.7, which round to 360 and must become 0.
    r = std::fmod(std::round(r), 360.0);
    if (r < 0.0)
        r += 360.0;
    return static_cast<float>(r);
}

}  // namespace kelvanor::desk
