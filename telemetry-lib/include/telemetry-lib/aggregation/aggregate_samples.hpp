#pragma once

#include <optional>
#include <span>

#include "telemetry-lib/aggregation/aggregation.hpp"
#include "telemetry-lib/aggregation/timed_sample.hpp"

namespace kelvanor::telemetry {

// One number for the samples of a range (in time order); nothing when the
// kind has no value there. `Current` is never computed here.
std::optional<double> aggregate_samples(std::span<const TimedSample> samples, Aggregation kind);

}  // namespace kelvanor::telemetry
