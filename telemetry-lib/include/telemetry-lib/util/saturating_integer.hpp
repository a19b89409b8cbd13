#pragma once

#include <cstdint>

namespace kelvanor::telemetry {

// Truncates a float toward zero into a 64-bit integer, saturating at the
// 64-bit limits; NaN gives 0. A float kept as an integer (an IBT float variable
// stored as an integer channel, a float sample read as an integer) takes its
// value this way.
std::int64_t saturating_integer(double value);

}  // namespace kelvanor::telemetry
