#pragma once

#include <cstdint>
#include <utility>

#include "telemetry-lib/laps/lap.hpp"

// Small operations on the fractional sample positions of a lap that laps,
// traces and the files and video panels share.
namespace kelvanor::telemetry {

// The outing's time at the lap's start (end) position.
double lap_start_time(const Lap& lap);
double lap_end_time(const Lap& lap);

}  // namespace kelvanor::telemetry
