#pragma once

// The angle factors and the sphere that every position computation of the
// library uses. Results are compared to the last bit with files and tracks
// measured before, so each value is written once, here, as the double it must
// be (radians_per_degree is the double nearest pi / 180, metres_per_degree
// the double nearest 6371000 * pi / 180).

namespace kelvanor::telemetry {

inline constexpr double radians_per_degree = 0.017453292519943295;
inline constexpr double degrees_per_radian = 57.29577951308232;
// Radius of the sphere that great-circle distances are measured on.
inline constexpr double earth_radius_m = 6371000.0;
// Metres per degree of latitude on that sphere.
inline constexpr double metres_per_degree = 111194.92664455873;

}  // namespace kelvanor::telemetry
