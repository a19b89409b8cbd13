#pragma once

// The GPS fixes of an LMU recording on its tick base, and the heading and
// distance along them.

#include <cstddef>
#include <utility>
#include <vector>

#include "lmu_tick_base.hpp"

namespace kelvanor::telemetry {

// The ticks with both coordinates, and the coordinates there.
struct GpsPoints {
    std::vector<std::size_t> ticks;
    std::vector<std::pair<double, double>> positions;
};

// The heading and the distance along the track at every point.
struct PointGeometry {
    std::vector<double> headings;
    std::vector<double> distances;
};

struct GpsTrack {
    GpsPoints points;
    PointGeometry geometry;
};

// The ticks with both coordinates, leaving out (0, 0), which is no fix.
GpsPoints gps_points(const LmuTickChannel& latitude, const LmuTickChannel& longitude);

PointGeometry point_geometry(const GpsPoints& points);

// The points of the two channels and their geometry.
GpsTrack gps_track(const LmuTickChannel& latitude, const LmuTickChannel& longitude);

}  // namespace kelvanor::telemetry
