/*
 * Converts a double to a 64-bit integer, cutting the fraction toward zero, clamping what does not
 * fit and turning NaN into 0.
 */
#include "telemetry-lib/util/saturating_integer.hpp"

#include <cmath>
#include <limits>

namespace kelvanor::telemetry {

std::int64_t saturating_integer(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // As a double this literal is 2^63, one above the largest result, hence >= and not >.
    if (value >= 9223372036854775807.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace kelvanor::telemetry
