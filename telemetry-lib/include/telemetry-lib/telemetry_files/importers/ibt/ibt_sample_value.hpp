#pragma once

#include <cstdint>

namespace kelvanor::telemetry {

// Truncates a float toward zero into a 64-bit integer, saturating at the
// 64-bit limits; NaN gives 0. An IBT float or double variable kept as an
// integer channel takes its values this way.
std::int64_t saturating_integer(double value);

}  // namespace kelvanor::telemetry
