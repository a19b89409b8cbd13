#pragma once
// Two sampled series written in code, paired as the scatter pairs a lap's X and Y series.

#include <span>
#include <vector>

#include "kelvanor-desk-model/scatter/scatter_lap_points.hpp"

namespace kelvanor::desk::testing {

// One sample of a lap's series.
struct TimedValue {
    double time = 0.0;
    double value = 0.0;
};

std::vector<ScatterSample> pair_timed_series(std::span<const TimedValue> x,
                                             std::span<const TimedValue> y);

}  // namespace kelvanor::desk::testing
