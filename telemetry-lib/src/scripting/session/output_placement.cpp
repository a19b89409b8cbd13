#include "telemetry-lib/scripting/session/output_placement.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::telemetry::scripting {

std::optional<std::size_t> row_for_timestamp(std::span<const double> row_times, double timestamp) {
    if (!std::isfinite(timestamp) || row_times.empty())
        return std::nullopt;
    // Emissions mostly name the newest row: skip the search for them.
    auto after = timestamp > row_times.back() ? row_times.end()
                 : timestamp == row_times.back()
                     ? row_times.end() - 1
                     : std::lower_bound(row_times.begin(), row_times.end(), timestamp);
    std::optional<std::size_t> best;
    double best_distance = kOutputTimeTolerance;
    auto consider = [&](auto it) {
        double distance = std::fabs(*it - timestamp);
        if (distance <= best_distance) {
            best_distance = distance;
            best = static_cast<std::size_t>(it - row_times.begin());
        }
    };
    if (after != row_times.end())
        consider(after);
    if (after != row_times.begin())
        consider(after - 1);
    return best;
}

}  // namespace kelvanor::telemetry::scripting
