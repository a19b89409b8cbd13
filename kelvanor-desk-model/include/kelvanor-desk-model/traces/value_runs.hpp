#pragma once
// The visible part of a trace, divided into value runs (stretches of consecutive points drawn
// as one connected line, never across a segment's end nor across a point without a value), and
// the mapping of sample points to screen points through the two axes' scales.

#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "kelvanor-desk-model/traces/axis_scale.hpp"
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

// Yields each non-empty run of the segments' windows, segment after segment, as a view into
// `points`; no point is copied.
void split_value_runs(std::span<const SeriesPoint> points, std::span<const PointSegment> segments,
                      double min, double max, bool logarithmic,
                      const std::function<void(std::span<const SeriesPoint>)>& yield);

// The screen points of the samples, in their order: x through `x`, y through `y`; a coordinate
// the scale cannot map is NaN.
ScreenSegment project_samples_to_screen(std::vector<SeriesPoint> samples, const AxisScale& x,
                                        const AxisScale& y);

}  // namespace kelvanor::desk::traces
