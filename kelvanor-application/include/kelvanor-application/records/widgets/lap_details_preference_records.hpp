#pragma once

// The saved preferences of the lap details panel, as a workspace carries
// them: its metric columns in display order and its sort. A metric has the
// keys of a table metric with one aggregation in place of the list.

#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::application::records::widgets {

struct PersistedLapDetailsMetric {
    PersistedTelemetryPlotChannel channel{};
    std::optional<std::string> name{};
    SavedAggregation aggregation{AggregationKind::max};  // absent: the largest value
    std::optional<PerformanceDirection> better{};
    static const RecordSpec<PersistedLapDetailsMetric>& spec();
};

// The preferences a panel starts from: one metric "Tmax", the largest Speed
// of a lap, higher is better, over a trace of its own (a fresh identity each
// call, default settings, its value shown).
std::vector<PersistedLapDetailsMetric> default_lap_details_metrics();

struct LapDetailsPreferenceData {
    std::vector<PersistedLapDetailsMetric> metrics = default_lap_details_metrics();
    std::optional<DetailSort> sort{};
    static const RecordSpec<LapDetailsPreferenceData>& spec();
};

}  // namespace kelvanor::application::records::widgets
