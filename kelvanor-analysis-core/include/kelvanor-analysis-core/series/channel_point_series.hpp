#pragma once

// The channels a series needs beyond those already listed, and each of them as a drawable point
// series: its present samples as value points, with a break point wherever a recording
// discontinuity or too long a pause separates two of them.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-analysis-core/series/script_channel_binding.hpp"
#include "kelvanor-analysis-core/series/series_window.hpp"
#include "telemetry-lib/telemetry_files/channel_name.hpp"

namespace kelvanor::analysis {

// One channel sample at a target position.
struct PositionedSample {
    double x = 0.0;
    bool present = false;
    double value = 0.0;  // meaningful only when present
};

enum class PointKind : std::uint8_t { gap_break = 0, value = 1 };

struct SeriesPoint {
    double x = 0.0;
    PointKind kind = PointKind::value;
    double value = 0.0;  // meaningful only for a value point
    friend bool operator==(const SeriesPoint&, const SeriesPoint&) = default;
};

struct ChannelPointSeries {
    std::string system;
    std::string name;
    std::shared_ptr<const std::vector<SeriesPoint>> points;
};

// The bound channels of every group, in group order and then entry order, that are not among
// `listed` (same system and name, byte for byte). Repeats are kept: the caller sorts and
// removes them.
std::vector<telemetry::ChannelName> unlisted_channel_names(
    const std::vector<std::vector<BoundChannelInput>>& groups,
    const std::vector<telemetry::ChannelName>& listed);

// Position i with the column's sample first + i (an integer sample as the nearest float).
std::vector<PositionedSample> sample_channel_at_positions(std::span<const double> positions,
                                                          const telemetry::ChannelValues& column,
                                                          std::uint64_t first);

// Every present sample as a value point; a break point before one whose earlier value point is
// separated from it by a discontinuity (an index after the earlier sample, at or before this
// one, counted from the first sample) or, when the samples are regular enough to tell, by more
// than their gap threshold.
std::vector<SeriesPoint> points_with_gap_breaks(std::span<const PositionedSample> samples,
                                                const std::vector<std::uint64_t>& discontinuities);

// Each column of the window range starting at `first` as a point series at the target
// positions, in column order; a column without a present sample gives an empty list.
std::vector<ChannelPointSeries> channel_point_series(
    std::span<const WindowColumn> entries, std::uint64_t first, std::span<const double> positions,
    const std::vector<std::uint64_t>& discontinuities);

}  // namespace kelvanor::analysis
