#pragma once

namespace kelvanor::telemetry {

// Initial bearing in degrees [0, 360) of the great circle from the first
// point to the second, for readers that derive a heading from positions.
double initial_bearing_degrees(double lat1, double lon1, double lat2, double lon2);

}  // namespace kelvanor::telemetry
