#pragma once
// The outline segments the track map's best-sector colouring draws: per sector the outline between
// its start and end track distance (end points interpolated), shrunk at both ends so that the
// segments of neighbouring sectors leave a gap, and projected to map coordinates.

#include <functional>
#include <span>
#include <vector>

#include "telemetry-lib/track/point.hpp"

namespace kelvanor::desk {

struct MapPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

struct SectorSpanEntry {
    bool present = false;
    double start = 0.0;  // track distance, metres
    double end = 0.0;
};

struct TrackOutline {
    std::span<const telemetry::LocalPoint> points;
    std::span<const double> distances;  // track distance of each point
};

// The outline from distance d to e, with interpolated end points and every outline point
// strictly between; empty when the outline has fewer than two points or its lists differ in
// length.
std::vector<telemetry::LocalPoint> outline_segment_between(const TrackOutline& outline, double d,
                                                           double e);

// The span narrowed at both ends by the smaller of half the gap and a quarter of its length;
// unchanged unless both are positive.
SectorSpanEntry shrunk_sector_span(SectorSpanEntry span, double gap);

using MapProjection = std::function<MapPoint(const telemetry::LocalPoint&)>;

// One list of map points per sector entry; an absent entry gives an empty list.
std::vector<std::vector<MapPoint>> best_sector_segments(std::span<const SectorSpanEntry> sectors,
                                                        const TrackOutline& outline,
                                                        const MapProjection& project, double gap);

}  // namespace kelvanor::desk
