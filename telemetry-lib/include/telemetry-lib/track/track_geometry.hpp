#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "telemetry-lib/track/point.hpp"
#include "telemetry-lib/util/geo_constants.hpp"

namespace kelvanor::telemetry {

class Track;

// Where a position lies relative to one outline segment.
struct SegmentProjection {
    double distance = 0.0;        // straight line from the position to its closest point
    double fraction = 0.0;        // fractional outline index of the closest point
    double track_distance = 0.0;  // distance along the outline of the closest point
};

// The metric form of a track outline, one entry per outline point, in a flat
// frame around the finish point. Built only for outlines of two points or more.
struct TrackGeometry {
    Point origin;
    std::vector<LocalPoint> xy;
    std::vector<double> cumulative;   // cumulative[0] = 0, last = outline length
    std::vector<LocalPoint> tangent;  // unit direction of the segment leaving each point
    std::vector<LocalPoint> normal;   // tangent turned left
    std::vector<double> heading;      // atan2(tangent.north, tangent.east), radians

    // Empty lists below two points.
    static TrackGeometry build(std::span<const Point> points, double lat0, double lon0);

    // Recomputes every cached value of a track from its outline, sectors and
    // finish point. Every constructor and every setter of those fields calls it.
    static void recompute(Track& track);

    std::size_t point_count() const { return xy.size(); }
    double length() const { return cumulative.empty() ? 0.0 : cumulative.back(); }

    // Closest point of segment i (from point i to point i + 1) to a position.
    SegmentProjection project_onto_segment(LocalPoint position, std::size_t i) const;

    // The closest point over all segments; the first of equally near ones wins.
    SegmentProjection nearest(LocalPoint position) const;
};

// The local flat projection around (lat0, lon0):
// east = (lon - lon0) * k * cos(lat0), north = (lat - lat0) * k.
LocalPoint project_to_local_meters(Point point, double lat0, double lon0);
std::vector<LocalPoint> project_to_local_meters(std::span<const Point> points, double lat0,
                                                double lon0);

// Great-circle distance in metres (haversine, radius 6371000 m).
double haversine_distance(Point a, Point b);

// The value of a per-point list at a fractional index f = i + u. The caller keeps
// 0 <= f <= size - 1; anything else is a broken invariant and stops the program.
double interpolate_at_fraction(std::span<const double> values, double f);

}  // namespace kelvanor::telemetry
