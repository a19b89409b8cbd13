#include "telemetry-lib/laps/lap_sample_columns.hpp"

#include <cmath>

#include "telemetry-lib/laps/lap_point.hpp"

namespace kelvanor::telemetry {

namespace {

// Calls `read` for each kept position, in order.
template <typename Value, typename Read>
std::vector<Value> masked(const SamplePositions& positions, const std::vector<bool>& present,
                          Read read) {
    std::vector<Value> column;
    const std::size_t n = std::min(positions.size(), present.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (present[i]) {
            column.push_back(read(positions.at(i)));
        }
    }
    return column;
}

}  // namespace

std::vector<std::optional<double>> lap_time_column(const LapView& lap,
                                                   const SamplePositions& positions) {
    std::vector<std::optional<double>> times;
    times.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const auto t = lap.time_at(positions.at(i));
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

std::vector<bool> discontinuity_column(const LapView& lap, const SamplePositions& positions,
                                       const std::vector<bool>& present) {
    return masked<bool>(positions, present, [&](double x) {
        const auto at = lap.locate(x);
        return at && is_discontinuity_at(*at);
    });
}

std::vector<std::optional<double>> heading_column(const LapView& lap,
                                                  const SamplePositions& positions,
                                                  const std::vector<bool>& present) {
    return masked<std::optional<double>>(positions, present,
                                         [&](double x) { return lap.heading_at(x); });
}

std::vector<std::optional<double>> speed_column(const LapView& lap,
                                                const SamplePositions& positions,
                                                const std::vector<bool>& present) {
    return masked<std::optional<double>>(positions, present,
                                         [&](double x) { return lap.speed_at(x); });
}

std::vector<std::optional<Point>> position_column(const LapView& lap,
                                                  const SamplePositions& positions,
                                                  const std::vector<bool>& present) {
    return masked<std::optional<Point>>(positions, present,
                                        [&](double x) { return lap.geo_position_at(x); });
}

std::vector<std::optional<double>> distance_column(const LapView& lap,
                                                   const SamplePositions& positions,
                                                   const std::vector<bool>& present) {
    return masked<std::optional<double>>(positions, present,
                                         [&](double x) { return lap.distance_at(x); });
}

}  // namespace kelvanor::telemetry
