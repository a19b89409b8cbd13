#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::telemetry {

// The values of a lap at one position, as a row of a clipped lap file.
struct LapPoint {
    double time = 0.0;  // since the lap start; 0 when the lap gives none
    std::optional<Point> position;
    std::optional<double> speed;
    std::optional<double> heading;
    std::optional<double> distance;  // since the lap start
    bool discontinuity = false;
};

// The lap point at a position of any lap view: its own time and distance, the
// source file's position, speed and heading where the position lies.
LapPoint lap_point_at(const LapView& view, double position);

// Whether a located index is a whole sample that starts a new recorded segment.
bool is_discontinuity_at(const FileLocation& at);

// "projected:" and the hex SHA-256 of prefix, a zero byte and the identity: a
// stable identity for an event carried over into a derived file.
std::string projected_event_identity(std::string_view prefix, std::string_view identity);

}  // namespace kelvanor::telemetry
