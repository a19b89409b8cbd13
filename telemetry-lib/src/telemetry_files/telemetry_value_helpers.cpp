/*
 * Formats a time in seconds as lap time text, rounding to whole milliseconds before splitting, so
 * that a carry reaches the seconds and minutes.
 */
#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvanor::telemetry {
namespace {

constexpr std::uint64_t ms_per_minute = 60'000;
constexpr std::uint64_t ms_per_second = 1'000;

// |round(seconds * 1000)| as whole milliseconds: rounded to a signed 64-bit
// count first, saturating at its range, NaN as 0, then without its sign.
std::uint64_t absolute_milliseconds(double seconds) {
    // This power of two is exact as a double, while the largest signed 64-bit value isn't, so the
    // range checks compare against it.
    constexpr double two_to_63 = 9223372036854775808.0;
    const double ms = std::round(seconds * 1000.0);
    if (std::isnan(ms)) {
        return 0;
    }
    if (ms >= two_to_63) {
        return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    }
    // Handled before the cast because negating the smallest signed value would overflow.
    if (ms <= -two_to_63) {
        return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    }
    const auto signed_ms = static_cast<std::int64_t>(ms);
    return signed_ms < 0 ? static_cast<std::uint64_t>(-signed_ms)
                         : static_cast<std::uint64_t>(signed_ms);
}

}  // namespace

// 83.4567 becomes 83457 ms and prints 1:23.457; 59.9996 rounds up to 60000 ms and prints 1:00.000.
// The sign is dropped, so -5.25 prints 05.250.
std::string format_lap_time(double seconds) {
    const std::uint64_t ms = absolute_milliseconds(seconds);
    const std::uint64_t whole_seconds = (ms % ms_per_minute) / ms_per_second;
    const std::uint64_t millis = ms % ms_per_second;
    if (ms >= ms_per_minute) {
        return fmt::format("{}:{:02}.{:03}", ms / ms_per_minute, whole_seconds, millis);
    }
    return fmt::format("{:02}.{:03}", whole_seconds, millis);
}

}  // namespace kelvanor::telemetry
