/*
 * Turns a group of histogram entries into a coloured group and then into one averaged histogram,
 * giving nothing for a group without entries or without a single usable histogram.
 */
#include "kelvanor-desk-model/state/lap_groups.hpp"

namespace kelvanor::desk {

std::optional<ColouredLapGroup> lap_group_color(HistogramLapGroup group, const SelectedLaps& laps,
                                                traces::ColorBy color_by) {
    if (group.entries.empty())
        return std::nullopt;
    return ColouredLapGroup{
        .colour = trace_color(laps, group.lap, color_by == traces::ColorBy::Lap),
        .entries = std::move(group.entries)};
}

std::optional<LapGroupHistogram> mean_of_lap_arrays(LapHistogramCache& cache,
                                                    const ColouredLapGroup& group) {
    std::vector<BucketValues> arrays;
    // An entry for which the cache returns null is left out, so it neither adds to the mean nor
    // lowers it.
    for (const HistogramEntry& entry : group.entries)
        if (BucketValues values = cache.cached_lap_histogram(entry.inputs, entry.compute))
            arrays.push_back(std::move(values));
    auto means = mean_of_lap_arrays(arrays);
    if (!means)
        return std::nullopt;
    return LapGroupHistogram{.colour = group.colour, .buckets = std::move(*means)};
}

}  // namespace kelvanor::desk
