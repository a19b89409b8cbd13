#pragma once
// Reducing a run of points to a point budget before drawing: every point when it fits, evenly
// spaced indices (first and last kept) in compact mode or for tiny budgets, else
// Largest-Triangle-Three-Buckets with buckets of equal point count.

#include <cstdint>
#include <span>
#include <vector>

#include "kelvanor-desk/traces/axis_scale.hpp"
#include "kelvanor-desk/traces/series_chunk.hpp"

namespace kelvanor::desk::traces {

// The indices that decimation keeps of a run of n points with this target.
std::vector<std::uint64_t> decimation_indices(std::span<const SeriesPoint> run,
                                              std::uint64_t target, bool even_only);

// The kept points mapped to the screen.
ScreenSegment decimate_trace_points(std::span<const SeriesPoint> run, std::uint64_t target,
                                    bool even_only, const AxisScale& x, const AxisScale& y);

// Shares a budget among runs by their lengths so that the shares never add up to more than the
// budget: each run keeps its first and last point while the budget allows, and the rest is
// shared in proportion to the inner points.
std::vector<std::uint64_t> share_budget(std::span<const std::uint64_t> run_lengths,
                                        std::uint64_t budget);

}  // namespace kelvanor::desk::traces
