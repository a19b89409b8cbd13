#pragma once

#include <optional>
#include <string>

namespace kelvanor::telemetry {

// One geographic position in degrees: latitude north positive, longitude east
// positive. Nothing in a point is projected.
struct Point {
    double lat = 0.0;
    double lon = 0.0;

    friend bool operator==(const Point&, const Point&) = default;
};

// One sector of a circuit: where it begins and an optional label.
struct Sector {
    std::optional<std::string> name;
    Point start_point;

    friend bool operator==(const Sector&, const Sector&) = default;
};

// Metres east and north of a track's finish point in its local flat frame.
struct LocalPoint {
    double east = 0.0;
    double north = 0.0;

    friend bool operator==(const LocalPoint&, const LocalPoint&) = default;
};

}  // namespace kelvanor::telemetry
