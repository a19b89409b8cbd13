#pragma once
// The stint widget's per-lap chart as data: for every outing and every channel one value per lap
// (the channel's lap value) at the lap's lap-number slot, as points and as a line broken where a
// lap has no value; the horizontal range, each value axis's data range and the lap-number labels.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/widgets/stint/stint_layout.hpp"
#include "kelvanor-desk/widgets/stint/stint_scales.hpp"

namespace kelvanor::desk {

// A lap of the stint: its key (the lap entity's identity) and data (none once it is gone).
struct StintLapRef {
    std::uint64_t lap_key = 0;
    std::shared_ptr<const telemetry::LapView> lap{};
    bool optimal = false;
    // Still recorded into: its values grow while it is drawn.
    bool live = false;
};
using StintLapGroup = std::vector<StintLapRef>;

struct StintPerLapPoint {
    std::size_t lap_index = 0;
    double x = 0.0;
    double value = 0.0;
    bool partial = false;
};

struct StintPerLapSeries {
    std::size_t group = 0;
    std::size_t axis = 0;
    std::size_t channel = 0;
    std::vector<StintPerLapPoint> points;
    std::vector<StintPoint2> line;  // one vertex per lap, NaN where the lap has no value
};

struct StintPerLapChart {
    std::vector<StintPerLapSeries> series;
    std::optional<StintRange> x_range;  // of the points, before the margins
    std::vector<std::optional<StintRange>> axis_data;
    std::map<std::int64_t, std::string> tick_labels;
};

// The lap value of channel `channel` of axis `axis` for a lap; none while it is not ready.
using StintLapValue =
    std::function<std::optional<double>(std::size_t axis, std::size_t channel, const StintLapRef&)>;

// `channels[a]` is the number of channels of axis a.
StintPerLapChart build_per_lap_chart(const std::vector<StintLapGroup>& groups,
                                     const std::vector<std::size_t>& channels,
                                     const StintLapValue& value);

// The range widened so that the outermost points sit `inset_px` from the edges of `width_px`, or
// to at least one slot around its middle.
StintRange widen_per_lap_range(StintRange range, float width_px, float inset_px);

// 1, or the power of ten of half the span when that is larger.
double lap_tick_step(StintRange range);

}  // namespace kelvanor::desk
