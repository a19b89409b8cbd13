/*
 * Checks numbers measured along a track: one function rejects sector ranges that do not fit
 * between two limits, the other picks the smallest crossing parameter within a segment.
 */
#include "telemetry-lib/track/sector_range_check.hpp"

#include <cmath>

namespace kelvanor::telemetry {

// Empty sectors are skipped, both limits are inclusive, and a range of zero length passes.
bool has_invalid_sector_range(std::span<const std::optional<SectorRange>> sectors, double lo,
                              double hi) {
    for (const std::optional<SectorRange>& sector : sectors) {
        if (!sector) {
            continue;
        }
        const bool unusable = !std::isfinite(sector->start) || !std::isfinite(sector->end) ||
                              sector->start < lo || sector->start > sector->end || sector->end > hi;
        if (unusable) {
            return true;
        }
    }
    return false;
}

// A NaN start means no crossing yet: NaN with 0.7, 1.2 and 0.4 gives 0.4.
double earliest_crossing_parameter(double start, std::span<const double> candidates) {
    double earliest = start;
    for (const double c : candidates) {
        if (!(c >= 0.0 && c <= 1.0)) {
            continue;  // outside the segment, or not a number
        }
        if (c < earliest || std::isnan(earliest)) {
            earliest = c;
        }
    }
    return earliest;
}

}  // namespace kelvanor::telemetry
