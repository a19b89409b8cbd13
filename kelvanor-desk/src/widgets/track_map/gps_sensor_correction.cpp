/*
 * Moves a logged position from the sensor to the car's reference point by taking off the sensor's
 * offset, x_m to the car's right and y_m forwards, turned to the car's heading.
 */
#include "kelvanor-desk/widgets/track_map/gps_sensor_correction.hpp"

#include <cmath>
#include <numbers>

namespace kelvanor::desk::widgets {

bool GpsSensorOffset::moves() const {
    return std::isfinite(x_m) && std::isfinite(y_m) && (x_m != 0.0 || y_m != 0.0);
}

telemetry::Vec2 sensor_corrected(telemetry::Vec2 logged, std::optional<double> heading_deg,
                                 GpsSensorOffset offset) {
    if (!offset.moves())
        return logged;
    // The car's forward direction from its compass heading, and its left at a quarter turn.
    const double a = heading_deg ? (90.0 - *heading_deg) * std::numbers::pi / 180.0 : NAN;
    // Without a usable heading the car is taken to face north: heading 0 makes forward (0, 1) and
    // left (-1, 0), which gives this same result.
    if (!std::isfinite(a))
        return {logged.x - offset.x_m, logged.y - offset.y_m};
    const telemetry::Vec2 forward{std::cos(a), std::sin(a)};
    const telemetry::Vec2 left{-forward.y, forward.x};
    return {logged.x + offset.x_m * left.x - offset.y_m * forward.x,
            logged.y + offset.x_m * left.y - offset.y_m * forward.y};
}

}  // namespace kelvanor::desk::widgets
