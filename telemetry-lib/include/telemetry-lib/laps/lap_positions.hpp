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

// The part of the sample index range [lo, hi) inside the lap, as offsets from
// the lap's first whole sample ceil(start); the lap's whole samples run to
// floor(end). A range outside the lap gives an empty range at its nearer end.
// Positions convert to indices with saturation (negative gives 0).
std::pair<std::uint64_t, std::uint64_t> lap_sample_index_range(const Lap& lap, std::uint64_t lo,
                                                               std::uint64_t hi);

}  // namespace kelvanor::telemetry
