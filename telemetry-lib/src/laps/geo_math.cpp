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
    const double t = len2 <= 1e-12 ? 0.0 : dot(s - a, ab) / len2;
    const double clamped = std::clamp(t, 0.0, 1.0);
    return {length((s - a) - clamped * ab), clamped, t};
}

std::optional<double> circle_entry(Vec2 a, Vec2 m, double radius) {
    // |a + t m|^2 = r^2  ->  (m.m) t^2 + 2 (a.m) t + (a.a - r^2) = 0
    const double qa = dot(m, m);
    const double qb = 2.0 * dot(a, m);
    const double qc = dot(a, a) - radius * radius;
    if (qa <= 0.0) {
        return std::nullopt;
    }
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0.0) {
        return std::nullopt;
    }
    const double root = std::sqrt(disc);
    const double smaller = (-qb - root) / (2.0 * qa);
    const double larger = (-qb + root) / (2.0 * qa);
    if (smaller >= 0.0 && smaller <= 1.0) {
        return smaller;
    }
    if (larger >= 0.0 && larger <= 1.0) {
        return larger;
    }
    return std::nullopt;
}

}  // namespace kelvanor::telemetry
