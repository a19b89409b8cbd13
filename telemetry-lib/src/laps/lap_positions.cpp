/*
 * Converts a lap's fractional sample bounds into file times and into whole-sample ranges counted
 * from the lap's first whole sample.
 */
#include "telemetry-lib/laps/lap_positions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvanor::telemetry {
namespace {

constexpr std::uint64_t max_index = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_index(double position) {
    // Also catches NaN, whose cast to an integer would be undefined.
    if (!(position > 0.0)) {
        return 0;
    }
    // As a double this literal is 2^64, so what passes below fits the cast.
    if (position >= 18446744073709551615.0) {
        return max_index;
    }
    return static_cast<std::uint64_t>(position);
}

}  // namespace

double lap_start_time(const Lap& lap) {
    return lap.file->time_at_index(lap.start);
}

double lap_end_time(const Lap& lap) {
    return lap.file->time_at_index(lap.end);
}

// For a lap from 2.5 to 6.2 the whole samples are 3 to 6, so lo 0 and hi 5 clamp to 3 and 5 and
// return {0, 2}, end exclusive.
std::pair<std::uint64_t, std::uint64_t> lap_sample_index_range(const Lap& lap, std::uint64_t lo,
                                                               std::uint64_t hi) {
    const std::uint64_t first = saturating_index(std::ceil(lap.start));
    const std::uint64_t last_whole = saturating_index(std::floor(lap.end));
    // Never below first, which std::clamp needs: a lap from 2.3 to 2.8 holds no whole sample and
    // gives an empty range.
    const std::uint64_t last =
        std::max(first, last_whole == max_index ? max_index : last_whole + 1);
    const std::uint64_t from = std::clamp(lo, first, last);
    const std::uint64_t to = std::max(from, std::clamp(hi, first, last));
    return {from - first, to - first};
}

}  // namespace kelvanor::telemetry
