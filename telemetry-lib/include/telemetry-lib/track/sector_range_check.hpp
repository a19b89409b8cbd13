#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kelvanor::telemetry {

// A sector's range within a lap, as fractional sample indices of its file.
struct SectorRange {
    double start = 0.0;
    double end = 0.0;
    std::uint8_t kind = 0;  // not looked at by the check
};

// True when a present entry is unusable: a bound that is not finite, a start
// before the lap's start lo, a start after its end, or an end after the lap's
// end hi. Equal values pass: a sector may have zero length and touch the lap's
// bounds. The walk stops at the first unusable entry.
bool has_invalid_sector_range(std::span<const std::optional<SectorRange>> sectors, double lo,
                              double hi);

// The smallest crossing fraction inside [0, 1] among a start value and the roots
// that follow it; a start that is not a number gives way to any root in range.
double earliest_crossing_parameter(double start, std::span<const double> candidates);

}  // namespace kelvanor::telemetry
