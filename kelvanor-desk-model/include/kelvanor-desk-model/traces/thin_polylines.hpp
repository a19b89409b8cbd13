#pragma once
// The fallback of the trace painter: a path built from very long polylines can fail, so each
// polyline is thinned to at most `max_thinned_points` points spaced evenly by index, keeping its
// first and last point, and the path is built once more from those.

#include <cstddef>
#include <vector>

#include "kelvanor-desk-model/traces/axis_scale.hpp"

namespace kelvanor::desk::traces {

inline constexpr std::size_t max_thinned_points = 2048;

// One thinned polyline per input polyline, in order; a polyline of at most 2048 points is copied
// unchanged. Output point i of a longer one is input point floor(i * (n - 1) / 2047).
std::vector<ScreenSegment> thin_polylines(const std::vector<ScreenSegment>& polylines);

}  // namespace kelvanor::desk::traces
