#pragma once
// How a scatter Y axis keeps the points of one lap in line with the lap's X and Y series. A lap
// whose series grew, or had their tail rewritten, since its points were paired keeps its earlier
// points: only the points from the earliest changed sample on are paired again, so that live
// data costs work in proportion to what changed. A change the traces cannot describe, or a lap
// seen for the first time, pairs the whole lap.

#include <optional>
#include <vector>

#include "kelvanor-desk-model/scatter/scatter_lap_points.hpp"
#include "kelvanor-desk-model/traces/lap_cache.hpp"

namespace kelvanor::desk {

namespace traces {
class ChannelTrace;
struct TraceLap;
}  // namespace traces

// The points of one (Y axis, lap) with the trace versions of the two series they were paired
// from: what the traces are asked for their changes since.
struct ScatterLapPoints {
    LapPointEntry entry;
    traces::ChannelCacheVersion x_version;
    traces::ChannelCacheVersion y_version;
};

enum class ScatterLapRefresh {
    missing,    // a series is not loaded: the points, if any, stay as they were
    unchanged,  // both series are the ones the points were paired from
    tail,       // the points from the earliest changed sample on were paired again
    whole,      // the whole lap was paired
};

// The points of both series from their first sample at or after `from_sample` on, paired on
// their sample numbers (both series come from the same lap's samples).
std::vector<ScatterSample> pair_series(const traces::LapSeries& x, const traces::LapSeries& y,
                                       double from_sample = 0.0);

// Brings `held` (none: the lap has no points yet) up to date with the lap's series in the two
// traces.
ScatterLapRefresh refresh_lap_points(std::optional<ScatterLapPoints>& held,
                                     traces::ChannelTrace& x_trace, traces::ChannelTrace& y_trace,
                                     const traces::TraceLap& lap);

}  // namespace kelvanor::desk
