#pragma once

// The times of the ticks, and the event tables put on them.

#include <vector>

#include "lmu_tick_base.hpp"

namespace kelvanor::telemetry {

// The time of every tick in seconds, never going back: interpolated along the
// "GPS Time" table when it has a value in every row, else the tick at 400 Hz
// from the earliest event time (or 0).
std::vector<double> build_lmu_time_base(const LmuTickRecording& recording);

// An event table on the ticks, sample and hold: each tick takes the last row
// at or before its time (half a tick later).
std::vector<LmuTickChannel> place_lmu_events(const LmuTable& table,
                                             const std::vector<double>& times);

}  // namespace kelvanor::telemetry
