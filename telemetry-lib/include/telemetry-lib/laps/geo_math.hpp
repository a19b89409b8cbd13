#pragma once

#include <cmath>
#include <optional>

#include "telemetry-lib/track/point.hpp"
#include "telemetry-lib/util/geo_constants.hpp"

namespace kelvanor::telemetry {

struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator*(double s, Vec2 v) {
    return {s * v.x, s * v.y};
}
inline double dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
inline double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
inline double length(Vec2 v) {
    return std::sqrt(dot(v, v));
}
inline Vec2 to_vec(LocalPoint p) {
    return {p.east, p.north};
}

// An equirectangular metric frame around a reference point: x east, y north.
struct LocalFrame {
    Point origin;
    double east_scale = 0.0;  // metres per degree of longitude

    static LocalFrame around(Point origin);
    Vec2 to_local(Point p) const {
        return {(p.lon - origin.lon) * east_scale, (p.lat - origin.lat) * metres_per_degree};
    }
};

// Closest approach of the segment a->b to the point s.
struct SegmentApproach {
    double distance = 0.0;
    double t = 0.0;            // parameter of the closest point, clamped to [0, 1]
    double unclamped_t = 0.0;  // before clamping (0 for a degenerate segment)
};

SegmentApproach closest_approach(Vec2 a, Vec2 b, Vec2 s);

}  // namespace kelvanor::telemetry
