/*
 * Cuts the stretch of a track outline that belongs to each sector and projects it to map points.
 * best_sector_segments shrinks each present sector with shrunk_sector_span, so that neighbouring
 * pieces are drawn apart, has outline_segment_between cut the outline there, and projects the
 * result. The outline's distances must ascend, since point_at finds its place by binary search.
 */
#include "kelvanor-desk/widgets/sector_outline_segments.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk {
namespace {

// The outline point at distance `at`, between the outline points around it.
telemetry::LocalPoint point_at(const TrackOutline& outline, double at) {
    const auto& d = outline.distances;
    // With distances 0, 10, 20 and `at` 15, the search stops at 20, so i is 2 and t is 0.5. A
    // place outside the outline is held to its nearest end point.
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
    // Strict comparisons, because point_at supplies both ends and an outline point lying exactly
    // on one would otherwise appear twice.
    for (std::size_t i = 0; i < outline.points.size(); ++i)
        if (outline.distances[i] > d && outline.distances[i] < e)
            segment.push_back(outline.points[i]);
    segment.push_back(point_at(outline, e));
    return segment;
}

SectorSpanEntry shrunk_sector_span(SectorSpanEntry span, double gap) {
    const double length = span.end - span.start;
    if (!(length > 0.0) || !(gap > 0.0))
        return span;
    const double half_gap = gap / 2.0;
    const double quarter = length / 4.0;
    // The cap leaves at least half the span: 0 to 100 becomes 5 to 95 with gap 10, but 25 to 75
    // with gap 80.
    const double inset = std::isnan(half_gap) ? quarter : std::min(half_gap, quarter);
    span.start += inset;
    span.end -= inset;
    return span;
}

std::vector<std::vector<MapPoint>> best_sector_segments(std::span<const SectorSpanEntry> sectors,
                                                        const TrackOutline& outline,
                                                        const MapProjection& project, double gap) {
    std::vector<std::vector<MapPoint>> segments;
    segments.reserve(sectors.size());
    for (const SectorSpanEntry& sector : sectors) {
        // Added before the presence check so that segments[i] belongs to sectors[i]; an absent
        // sector leaves an empty entry.
        auto& mapped = segments.emplace_back();
        if (!sector.present)
            continue;
        const SectorSpanEntry span = shrunk_sector_span(sector, gap);
        for (const auto& point : outline_segment_between(outline, span.start, span.end))
            mapped.push_back(project(point));
    }
    return segments;
}

}  // namespace kelvanor::desk
