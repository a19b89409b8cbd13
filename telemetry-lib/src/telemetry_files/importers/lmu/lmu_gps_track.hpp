#pragma once

// The GPS fixes of an LMU recording on its tick base, and the heading and
// distance along them.

#include <cstddef>
#include <utility>
#include <vector>

#include "lmu_tick_base.hpp"
#include "telemetry-lib/telemetry_files/channel_values.hpp"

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

// The file's position channels on the tick base: each point's latitude,
// longitude, heading and distance at its tick, absent elsewhere.
struct TrackColumns {
    ChannelValues latitude;
    ChannelValues longitude;
    ChannelValues heading;
    ChannelValues distance;
};

struct GpsTrack {
    GpsPoints points;
    PointGeometry geometry;
    TrackColumns columns;
};

// The ticks with both coordinates, leaving out (0, 0), which is no fix.
GpsPoints gps_points(const LmuTickChannel& latitude, const LmuTickChannel& longitude);

PointGeometry point_geometry(const GpsPoints& points);

// The points of the two channels, their geometry, and their columns on a tick
// base of `ticks` ticks (none without a point: such a file is refused).
GpsTrack gps_track(const LmuTickChannel& latitude, const LmuTickChannel& longitude,
                   std::size_t ticks);

}  // namespace kelvanor::telemetry
