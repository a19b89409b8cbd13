/*
 * Cuts the part between two distances out of a track outline. Both ends are interpolated, and the
 * outline's own points between them are kept, so the piece follows the track's shape and
 * neighbouring pieces meet at the same point.
 */
#include "kelvanor-desk/widgets/track_map/sector_outline_segments.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk {
namespace {

// The outline point at distance `at`, between the outline points around it.
telemetry::LocalPoint point_at(const TrackOutline& outline, double at) {
    const auto& d = outline.distances;
    // Finds the first point strictly beyond `at`; distances must ascend. For distances 0, 10 and
    // 30, `at` 15 gives i = 2 and t = 5 / 20 = 0.25. Outside the outline the nearest end point is
    // used.
    const auto after = std::upper_bound(d.begin(), d.end(), at);
    if (after == d.begin())
        return outline.points.front();
    if (after == d.end())
        return outline.points.back();
    const std::size_t i = static_cast<std::size_t>(after - d.begin());
    const double span = d[i] - d[i - 1];
    const double t = span > 0.0 ? (at - d[i - 1]) / span : 0.0;
    const auto& a = outline.points[i - 1];
    const auto& b = outline.points[i];
    return {a.east + (b.east - a.east) * t, a.north + (b.north - a.north) * t};
}

}  // namespace

std::vector<telemetry::LocalPoint> outline_segment_between(const TrackOutline& outline, double d,
                                                           double e) {
    if (outline.points.size() < 2 || outline.points.size() != outline.distances.size())
        return {};
    std::vector<telemetry::LocalPoint> segment{point_at(outline, d)};
    // Both comparisons are strict because the ends are added separately: a point exactly at d or e
    // would otherwise appear twice.
    for (std::size_t i = 0; i < outline.points.size(); ++i)
        if (outline.distances[i] > d && outline.distances[i] < e)
            segment.push_back(outline.points[i]);
    segment.push_back(point_at(outline, e));
    return segment;
}

}  // namespace kelvanor::desk
