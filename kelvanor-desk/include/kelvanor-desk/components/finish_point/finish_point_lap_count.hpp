#pragma once
// How many regular laps a candidate finish point yields: the finish dialog's check of a point,
// run on the laps detected with it.

#include <cstddef>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"

namespace kelvanor::desk {

// `start` plus the number of regular laps among `laps`; in-, out-, discontinuous, current and
// optimal laps do not count, and laps sharing a number count each. Each lap is released as soon
// as it is counted.
std::size_t count_regular_laps(std::vector<telemetry::Lap> laps, std::size_t start);

}  // namespace kelvanor::desk
