/*
 * Sets up a flat local frame around a point and measures how near a point comes to a segment.
 */
#include "telemetry-lib/laps/geo_math.hpp"

#include <algorithm>
#include <cmath>

#include "telemetry-lib/track/track_geometry.hpp"

namespace kelvanor::telemetry {

LocalFrame LocalFrame::around(Point origin) {
    return LocalFrame{origin, std::cos(origin.lat * radians_per_degree) * metres_per_degree};
}

SegmentApproach closest_approach(Vec2 a, Vec2 b, Vec2 s) {
    const Vec2 ab = b - a;
    const double len2 = dot(ab, ab);
    // A segment of almost no length counts as its start point, which avoids dividing by zero.
    const double t = len2 <= 1e-12 ? 0.0 : dot(s - a, ab) / len2;
    const double clamped = std::clamp(t, 0.0, 1.0);
    return {length((s - a) - clamped * ab), clamped, t};
}

}  // namespace kelvanor::telemetry
