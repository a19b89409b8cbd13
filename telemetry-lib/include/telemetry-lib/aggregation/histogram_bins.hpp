#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "telemetry-lib/aggregation/aggregation.hpp"
#include "telemetry-lib/aggregation/timed_sample.hpp"

namespace kelvanor::telemetry {

// Equal-width bins over [minimum, maximum], weighted by sample count or by the
// time the value spends in each bin (moving linearly between samples).
std::vector<double> histogram_bins(std::span<const TimedSample> samples, double minimum,
                                   double maximum, std::size_t bin_count, HistogramWeight weight);

}  // namespace kelvanor::telemetry
