#include "support/track_from_outing.hpp"

#include <memory>
#include <optional>
#include <vector>

#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/track/track_geometry.hpp"

namespace kelvanor::desk {

namespace {

// Closer points add nothing to the outline but its size.
constexpr double outline_spacing_m = 1.0;
// A pass of the finish is the path's closest point within this distance of it.
constexpr double finish_pass_radius_m = 25.0;
// Two passes closer than this along the path are one pass (a car crawling past the line).
constexpr double shortest_lap_m = 300.0;
// An outing starting this close to the finish (a car leaving the grid or the pit exit) closes its
// first lap at its first pass.
constexpr double started_near_finish_m = 500.0;

std::vector<telemetry::Point> path_outline(const telemetry::TelemetryFile& file) {
    std::vector<telemetry::Point> outline;
    for (std::uint64_t i = 0; i < file.sample_count(); ++i) {
        const auto position = file.position_at_sample(i);
        if (position && (outline.empty() || telemetry::haversine_distance(
                                                outline.back(), *position) >= outline_spacing_m)) {
            outline.push_back(*position);
        }
    }
    return outline;
}

// The index of the closest point of the next pass of `finish` at or after `from`, if any.
std::optional<std::size_t> next_pass(const std::vector<telemetry::Point>& outline,
                                     const telemetry::Point& finish, std::size_t from) {
    std::optional<std::size_t> closest;
    double closest_m = finish_pass_radius_m;
    for (std::size_t i = from; i < outline.size(); ++i) {
        const double d = telemetry::haversine_distance(outline[i], finish);
        if (d < closest_m) {
            closest = i;
            closest_m = d;
        } else if (closest && d >= finish_pass_radius_m) {
            break;
        }
    }
    return closest;
}

double path_length_m(const std::vector<telemetry::Point>& outline, std::size_t from,
                     std::size_t to) {
    double length = 0;
    for (std::size_t i = from + 1; i <= to && i < outline.size(); ++i) {
        length += telemetry::haversine_distance(outline[i - 1], outline[i]);
    }
    return length;
}

std::vector<telemetry::Point> span(const std::vector<telemetry::Point>& outline, std::size_t first,
                                   std::size_t last) {
    return {outline.begin() + static_cast<std::ptrdiff_t>(first),
            outline.begin() + static_cast<std::ptrdiff_t>(last) + 1};
}

// One lap of the path: from a pass of the finish to the next pass a short lap further on; or,
// when the outing starts near the finish and passes it once, from its start to that pass; else
// the whole path.
std::vector<telemetry::Point> one_lap(std::vector<telemetry::Point> outline,
                                      const telemetry::Point& finish) {
    const auto first = next_pass(outline, finish, 0);
    if (!first) {
        return outline;
    }
    std::size_t after = *first + 1;
    while (after < outline.size() && path_length_m(outline, *first, after) < shortest_lap_m) {
        ++after;
    }
    if (const auto second = next_pass(outline, finish, after)) {
        return span(outline, *first, *second);
    }
    if (telemetry::haversine_distance(outline.front(), finish) < started_near_finish_m &&
        path_length_m(outline, 0, *first) >= shortest_lap_m) {
        return span(outline, 0, *first);
    }
    return outline;
}

}  // namespace

telemetry::TrackHandle track_from_outing(const telemetry::TelemetryFile& file, std::string name) {
    std::vector<telemetry::Point> outline = path_outline(file);
    if (outline.size() < 2) {
        return nullptr;
    }
    const telemetry::Point finish = file.finish_point().value_or(outline.front());
    outline = one_lap(std::move(outline), finish);
    std::vector<telemetry::Sector> sectors{telemetry::Sector{std::nullopt, finish}};
    return std::make_shared<const telemetry::Track>(finish.lat, finish.lon, std::move(outline),
                                                    std::move(sectors), std::move(name));
}

}  // namespace kelvanor::desk
