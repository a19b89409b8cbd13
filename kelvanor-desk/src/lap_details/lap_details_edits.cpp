/*
 * Edits saved lap details preferences as values: the functions work on a copy and leave the input
 * untouched. Except for adding a metric, which always succeeds, they return nullopt when there is
 * nothing to change or the edit is refused, so a caller can tell whether there is a new state to
 * store. The last function applies the aggregation restore to the texts kept in the workspace
 * history.
 */
#include "kelvanor-desk/lap_details/lap_details_edits.hpp"

#include <algorithm>
#include <cctype>

#include "kelvanor-desk-model/state/workspace_history.hpp"
#include "kelvanor-desk/widgets/saved_aggregation_choice.hpp"
#include "kelvanor-desk/widgets/table_columns.hpp"

namespace kelvanor::desk {

namespace {

namespace wr = application::records::widgets;

// The metric's sort column, when the saved sort is by a metric.
std::uint64_t* sorted_metric(SavedLapDetailsPreferences& saved) {
    if (!saved.sort)
        return nullptr;
    // Alternative 5 of the column variant is the one that holds a metric's position. The pointer
    // leads into the given preferences, so a caller can shift the position in place.
    auto& column = saved.sort->column.value;
    return column.index() == 5 ? &std::get<5>(column) : nullptr;
}

}  // namespace

SavedLapDetailsPreferences with_lap_details_metric_added(const SavedLapDetailsPreferences& saved) {
    SavedLapDetailsPreferences edited = saved;
    wr::PersistedLapDetailsMetric metric;
    // A new metric starts as the mean with its value shown, and goes to the end, so positions held
    // by the sort stay valid.
    metric.aggregation = SavedMetricAggregation{wr::AggregationKind::mean};
    metric.channel.show_value = true;
    edited.metrics.push_back(std::move(metric));
    return edited;
}

EditedLapDetails with_lap_details_metric_removed(const SavedLapDetailsPreferences& saved,
                                                 std::size_t index) {
    if (index >= saved.metrics.size())
        return std::nullopt;
    SavedLapDetailsPreferences edited = saved;
    edited.metrics.erase(edited.metrics.begin() + static_cast<std::ptrdiff_t>(index));
    // The saved sort names a metric by position and has to move with the list. With the sort on 2,
    // removing 0 makes it 1, removing 2 clears it, and removing 3 leaves it alone.
    if (std::uint64_t* sorted = sorted_metric(edited)) {
        if (*sorted == index)
            edited.sort.reset();
        else if (*sorted > index)
            --*sorted;
    }
    return edited;
}

std::optional<std::size_t> lap_details_metric_index(const SavedLapDetailsPreferences& saved,
                                                    const application::Uuid& metric) {
    // A metric is identified by the id of its channel, and the first match wins.
    const auto found = std::ranges::find_if(
        saved.metrics, [&](const auto& held) { return held.channel.id == metric; });
    if (found == saved.metrics.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - saved.metrics.begin());
}

EditedLapDetails with_lap_details_metric_trace(
    const SavedLapDetailsPreferences& saved, const application::Uuid& metric,
    const std::function<void(application::records::plot::PersistedTelemetryPlotChannel&)>& change) {
    const auto index = lap_details_metric_index(saved, metric);
    // Preferences that can't be written as text are refused before change runs, so the callback is
    // not called for an edit that could not be kept.
    if (!index || !lap_details_text(saved))
        return std::nullopt;
    SavedLapDetailsPreferences edited = saved;
    change(edited.metrics[*index].channel);
    // The change may itself push the preferences past what can be written, so the result is tested
    // again and dropped if it has no text.
    if (!lap_details_text(edited))
        return std::nullopt;
    return edited;
}

EditedLapDetails with_lap_details_metric_name(const SavedLapDetailsPreferences& saved,
                                              const application::Uuid& metric,
                                              std::string_view text) {
    const auto index = lap_details_metric_index(saved, metric);
    if (!index)
        return std::nullopt;
    // Text of only whitespace, or none at all, removes the name. Other text is kept as typed,
    // including spaces at its ends.
    const bool blank =
        std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c) != 0; });
    std::optional<std::string> name;
    if (!blank)
        name = std::string(text);
    // Comparing the optionals also covers blank text for a metric that has no name, so neither
    // case counts as an edit.
    if (saved.metrics[*index].name == name)
        return std::nullopt;
    SavedLapDetailsPreferences edited = saved;
    edited.metrics[*index].name = std::move(name);
    return edited;
}

EditedLapDetails with_lap_details_metric_aggregation(const SavedLapDetailsPreferences& saved,
                                                     const application::Uuid& metric,
                                                     const SavedMetricAggregation& aggregation) {
    const auto index = lap_details_metric_index(saved, metric);
    // An unknown metric and an aggregation it already has both end here, so choosing the same
    // entry again makes no edit.
    if (!index || same_saved_aggregation(saved.metrics[*index].aggregation, aggregation))
        return std::nullopt;
    SavedLapDetailsPreferences edited = saved;
    edited.metrics[*index].aggregation = aggregation;
    return edited;
}

EditedLapDetails with_lap_details_metric_better(const SavedLapDetailsPreferences& saved,
                                                const application::Uuid& metric,
                                                std::optional<wr::PerformanceDirection> better) {
    const auto index = lap_details_metric_index(saved, metric);
    // The direction is optional, and passing nullopt clears one that was set.
    if (!index || saved.metrics[*index].better == better)
        return std::nullopt;
    SavedLapDetailsPreferences edited = saved;
    edited.metrics[*index].better = better;
    return edited;
}

EditedLapDetails with_metric_aggregations_restored(const SavedLapDetailsPreferences& saved,
                                                   const kui::App& app) {
    // Stays empty until the first aggregation that needs replacing, so nullopt means nothing had
    // to be restored. If only the second of three metrics is refreshed, the copy is made at m = 1
    // and the other two keep their saved aggregation.
    EditedLapDetails edited;
    for (std::size_t m = 0; m < saved.metrics.size(); ++m) {
        const auto& held = saved.metrics[m].aggregation;
        auto fresh = refreshed_aggregation(held, app);
        // A lap has no current value, so a metric saved with Current shows the lap's largest.
        const auto* kind = std::get_if<wr::AggregationKind>(&held.value);
        // Applies only when refreshed_aggregation offered nothing, so a refreshed aggregation
        // takes precedence over this replacement.
        if (!fresh && kind && *kind == wr::AggregationKind::current)
            fresh = SavedMetricAggregation{wr::AggregationKind::max};
        if (!fresh)
            continue;
        if (!edited)
            edited = saved;
        // Reads come from saved and writes go to the copy. Both have the same metrics in the same
        // order, so m is valid in each.
        edited->metrics[m].aggregation = std::move(*fresh);
    }
    return edited;
}

void restore_metric_aggregations_in_history(kui::App& app) {
    // Each text handed in is parsed, restored and written back. Returning nullopt supplies no new
    // text, which is also the answer when no aggregation needed restoring.
    History::rewrite_lap_details(app, [&](const std::string& text) -> std::optional<std::string> {
        const auto kept = lap_details_from_text(text);
        if (!kept)
            return std::nullopt;  // a step whose text does not read is refused when taken
        auto edited = with_metric_aggregations_restored(**kept, app);
        if (!edited)
            return std::nullopt;
        auto written = lap_details_text(*edited);
        if (!written)
            return std::nullopt;  // past the limit the preferences make no step anyway
        return std::move(*written);
    });
}

}  // namespace kelvanor::desk
