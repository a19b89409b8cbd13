/*
 * Builds the texts that compare two times: a labelled row for each, and their difference as a
 * percentage and as a signed time. The difference is rounded to whole milliseconds first, and both
 * texts are made from that integer, so they agree on the sign. Rounding saturates, so extreme or
 * not-a-number input still gives text.
 */
#include "kelvanor-desk-model/util/sector_texts.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"

namespace kelvanor::desk {
namespace {

// Rounded half away from zero; not-a-number is 0 and values past the range saturate.
std::int64_t saturating_round(double value) {
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    // Tested before the cast, since casting a double outside the integer's range is undefined. The
    // bound is 2^63, one past the largest value.
    if (rounded >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

// Negative values and not-a-number give 0, and infinity gives the maximum. That covers a division
// by zero in format_time_delta.
std::uint64_t saturating_round_unsigned(double value) {
    if (std::isnan(value) || value <= 0.0)
        return 0;
    const double rounded = std::round(value);
    if (rounded >= 1.8446744073709552e19)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

}  // namespace

SectorTooltipRows sector_tooltip_rows(double a_seconds, double b_seconds,
                                      const std::pair<std::string, std::string>& labels) {
    return {.first = {.label = labels.first, .time = telemetry::format_lap_time(a_seconds)},
            .second = {.label = labels.second, .time = telemetry::format_lap_time(b_seconds)}};
}

// For 91.5 against 90.0 the difference is 1500 ms and the texts are "+1.7%" and "+1.500".
TimeDeltaTexts format_time_delta(double a_seconds, double b_seconds) {
    const std::int64_t delta_ms = saturating_round((a_seconds - b_seconds) * 1000.0);
    // Taken after rounding, so a difference of -0.4 ms counts as zero and shows a plus.
    const char sign = delta_ms >= 0 ? '+' : '-';
    // The magnitude of the smallest value is one past the largest: taken as unsigned.
    const std::uint64_t magnitude = delta_ms >= 0 ? static_cast<std::uint64_t>(delta_ms)
                                                  : 0U - static_cast<std::uint64_t>(delta_ms);
    // Milliseconds over seconds are already tenths of a percent: 1500 / 90 is 16.67, rounded to 17
    // and printed as 1.7.
    const std::uint64_t tenths =
        saturating_round_unsigned(static_cast<double>(magnitude) / b_seconds);
    std::string percent = fmt::format("{}{}.{}%", sign, tenths / 10, tenths % 10);
    const std::uint64_t millis = magnitude % 1000;
    // From one minute up the text gains minutes and pads the seconds: 61500 ms gives "1:01.500".
    std::string delta = magnitude > 59'999
                            ? fmt::format("{}{}:{:02}.{:03}", sign, magnitude / 60'000,
                                          (magnitude % 60'000) / 1000, millis)
                            : fmt::format("{}{}.{:03}", sign, magnitude / 1000, millis);
    return {.percent = std::move(percent), .delta = std::move(delta)};
}

}  // namespace kelvanor::desk
