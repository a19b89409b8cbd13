#pragma once

#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/scripting/channels/outing_view.hpp"

namespace kelvanor::telemetry::scripting {

// One point of a sequence: a coordinate (time, distance, ...) and a value.
struct CoordinatePoint {
    double coordinate = 0.0;
    double value = 0.0;
};
// Absent points keep their position; present coordinates are expected to rise.
using PointSequence = std::vector<std::optional<CoordinatePoint>>;

// A half-open range of indices among the present points.
struct PointRun {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const PointRun&, const PointRun&) = default;
};

// x[k] - x[k-1] for k = 1..n-1.
std::vector<double> consecutive_differences(std::span<const double> values);

// Splits coordinates into runs wherever a step exceeds max(4 x typical step,
// 0.25); without a typical step everything is one run.
std::vector<PointRun> split_at_gaps(std::span<const double> coordinates);

// Gaussian smoothing within each run; amount 0..1 sets the width
// (sigma = 0.1647 / (0.25 x 80^(1 - amount)), window 3.5 sigma).
Column smooth_points(const PointSequence& points, double amount);

// Three-point derivative on uneven spacing within each run; the ends of a run
// take the one-sided slope and a lone point has no value.
Column differentiate_points(const PointSequence& points);

// Derived channels of an outing, one entry per row.
Column compute_yaw_rate(const OutingView& outing);        // deg/s, heading unwrapped
Column compute_longitudinal_g(const OutingView& outing);  // d speed / dt
Column compute_lateral_g(const OutingView& outing);       // speed x yaw rate (rad/s)
Column compute_horizontal_g(const OutingView& outing);    // |(lateral, longitudinal)|

// The column smoothed along time; nothing when its length is not the row count.
std::optional<Column> smooth_channel(const OutingView& outing, const Column& values, double amount);
// The values smoothed along the times given beside them (one per value); a position without a
// time or a value is a gap.
Column smooth_along(const Column& times, const Column& values, double amount);

}  // namespace kelvanor::telemetry::scripting
