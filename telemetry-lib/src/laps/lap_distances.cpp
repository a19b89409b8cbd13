/*
 * Turns times within a lap into distances driven since its start, using the outing's recorded
 * distance channel. Each time is shifted to file time, mapped to a fractional sample index and
 * read there, and the reading at the lap start is subtracted.
 */
#include "telemetry-lib/laps/lap_distances.hpp"

#include <algorithm>

#include "telemetry-lib/telemetry_files/interpolation.hpp"

namespace kelvanor::telemetry {
namespace {

// Lap times this close outside the lap are rounding of the lap's own time arithmetic.
constexpr double lap_time_tolerance_s = 1e-6;

// The outing's recorded distance at one of its times.
std::optional<double> distance_at_time(const TelemetryFile& file, double time) {
    const std::optional<double> index = file.fractional_index_at_time(time);
    if (!index)
        return std::nullopt;
    return file.channel_value_at(LabeledChannel::Distance, *index, lerp_clamped);
}

}  // namespace

// Gives one entry per set flag, not per time: times {1, 2, 3} with mask {true, false, true} yield
// two entries, for 1 and 3.
std::vector<LapDistance> lap_distances_at(const Lap& lap, std::span<const double> times,
                                          const std::vector<bool>& mask) {
    std::vector<LapDistance> out;
    if (!lap.file)
        return std::vector<LapDistance>(
            static_cast<std::size_t>(std::count(mask.begin(), mask.end(), true)), LapDistance{});
    const TelemetryFile& file = *lap.file;
    const double s = file.time_at_index(lap.start);
    const double span = std::max(0.0, file.time_at_index(lap.end) - s);
    // Without this reading the entries keep the unshifted distance and are marked invalid.
    const std::optional<double> at_start = distance_at_time(file, s);
    for (std::size_t i = 0; i < times.size() && i < mask.size(); ++i) {
        if (!mask[i])
            continue;
        const double t = times[i];
        // Written as a negated range test so that a NaN time fails it and gets an empty entry too.
        if (!(t >= -lap_time_tolerance_s && t <= span + lap_time_tolerance_s)) {
            out.push_back({});
            continue;
        }
        // A time of -5e-7 s passes the tolerance and is read at 0.
        const std::optional<double> here = distance_at_time(file, s + std::clamp(t, 0.0, span));
        if (!here)
            out.push_back({});
        else if (at_start)
            out.push_back({.valid = true, .distance = *here - *at_start});
        else
            out.push_back({.valid = false, .distance = *here});
    }
    return out;
}

}  // namespace kelvanor::telemetry
