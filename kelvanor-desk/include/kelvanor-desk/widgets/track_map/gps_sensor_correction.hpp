#pragma once
// Where the car is from where its GPS sensor was: a sensor mounted away from the car's centre
// logs positions that lie beside or ahead of the car, so a map moves each logged position back
// by the mounting offset, turned with the car's heading at that moment.

#include <optional>

#include "telemetry-lib/laps/geo_math.hpp"

namespace kelvanor::desk::widgets {

// The sensor's place on the car, in metres: x across it (positive right of the centre), y along
// it (positive forward).
struct GpsSensorOffset {
    double x_m = 0.0;
    double y_m = 0.0;

    // Only an offset of two finite components, not both zero, moves a position.
    bool moves() const;
    friend bool operator==(const GpsSensorOffset&, const GpsSensorOffset&) = default;
};

// The car's centre for a position `logged` (map metres, x east, y north) at `heading_deg`
// (degrees clockwise from north). Without a usable heading the offset is taken as lying along
// the map's own axes.
telemetry::Vec2 sensor_corrected(telemetry::Vec2 logged, std::optional<double> heading_deg,
                                 GpsSensorOffset offset);

}  // namespace kelvanor::desk::widgets
