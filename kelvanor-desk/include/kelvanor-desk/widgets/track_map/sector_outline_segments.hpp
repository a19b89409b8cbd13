#pragma once
// The outline segment the track map's best-sector colouring draws per sector: the outline between
// its start and end track distance, end points interpolated. The gap between neighbouring bands
// is cut from the projected runs when they are painted.

#include <span>
#include <vector>

#include "telemetry-lib/track/point.hpp"

namespace kelvanor::desk {

struct TrackOutline {
    std::span<const telemetry::LocalPoint> points;
    std::span<const double> distances;  // track distance of each point
};

// The outline from distance d to e, with interpolated end points and every outline point
// strictly between; empty when the outline has fewer than two points or its lists differ in
// length.
std::vector<telemetry::LocalPoint> outline_segment_between(const TrackOutline& outline, double d,
                                                           double e);

}  // namespace kelvanor::desk
