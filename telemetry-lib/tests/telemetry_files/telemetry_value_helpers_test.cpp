/*
 * Checks how a time in seconds becomes lap time text, including rounding, negative and non-finite
 * input.
 */
#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::telemetry {
namespace {

TEST(TelemetryValueHelpers, LapTimesShowMinutesFromSixtySeconds) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Rounding to milliseconds comes before the split into minutes, so 59.9996 becomes 1:00.000
    // and not 60.000. The sign is dropped, NaN reads as zero, and minutes never turn into hours.
    // Infinities end at the limits of a 64-bit count of milliseconds.
    const Case cases[] = {
        {65.1234, "1:05.123"},
        {5.0006, "05.001"},
        {-3.5, "03.500"},
        {59.9996, "1:00.000"},
        {59.9994, "59.999"},
        {0.0005, "00.001"},
        {0.0, "00.000"},
        {std::nan(""), "00.000"},
        {3600.0, "60:00.000"},
        {std::numeric_limits<double>::infinity(), "153722867280912:55.807"},
        {-std::numeric_limits<double>::infinity(), "153722867280912:55.808"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_lap_time(c.seconds), c.text) << c.seconds;
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
