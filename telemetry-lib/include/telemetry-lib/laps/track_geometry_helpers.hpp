#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::telemetry {

// Cumulative great-circle distance in metres from the first point.
std::vector<double> outline_distances(const std::vector<Point>& points);

// Mean of the present, finite values within `window` metres of each point
// (both ends included). Values come back unchanged unless the lists match in
// length, the window is positive and finite and the distances never decrease.
std::vector<std::optional<double>> distance_window_mean(
    const std::vector<std::optional<double>>& values, const std::vector<double>& distances,
    double window);

// A stretch of points from `start` to `end` (indices).
struct PointRun {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const PointRun&) const = default;
};

// Runs of values below a threshold (after smoothing over 7.5 m on each side)
// covering at least `min_length` metres.
std::vector<PointRun> threshold_runs(const std::vector<double>& distances,
                                     const std::vector<std::optional<double>>& values,
                                     double threshold, double min_length);

// Sectors "S1", "S2", ... starting `lead` metres before each zone of values
// below the threshold (zones closer than `merge_gap` merged, the first zone
// skipped, starts at least `min_spacing` apart).
std::vector<Sector> auto_sectors(const Track& track,
                                 const std::vector<std::optional<double>>& values, double threshold,
                                 double min_run_length, double merge_gap, double lead,
                                 double min_spacing);

// The display rotation (whole degrees, -89..90) that makes the track widest.
std::optional<double> best_fit_rotation(const std::vector<Point>& points);

// Metres by which a lap lies left of a reference lap's path, one per sample
// of the lap; nothing at all without a track or when a sample has no position.
std::optional<std::vector<std::optional<double>>> lateral_offsets(const LapView& lap,
                                                                  const LapView& reference);

}  // namespace kelvanor::telemetry
