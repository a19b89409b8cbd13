#pragma once

// The distance travelled since a lap's start at lap-relative times, read from its outing's
// recorded distance channel.

#include <span>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"

namespace kelvanor::telemetry {

// A distance at one lap time. `valid` is false for a time outside the lap or without a distance;
// also when the lap's start has no distance, and then `distance` is the outing's own distance.
struct LapDistance {
    bool valid = false;
    double distance = 0.0;
    friend bool operator==(const LapDistance&, const LapDistance&) = default;
};

// One entry per time whose flag in `mask` is set, in order; times whose flag is clear give
// nothing. A time within 1e-6 s outside the lap is taken at the lap's nearer end.
std::vector<LapDistance> lap_distances_at(const Lap& lap, std::span<const double> times,
                                          const std::vector<bool>& mask);

}  // namespace kelvanor::telemetry
