#pragma once
// The histogram widget draws one group per lap: the lap's entries (one for each of the widget's
// traces that shows the lap), coloured as the traces colour that lap, then averaged into one
// array of bucket values.

#include <functional>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/lap_histogram_cache.hpp"
#include "kelvanor-desk-model/traces/trace_style.hpp"

namespace kelvanor::desk {

// One trace's histogram of a lap: the inputs it is computed from and how to compute it
// (nothing while the trace has no series for the lap).
struct HistogramEntry {
    HistogramInputs inputs;
    std::function<std::optional<std::vector<double>>()> compute;
};

struct HistogramLapGroup {
    LapHandle lap;
    std::vector<HistogramEntry> entries;
};

struct ColouredLapGroup {
    kui::Hsla colour;
    std::vector<HistogramEntry> entries;
};

struct LapGroupHistogram {
    kui::Hsla colour;
    std::vector<double> buckets;
};

// Nothing for a group without entries; else the lap's trace colour under the widget's colouring.
std::optional<ColouredLapGroup> lap_group_color(HistogramLapGroup group, const SelectedLaps& laps,
                                                traces::ColorBy color_by);

// The mean of the group's cached histograms; nothing when no entry has a series.
std::optional<LapGroupHistogram> mean_of_lap_arrays(LapHistogramCache& cache,
                                                    const ColouredLapGroup& group);

}  // namespace kelvanor::desk
