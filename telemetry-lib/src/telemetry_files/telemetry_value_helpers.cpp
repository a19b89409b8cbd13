#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kelvanor::telemetry {
namespace {

constexpr std::uint64_t ms_per_minute = 60'000;
constexpr std::uint64_t ms_per_second = 1'000;
// How far outside its lap a lap-relative time may lie and still count as the
// lap's edge: rounding of times that were computed from the lap's own bounds.
constexpr double lap_edge_tolerance_s = 1e-6;

// |round(seconds * 1000)| as whole milliseconds: rounded to a signed 64-bit
// count first, saturating at its range, NaN as 0, then without its sign.
std::uint64_t absolute_milliseconds(double seconds) {
    constexpr double two_to_63 = 9223372036854775808.0;
    const double ms = std::round(seconds * 1000.0);
    if (std::isnan(ms)) {
        return 0;
    }
    if (ms >= two_to_63) {
        return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    }
    if (ms <= -two_to_63) {
        return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    }
    const auto signed_ms = static_cast<std::int64_t>(ms);
    return signed_ms < 0 ? static_cast<std::uint64_t>(-signed_ms)
                         : static_cast<std::uint64_t>(signed_ms);
}

double linear_clamped(double a, double b, double t) {
    return a + (b - a) * std::clamp(t, 0.0, 1.0);
}

std::optional<double> distance_at_time(const TelemetryFile& outing, double time) {
    const auto position = outing.fractional_index_at_time(time);
    if (!position) {
        return std::nullopt;
    }
    return outing.channel_value_at(LabeledChannel::Distance, *position, linear_clamped);
}

}  // namespace

std::string format_lap_time(double seconds) {
    const std::uint64_t ms = absolute_milliseconds(seconds);
    const std::uint64_t whole_seconds = (ms % ms_per_minute) / ms_per_second;
    const std::uint64_t millis = ms % ms_per_second;
    if (ms >= ms_per_minute) {
        return fmt::format("{}:{:02}.{:03}", ms / ms_per_minute, whole_seconds, millis);
    }
    return fmt::format("{:02}.{:03}", whole_seconds, millis);
}

std::map<double, std::size_t, NumericOrderNanLast> first_index_by_value(
    std::span<const double> values) {
    std::map<double, std::size_t, NumericOrderNanLast> first;
    for (std::size_t i = 0; i < values.size(); ++i) {
        first.emplace(values[i], i);  // keeps the earlier index of an equal value
    }
    return first;
}

std::vector<LapDistance> lap_distances_at(const Lap& lap, std::span<const double> times,
                                          std::span<const bool> mask) {
    std::vector<LapDistance> out;
    const TelemetryFile& outing = *lap.file;
    const double start = outing.time_at_index(lap.start);
    const double span = std::max(0.0, outing.time_at_index(lap.end) - start);
    for (std::size_t i = 0; i < times.size() && i < mask.size(); ++i) {
        if (!mask[i]) {
            continue;
        }
        const double t = times[i];
        if (!(t >= -lap_edge_tolerance_s && t <= span + lap_edge_tolerance_s)) {
            out.push_back({false, 0.0});
            continue;
        }
        const auto here = distance_at_time(outing, start + std::clamp(t, 0.0, span));
        if (!here) {
            out.push_back({false, 0.0});
            continue;
        }
        const auto at_start = distance_at_time(outing, start);
        out.push_back(at_start ? LapDistance{true, *here - *at_start} : LapDistance{false, *here});
    }
    return out;
}

double last_time(std::span<const double> times) {
    return times.empty() ? 0.0 : times.back();
}

}  // namespace kelvanor::telemetry
