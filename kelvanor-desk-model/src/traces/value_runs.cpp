/*
 * Orders a visible range and narrows a segment of points to the part needed to draw it, using
 * binary searches that require points sorted by their first value.
 */
#include "kelvanor-desk-model/traces/value_runs.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk::traces {

// A single NaN bound takes the other's value, giving a range of zero width; two NaNs stay NaN.
VisibleRange visible_range(double min, double max) {
    if (std::isnan(min))
        min = max;
    if (std::isnan(max))
        max = min;
    return {std::min(min, max), std::max(min, max)};
}

PointSegment segment_window(std::span<const SeriesPoint> points, PointSegment segment,
                            VisibleRange range) {
    // The emptiness test must come first, as the lookups after it read the segment's first and
    // last points.
    if (segment.end <= segment.start || points[segment.start].first > range.hi ||
        points[segment.end - 1].first < range.lo)
        return {segment.start, segment.start};
    const auto begin = points.begin() + static_cast<std::ptrdiff_t>(segment.start);
    const auto end = points.begin() + static_cast<std::ptrdiff_t>(segment.end);
    const auto from_lo = std::lower_bound(
        begin, end, range.lo, [](const SeriesPoint& p, double v) { return p.first < v; });
    const auto past_hi = std::upper_bound(
        begin, end, range.hi, [](double v, const SeriesPoint& p) { return v < p.first; });
    const auto first = static_cast<std::uint64_t>(from_lo - points.begin());
    const auto after = static_cast<std::uint64_t>(past_hi - points.begin());
    // One neighbour is kept on each side, within the segment, so lines crossing the range's edges
    // are still drawn: for points at 0, 1, 2, 3, 4 and range 1.5 to 2.5, the result is {1, 4}, end
    // exclusive.
    return {first > segment.start ? first - 1 : segment.start,
            std::min<std::uint64_t>(after + 1, segment.end)};
}

}  // namespace kelvanor::desk::traces
