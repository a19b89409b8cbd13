/*
 * Computes the forward azimuth between two points with atan2, converting degrees to radians and
 * back.
 */
#include "great_circle.hpp"

#include <cmath>

#include "telemetry-lib/util/geo_constants.hpp"

namespace kelvanor::telemetry {

double initial_bearing_degrees(double lat1, double lon1, double lat2, double lon2) {
    double phi1 = lat1 * radians_per_degree;
    double phi2 = lat2 * radians_per_degree;
    double delta = (lon2 - lon1) * radians_per_degree;
    double theta = std::atan2(
        std::sin(delta) * std::cos(phi2),
        std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(delta));
    double degrees = std::fmod(theta * degrees_per_radian, 360.0);
    // atan2 gives negative angles for westward bearings, so due west comes out as -90 and returns
    // 270.
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

}  // namespace kelvanor::telemetry
