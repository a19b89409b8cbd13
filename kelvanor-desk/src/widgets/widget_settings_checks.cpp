/*
 * Checks the saved JSON of one widget against the rules of its kind. The dispatcher at the end
 * picks a check by the descriptor's kind string; that check reads the JSON into the persisted
 * record, turns it into the settings its validator takes where the two differ, and hands back the
 * first error met. The checks share no state and leave the saved JSON as it was, so one can be
 * changed without regard to the others.
 */
#include "kelvanor-desk/widgets/widget_settings_checks.hpp"

#include <algorithm>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-application/records/widgets/widget_setting_defaults.hpp"
#include "kelvanor-application/settings/axis_settings.hpp"
#include "kelvanor-application/settings/histogram_settings.hpp"
#include "kelvanor-application/settings/track_map_settings.hpp"
#include "kelvanor-desk/events/event_filter_checks.hpp"
#include "kelvanor-desk/widgets/stint/stint_settings.hpp"
#include "kelvanor-desk/widgets/table/table_configuration.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_settings_view.hpp"
#include "widgets/scatter/scatter_settings_merge.hpp"
#include "widgets/widget_construction.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
using Checked = std::expected<void, ApplicationError>;

Checked value_settings_check(const Json& saved) {
    auto value = widget_construction::read_saved_widget<wr::PersistedValueWidget>(saved);
    if (!value)
        return std::unexpected(value.error());
    return application::validate_widget_label(value->name);
}

// A metric sort names a column that holds its aggregation, whatever the columns are.
Checked table_sort_check(const TableConfiguration& table) {
    // Null stands for two cases that both pass: a table without a sort, and a sort on some other
    // type of column, which names no aggregation to look up.
    const auto* metric =
        table.sort ? std::get_if<wr::MetricSortColumn>(&table.sort->column.value) : nullptr;
    if (metric == nullptr)
        return {};
    // The index test has to stay in front, since the && keeps columns from being read out of
    // range. With two columns, a metric_index of 2 stops here and counts as not present; an index
    // of 1 goes on to search the aggregations of the second column.
    const bool present =
        metric->metric_index < table.columns.size() &&
        std::ranges::any_of(table.columns[metric->metric_index].aggregations, [&](const auto& a) {
            return widget_construction::same_aggregation(a, metric->aggregation);
        });
    if (!present)
        return widget_construction::invalid(
            "The sort column or aggregation is not present in this table.");
    return {};
}

Checked table_settings_check(const Json& saved) {
    auto table = widget_construction::read_saved_widget<wr::PersistedTableWidget>(saved);
    if (!table)
        return std::unexpected(table.error());
    const TableConfiguration configuration = table_configuration_of(*table);
    // The sort is checked first, so a table that breaks both sets of rules reports its sort error.
    if (auto sorted = table_sort_check(configuration); !sorted)
        return sorted;
    return validate_table_configuration(configuration);
}

// The saved histogram holds every settings member beside its identity, width and channel: each
// member of the settings takes the saved one of its name.
Checked histogram_settings_check(const Json& saved) {
    auto histogram = widget_construction::read_saved_widget<wr::PersistedHistogramWidget>(saved);
    if (!histogram)
        return std::unexpected(histogram.error());
    // The defaults supply the set of keys to fill, and a value for any key that the saved
    // histogram does not write.
    Json merged = application::write_value<application::Record<wr::HistogramSettings>>(
        wr::default_histogram_settings());
    // Written back from the record that was read, not taken from the raw input, so the values
    // copied below have already passed through the record's own reading.
    const Json written =
        application::write_value<application::Record<wr::PersistedHistogramWidget>>(*histogram);
    // The loop walks the keys of the settings, so members that only the widget has, such as its
    // identity, never get into the merged object. It replaces values in place and adds no key.
    for (auto& [key, value] : merged.items())
        if (written.contains(key))
            value = written.at(key);
    // The merged object is read like saved input, so a value that does not fit the settings record
    // comes back as an error here, ahead of the histogram rules.
    auto settings = widget_construction::read_saved_widget<wr::HistogramSettings>(merged);
    if (!settings)
        return std::unexpected(settings.error());
    return application::check_histogram_settings(*settings);
}

Checked track_map_settings_check(const Json& saved) {
    auto map = widget_construction::read_saved_widget<wr::PersistedTrackMapWidget>(saved);
    if (!map)
        return std::unexpected(map.error());
    return application::validate_track_map_settings(track_map_settings_of(*map));
}

Checked scatter_settings_check(const Json& saved) {
    auto scatter = widget_construction::read_saved_widget<wr::SavedScatterWidget>(saved);
    if (!scatter)
        return std::unexpected(scatter.error());
    return widget_construction::check_scatter(scatter_settings_of(*scatter));
}

Checked stint_settings_check(const Json& saved) {
    auto stint = widget_construction::read_saved_widget<wr::PersistedStintWidget>(saved);
    if (!stint)
        return std::unexpected(stint.error());
    return validate_stint_settings(stint_settings_of(*stint));
}

Checked events_settings_check(const Json& saved) {
    auto events = widget_construction::read_saved_widget<wr::PersistedEventsWidget>(saved);
    if (!events)
        return std::unexpected(events.error());
    // The source check takes the whole widget and runs first; the filter alternatives are looked
    // at only once it has passed.
    if (auto source = widget_construction::check_event_source(*events); !source)
        return source;
    return validate_event_filter_alternatives(events->filter.event);
}

}  // namespace

// The kind strings are matched exactly. A kind not listed here passes with its JSON unread, so a
// new kind of widget goes unchecked until it gets a branch.
Checked check_saved_widget_settings(const WidgetKindDescriptor& kind, const Json& saved) {
    if (kind.kind == "value")
        return value_settings_check(saved);
    if (kind.kind == "table")
        return table_settings_check(saved);
    if (kind.kind == "histogram")
        return histogram_settings_check(saved);
    if (kind.kind == "scatter")
        return scatter_settings_check(saved);
    if (kind.kind == "track_map")
        return track_map_settings_check(saved);
    if (kind.kind == "stint")
        return stint_settings_check(saved);
    if (kind.kind == "events")
        return events_settings_check(saved);
    return {};
}

}  // namespace kelvanor::desk
