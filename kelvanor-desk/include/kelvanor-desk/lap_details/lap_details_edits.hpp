#pragma once
// The edits of the lap details' metric columns, on the saved preferences that every lap details
// view shows: each takes the preferences and returns them changed, or none when the edit changes
// nothing (an index past the end, a metric that has gone, the value it already has). Metrics are
// found by the identity of their channel record, which each metric holds alone.

#include <functional>
#include <optional>
#include <string_view>

#include "kelvanor-desk-model/state/lap_details_preferences.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

using SavedMetricAggregation = application::records::script_settings::SavedAggregation;
using EditedLapDetails = std::optional<SavedLapDetailsPreferences>;

// A metric over no channel yet, its mean, no name, no direction, its value shown.
SavedLapDetailsPreferences with_lap_details_metric_added(const SavedLapDetailsPreferences& saved);
// A sort by the removed column is dropped; a sort by a later metric follows it down by one.
EditedLapDetails with_lap_details_metric_removed(const SavedLapDetailsPreferences& saved,
                                                 std::size_t index);

// The position of the metric whose channel record has the identity; none when it has gone.
std::optional<std::size_t> lap_details_metric_index(const SavedLapDetailsPreferences& saved,
                                                    const application::Uuid& metric);

// Empty or white-space-only text clears the name; any other text is kept as typed.
EditedLapDetails with_lap_details_metric_name(const SavedLapDetailsPreferences& saved,
                                              const application::Uuid& metric,
                                              std::string_view text);
EditedLapDetails with_lap_details_metric_aggregation(const SavedLapDetailsPreferences& saved,
                                                     const application::Uuid& metric,
                                                     const SavedMetricAggregation& aggregation);
// The metric's channel record changed by `change`; none when the metric has gone, or when the
// preferences as they are or as changed would pass 2 MiB as text, which no workspace step could
// keep.
EditedLapDetails with_lap_details_metric_trace(
    const SavedLapDetailsPreferences& saved, const application::Uuid& metric,
    const std::function<void(application::records::plot::PersistedTelemetryPlotChannel&)>& change);
// None for "No coloring".
EditedLapDetails with_lap_details_metric_better(
    const SavedLapDetailsPreferences& saved, const application::Uuid& metric,
    std::optional<application::records::widgets::PerformanceDirection> better);

// Every metric whose library script the library now holds in another version takes that
// version (keeping its settings), and a metric saved with the built-in Current takes Max; none
// when nothing changes (a script gone from the library is kept as saved).
EditedLapDetails with_metric_aggregations_restored(const SavedLapDetailsPreferences& saved,
                                                   const kui::App& app);
// The same for the preferences every state of the workspace history keeps, so that the
// program's own following of the library is no step and no Undo brings back an old script.
void restore_metric_aggregations_in_history(kui::App& app);

}  // namespace kelvanor::desk
