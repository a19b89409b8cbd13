/*
 * Caps each polyline's length by keeping evenly spaced points; those already within
 * max_thinned_points are copied whole.
 */
#include "kelvanor-desk-model/traces/thin_polylines.hpp"

#include <cstdint>

namespace kelvanor::desk::traces {
namespace {

ScreenSegment thin_polyline(const ScreenSegment& points) {
    const std::size_t n = points.size();
    if (n <= max_thinned_points)
        return points;
    ScreenSegment thinned;
    thinned.reserve(max_thinned_points);
    const std::uint64_t last = max_thinned_points - 1;
    // Integer division maps index 0 to the first point and the last index to the final one, so
    // both ends survive: 9 points capped at 5 keep 0, 2, 4, 6 and 8.
    for (std::uint64_t i = 0; i < max_thinned_points; ++i)
        thinned.push_back(points[static_cast<std::size_t>(i * (n - 1) / last)]);
    return thinned;
}

}  // namespace

std::vector<ScreenSegment> thin_polylines(const std::vector<ScreenSegment>& polylines) {
    std::vector<ScreenSegment> thinned;
    thinned.reserve(polylines.size());
    for (const ScreenSegment& polyline : polylines)
        thinned.push_back(thin_polyline(polyline));
    return thinned;
}

}  // namespace kelvanor::desk::traces
