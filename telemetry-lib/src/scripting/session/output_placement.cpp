#include "telemetry-lib/scripting/session/output_placement.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::telemetry::scripting {
namespace {

// Of the rows at `after` (the first not before the timestamp) and before it,
// the one within the tolerance, the nearer when both are.
std::optional<std::size_t> nearest_around(std::span<const double> row_times,
                                          std::span<const double>::iterator after,
                                          double timestamp) {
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

// Rows looked at one by one after the caller's hint before a binary search.
constexpr std::size_t kNearbyRows = 8;

}  // namespace

std::optional<std::size_t> row_for_timestamp(std::span<const double> row_times, double timestamp) {
    if (!std::isfinite(timestamp) || row_times.empty())
        return std::nullopt;
    // Emissions mostly name the newest row: skip the search for them.
    auto after = timestamp > row_times.back() ? row_times.end()
                 : timestamp == row_times.back()
                     ? row_times.end() - 1
                     : std::lower_bound(row_times.begin(), row_times.end(), timestamp);
    return nearest_around(row_times, after, timestamp);
}

std::optional<std::size_t> row_for_timestamp_from(std::span<const double> row_times,
                                                  double timestamp, std::size_t from) {
    // Every row up to `from` lies before the timestamp, so the first row not
    // before it lies after `from`, where the full search would find it too.
    if (!std::isfinite(timestamp) || from >= row_times.size() || !(row_times[from] < timestamp))
        return row_for_timestamp(row_times, timestamp);
    auto after = row_times.begin() + static_cast<std::ptrdiff_t>(from) + 1;
    auto nearby_end = row_times.begin() + static_cast<std::ptrdiff_t>(
                                              std::min(row_times.size(), from + 1 + kNearbyRows));
    while (after != nearby_end && *after < timestamp)
        ++after;
    if (after == nearby_end && after != row_times.end())
        after = std::lower_bound(after, row_times.end(), timestamp);
    return nearest_around(row_times, after, timestamp);
}

}  // namespace kelvanor::telemetry::scripting
