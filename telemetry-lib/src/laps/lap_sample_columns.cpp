/*
 * Reads lap times at a list of sample positions and derives the flags that tell which of them have
 * one.
 */
#include "telemetry-lib/laps/lap_sample_columns.hpp"

#include <cmath>

namespace kelvanor::telemetry {

std::vector<std::optional<double>> lap_time_column(const LapView& lap,
                                                   const SamplePositions& positions) {
    std::vector<std::optional<double>> times;
    times.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const auto t = lap.time_at(positions.at(i));
        // NaN and infinity become null, so present_flags treats them as missing; the entry is kept
        // so that indices still match positions.
        times.push_back(t && std::isfinite(*t) ? t : std::nullopt);
    }
    return times;
}

std::vector<bool> present_flags(const std::vector<std::optional<double>>& lap_times) {
    std::vector<bool> flags;
    flags.reserve(lap_times.size());
    for (const auto& t : lap_times) {
        flags.push_back(t.has_value());
    }
    return flags;
}

}  // namespace kelvanor::telemetry
