/*
 * Computes where laps lie along the cursor axis, the boundaries between laps in each row, and the
 * value range their series cover. Missing laps and non-finite values are tolerated throughout.
 */
#include "kelvanor-desk/widgets/stint_lap_extents.hpp"

#include <cmath>

namespace kelvanor::desk {
namespace {

LapExtent track_distance_extent(const StintLapMeasures& lap) {
    const double start = lap.track_distance_at_start.value_or(0.0);
    // An end below the start is rejected, so the extent then runs from the start by the lap
    // distance: start 1200, end 300 and distance 5000 give 1200 to 6200. With no distance either,
    // the extent has zero length.
    if (lap.track_distance_at_end && *lap.track_distance_at_end >= start)
        return {true, start, *lap.track_distance_at_end};
    return {true, start, start + lap.lap_distance.value_or(0.0)};
}

LapExtent lap_extent(const StintLapMeasures& lap, std::uint8_t cursor_mode) {
    if (!lap.present)
        return {};
    switch (cursor_mode) {
        case 0:
            return {true, 0.0, lap.lap_time};
        case 1:
            return {true, 0.0, lap.lap_distance.value_or(0.0)};
        default:
            return track_distance_extent(lap);
    }
}

void widen(ValueRange& range, double value) {
    if (!std::isfinite(value))
        return;
    // A NaN bound would fail both comparisons below and never be replaced, so the range restarts
    // from this value.
    if (!range.seen || std::isnan(range.min) || std::isnan(range.max)) {
        range = {true, value, value};
        return;
    }
    if (value < range.min)
        range.min = value;
    if (value > range.max)
        range.max = value;
}

}  // namespace

std::vector<LapExtent> stint_lap_extents(std::span<const StintLapMeasures> laps,
                                         std::uint8_t cursor_mode) {
    std::vector<LapExtent> extents;
    extents.reserve(laps.size());
    // An absent lap still adds a default extent, so result i belongs to laps[i].
    for (const StintLapMeasures& lap : laps)
        extents.push_back(lap_extent(lap, cursor_mode));
    return extents;
}

std::vector<std::vector<double>> stint_lap_boundaries(std::span<const StintRow> rows) {
    std::vector<std::vector<double>> boundaries;
    boundaries.reserve(rows.size());
    for (const StintRow& row : rows) {
        // Added before the laps are read, so a row without laps keeps its index with an empty
        // list.
        auto& positions = boundaries.emplace_back();
        const StintRowLap* last = nullptr;
        for (const auto& lap : row) {
            if (!lap)
                continue;
            positions.push_back(lap->start);
            last = &*lap;
        }
        // Only the last present lap adds its end. Laps 0 to 90 and 90 to 180 give 0, 90, 180; the
        // end of a lap before a gap is not recorded.
        if (last)
            positions.push_back(last->end);
    }
    return boundaries;
}

ValueRange extend_value_range(ValueRange range, std::span<const LapSeriesValues> laps) {
    for (const LapSeriesValues& lap : laps)
        for (const auto& series : lap)
            for (double value : series)
                widen(range, value);
    return range;
}

}  // namespace kelvanor::desk
