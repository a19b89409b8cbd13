// The histogram widget's data for the assistant: per shown lap its value range and its bins, with
// the widget's configured bucket count and range.
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_view.hpp"
#include "kelvanor-desk/widgets/widget_data_inputs.hpp"

namespace kelvanor::desk::widgets {

// The trace has to exist before prepare runs, and prepare has to run before the laps are copied,
// because the bins come from data_ and the channel's name and unit from the trace.
WidgetDataSnapshot HistogramView::data_snapshot(kui::App& app) {
    if (!trace_built_)
        rebuild_trace(app);
    // The result also replaces the data the view holds, so the snapshot and the view share it.
    data_ = prepare(app);
    const SelectedLaps& selection = app.global<SelectedLapsEntity>().entity.read(app);
    HistogramDataSnapshot histogram{.name = *saved_.name,
                                    .channel_name = std::nullopt,
                                    .channel_unit = std::nullopt,
                                    .mode = saved_.mode,
                                    .weight = saved_.weight,
                                    .buckets = clamp_histogram_buckets(saved_.buckets),
                                    .value_min = saved_.value_min,
                                    .value_max = saved_.value_max,
                                    .value_min_auto = saved_.value_min_auto,
                                    .value_max_auto = saved_.value_max_auto,
                                    .logarithmic_count_axis = saved_.logarithmic_count_axis,
                                    .laps = {}};
    // One selected lap with no cache yet, or with one still running, marks the whole snapshot as
    // pending. Without a trace it stays false, and the channel's name and unit stay empty.
    bool pending = false;
    if (trace_) {
        if (trace_->channel())
            histogram.channel_name = trace_->channel()->label();
        // An empty label is left out, so the unit is either absent or a real text.
        if (std::string unit = trace_->display_unit_label(); !unit.empty())
            histogram.channel_unit = std::move(unit);
        for (const traces::TraceLap& lap : environment_->selected_laps()) {
            const auto cache = trace_->lap_cache(lap);
            pending = pending || cache == nullptr || cache->running;
        }
    }
    for (const LapHistogram& lap : data_->laps) {
        // The lap's record is built from its selection entry, so prepared laps that the selection
        // does not contain are skipped.
        const SelectedLapEntry* entry = selection.find(lap.lap);
        if (entry == nullptr)
            continue;
        histogram.laps.push_back({.lap = lap_record_input(app, selection, *entry),
                                  .range_min = lap.bounds.lower,
                                  .range_max = lap.bounds.upper,
                                  .bins = lap.values});
    }
    // The revisions and the time are not determined here and stay zero.
    return {.data = std::move(histogram),
            .workspace_revision = 0,
            .selection_revision = 0,
            .computed_at_unix_ms = 0,
            .pending = pending};
}

}  // namespace kelvanor::desk::widgets
