#pragma once

#include <span>
#include <vector>

#include "telemetry-lib/aggregation/timed_sample.hpp"

namespace kelvanor::telemetry {

// The samples within [start, end], with end points interpolated at the
// window's edges where the samples around them both have values.
std::vector<TimedSample> window_samples(std::span<const TimedSample> samples, double start,
                                        double end);

}  // namespace kelvanor::telemetry
