#pragma once

#include <string>

// How views show a telemetry duration as text.
namespace kelvanor::telemetry {

// A lap or sector duration as shown: "1:05.123" from a minute on, "05.123"
// below. Rounded to whole milliseconds (halves away from zero); the sign is not
// shown; NaN shows as zero and values beyond the 64-bit range saturate.
std::string format_lap_time(double seconds);

}  // namespace kelvanor::telemetry
