#pragma once
// The visible part of a trace, divided into value runs (stretches of consecutive points drawn
// as one connected line, never across a segment's end nor across a point without a value).

#include <cmath>
#include <cstdint>
#include <span>

#include "kelvanor-desk-model/traces/lap_series.hpp"

namespace kelvanor::desk::traces {

// The visible horizontal range in increasing order; when one end is NaN the other is both.
struct VisibleRange {
    double lo = 0.0;
    double hi = 0.0;
};
VisibleRange visible_range(double min, double max);

// The points of one segment drawn for the range: from the last point left of lo to the first
// point right of hi, both included (half-open indices); empty when the segment lies wholly on
// one side of the range. Two binary searches.
PointSegment segment_window(std::span<const SeriesPoint> points, PointSegment segment,
                            VisibleRange range);

// A point without a position on the vertical axis ends the run it would be in.
inline bool breaks_value_run(double y, bool logarithmic) {
    return !std::isfinite(y) || (logarithmic && !(y > 0.0));
}

}  // namespace kelvanor::desk::traces
