/*
 * Translates between the JSON a widget is saved as and the settings record of its feature.
 * adapted_settings reads the settings out, while with_adapted_settings puts new ones in and
 * returns a changed copy. Each with_ function reads the settings, checks them, binds aggregation
 * scripts where the widget has them, and applies the result to a copy of the widget. The caller's
 * JSON is never written to, so an error at any step leaves the saved widget as it was.
 */
#include "kelvanor-desk/widgets/widget_settings_adapters.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"
#include "kelvanor-application/settings/axis_settings.hpp"
#include "kelvanor-application/settings/event_filter_checks.hpp"
#include "kelvanor-desk/widgets/aggregation_script_bindings.hpp"
#include "kelvanor-desk/widgets/stint/stint_settings.hpp"
#include "kelvanor-desk/widgets/table/table_configuration.hpp"
#include "kelvanor-desk/widgets/value/value_settings.hpp"
#include "widgets/scatter/scatter_settings_merge.hpp"

namespace kelvanor::desk {

namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Record;
namespace wr = application::records::widgets;

// These names must equal the settings_feature values in widget_kinds.cpp. "widget_track_map" has
// no constant here, so a track map gets no adapter.
constexpr std::string_view scatter_feature = "widget_scatter";
constexpr std::string_view stint_feature = "widget_stint";
constexpr std::string_view table_feature = "widget_table";
constexpr std::string_view value_feature = "widget_value";
constexpr std::string_view events_feature = "widget_events";
constexpr std::string_view histogram_feature = "widget_histogram";
constexpr const char* columns_changed = "Table columns changed.";
constexpr std::size_t most_scope_channels = 8;
constexpr std::uint64_t scope_retry_after_ms = 250;

// Used for both the settings and the saved widget, so a saved widget that cannot be read is also
// reported as invalid_arguments, unless the caller picks another answer. The JSON is copied for
// the reader, and the caller's stays whole.
template <class R>
std::expected<R, ApplicationError> read_as(const Json& json) {
    auto read = application::read_value<Record<R>>(Json(json));
    if (!read)
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, read.error()));
    return std::move(*read);
}

std::expected<Json, ApplicationError> with_stint_settings(const Json& saved, const Json& json,
                                                          const LibraryScripts& library) {
    // Settings are read and validated before the saved widget is looked at, so a mistake in them
    // is what gets reported first.
    auto settings = read_as<wr::StintSettings>(json);
    if (!settings)
        return std::unexpected(settings.error());
    if (auto valid = validate_stint_settings(*settings); !valid)
        return std::unexpected(valid.error());
    // Only the lap values the stint does not hold yet are looked up in the library.
    std::optional<StintSettings> previous;
    // A saved widget that does not read is no error at this step: previous stays empty, and the
    // script check gets a null pointer, meaning there are no earlier settings to compare with.
    if (auto stint = read_as<wr::PersistedStintWidget>(saved))
        previous = stint_settings_of(*stint);
    auto bindings =
        check_stint_setting_scripts(*settings, previous ? &*previous : nullptr, library);
    if (!bindings)
        return std::unexpected(std::move(bindings.error()));
    // The whole widget is written on a copy: a conflict at a later axis leaves nothing half done.
    Json changed = saved;
    // The stint is changed directly in its JSON, whereas the other adapters change a typed record
    // and write that out.
    if (auto applied = apply_stint_settings_to_saved_widget(changed, *settings, *bindings);
        !applied)
        return std::unexpected(applied.error());
    return changed;
}

std::expected<Json, ApplicationError> with_table_configuration(const Json& saved, const Json& json,
                                                               const LibraryScripts& library) {
    auto configuration = read_as<wr::TableConfiguration>(json);
    // Both are read up front but judged in turn: a bad configuration is an invalid argument, while
    // a saved table that cannot be read becomes a conflict below.
    auto table = read_as<wr::PersistedTableWidget>(saved);
    if (!configuration)
        return std::unexpected(configuration.error());
    const auto metrics = saved.find("metrics");
    // The configuration must have one column for each saved metric: 3 metrics against 2 columns is
    // a conflict, as when a column was removed after the configuration was read. The order of the
    // tests matters, since metrics may only be dereferenced once the key is known to exist.
    if (!table || metrics == saved.end() || !metrics->is_array() ||
        metrics->size() != configuration->columns.size())
        return std::unexpected(ApplicationError::make(ErrorCode::conflict, columns_changed));
    // Only the scripts the table does not hold yet are looked up in the library.
    const TableConfiguration previous = table_configuration_of(*table);
    auto bindings = validate_table_aggregation_scripts(*configuration, &previous, library);
    if (!bindings)
        return std::unexpected(std::move(bindings.error()));
    // The table takes a new scope with the rest; its live view builds the new scope's traces
    // before it draws them, which it does for a bounded number of channels.
    if (configuration->scope != table->scope && table->metrics.size() > most_scope_channels)
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Table scope changes support up to eight channels.",
            scope_retry_after_ms));
    // This touches only the table read from the JSON, so if applying the rest fails, the new scope
    // is dropped with it.
    table->scope = configuration->scope;
    if (auto applied = apply_table_configuration(*table, *configuration, *bindings); !applied)
        return std::unexpected(applied.error());
    return application::write_value<Record<wr::PersistedTableWidget>>(*table);
}

// A scatter saves its axes with their channels; its settings mirror them in flat fields.
std::expected<Json, ApplicationError> with_scatter_settings(const Json& saved, const Json& json) {
    auto settings = read_as<wr::ScatterSettings>(json);
    if (!settings)
        return std::unexpected(settings.error());
    auto scatter = read_as<wr::SavedScatterWidget>(saved);
    if (!scatter)
        return std::unexpected(scatter.error());
    // The merge hands back a whole new widget or an error. No library is involved, as a scatter
    // change binds no scripts here.
    auto changed = apply_scatter_settings(*scatter, *settings);
    if (!changed)
        return std::unexpected(changed.error());
    return application::write_value<Record<wr::SavedScatterWidget>>(*changed);
}

// A value widget saves its aggregation resolved: the script it already holds stays as it is, and
// another script is bound against the library.
std::expected<Json, ApplicationError> with_value_settings(const Json& saved, const Json& json,
                                                          const LibraryScripts& library) {
    auto settings = read_as<wr::ValueSettings>(json);
    if (!settings)
        return std::unexpected(settings.error());
    auto value = read_as<wr::PersistedValueWidget>(saved);
    if (!value)
        return std::unexpected(value.error());
    // The label is checked before the library is asked, so a bad label is what is reported.
    if (auto label = application::validate_widget_label(settings->name); !label)
        return std::unexpected(label.error());
    // The binder works on groups of aggregations, as a table has them. A value widget passes one
    // group with one entry, both for its present aggregation and for the new one.
    const AggregationSettingGroups previous{{value_settings_of(*value).aggregation}};
    auto bindings = bind_new_aggregation_scripts({{settings->aggregation}}, &previous, library);
    if (!bindings)
        return std::unexpected(std::move(bindings.error()));
    // Position 0, 0 is the first entry of the first group, the only one that was handed to the
    // binder.
    if (auto applied = apply_value_settings(*value, *settings, binding_at(*bindings, 0, 0));
        !applied)
        return std::unexpected(applied.error());
    return application::write_value<Record<wr::PersistedValueWidget>>(*value);
}

// An events widget saves its settings as its filter: the rules, the scope and the source code.
wr::EventsSettings events_settings_of(const wr::PersistedEventsWidget& saved) {
    // Code 0 is all and 1 is recorded; every other code reads as scripts, so 2 and 7 give the same
    // source.
    const wr::EventSource source = saved.filter.source == 0   ? wr::EventSource::all
                                   : saved.filter.source == 1 ? wr::EventSource::recorded
                                                              : wr::EventSource::scripts;
    return {.scope = saved.filter.scope, .source = source, .filters = saved.filter.event};
}

// The filter rules pass the check every path applies before they are kept.
std::expected<Json, ApplicationError> with_events_settings(const Json& saved, const Json& json) {
    auto settings = read_as<wr::EventsSettings>(json);
    if (!settings)
        return std::unexpected(settings.error());
    // The rules are checked here because they are moved into the widget further down, after which
    // the settings no longer hold them.
    if (auto checked = application::validate_event_filter_alternatives(settings->filters); !checked)
        return std::unexpected(checked.error());
    auto events = read_as<wr::PersistedEventsWidget>(saved);
    if (!events)
        return std::unexpected(events.error());
    // The filter is replaced as a whole rather than merged, so a rule absent from the settings is
    // gone from the widget. The source is stored as the enumerator's number, and
    // events_settings_of reads it back by number, so all must stay 0 and recorded must stay 1.
    events->filter = {.event = std::move(settings->filters),
                      .scope = settings->scope,
                      .source = static_cast<std::uint8_t>(settings->source)};
    return application::write_value<Record<wr::PersistedEventsWidget>>(*events);
}

// A histogram saves its lap and colour choices only once they differ from the defaults, so its
// settings are read through its saved record, which knows them either way.
wr::HistogramSettings histogram_settings_of(const wr::PersistedHistogramWidget& saved) {
    // The saved name is held through a pointer that must be set; the settings get their own copy
    // of the text. The fields listed here and the ones assigned in with_histogram_settings must
    // stay the same set, or a setting could be shown but not saved.
    return {.name = *saved.name,
            .mode = saved.mode,
            .weight = saved.weight,
            .value_min = saved.value_min,
            .value_max = saved.value_max,
            .value_min_auto = saved.value_min_auto,
            .value_max_auto = saved.value_max_auto,
            .buckets = saved.buckets,
            .show_x_axis_values = saved.show_x_axis_values,
            .logarithmic_count_axis = saved.logarithmic_count_axis,
            .laps = saved.laps,
            .color_by = saved.color_by};
}

std::expected<Json, ApplicationError> with_histogram_settings(const Json& saved, const Json& json) {
    auto settings = read_as<wr::HistogramSettings>(json);
    if (!settings)
        return std::unexpected(settings.error());
    // Starting from the saved record keeps the members that are not settings; only the fields
    // assigned below change.
    auto histogram = read_as<wr::PersistedHistogramWidget>(saved);
    if (!histogram)
        return std::unexpected(histogram.error());
    // The text behind the pointer is const, so a rename makes a new string and any other holder of
    // the old one keeps the old name.
    histogram->name = std::make_shared<const std::string>(settings->name);
    histogram->mode = settings->mode;
    histogram->weight = settings->weight;
    histogram->value_min = settings->value_min;
    histogram->value_max = settings->value_max;
    histogram->value_min_auto = settings->value_min_auto;
    histogram->value_max_auto = settings->value_max_auto;
    histogram->buckets = settings->buckets;
    histogram->show_x_axis_values = settings->show_x_axis_values;
    histogram->logarithmic_count_axis = settings->logarithmic_count_axis;
    histogram->laps = settings->laps;
    histogram->color_by = settings->color_by;
    return application::write_value<Record<wr::PersistedHistogramWidget>>(*histogram);
}

}  // namespace

// Must name the same features as the branches of adapted_settings and with_adapted_settings; a
// feature added to one belongs in all three.
bool has_settings_adapter(std::string_view feature) {
    return feature == scatter_feature || feature == stint_feature || feature == table_feature ||
           feature == value_feature || feature == events_feature || feature == histogram_feature;
}

// An empty result has two causes: the feature has no adapter, or the saved widget does not read as
// that feature's record. The read error is not passed on; has_settings_adapter tells the two cases
// apart.
std::optional<Json> adapted_settings(std::string_view feature, const Json& saved_widget) {
    if (feature == scatter_feature) {
        const auto scatter = read_as<wr::SavedScatterWidget>(saved_widget);
        if (scatter)
            return application::write_value<Record<wr::ScatterSettings>>(
                scatter_settings_of(*scatter));
    } else if (feature == stint_feature) {
        const auto stint = read_as<wr::PersistedStintWidget>(saved_widget);
        if (stint)
            return application::write_value<Record<wr::StintSettings>>(stint_settings_of(*stint));
    } else if (feature == value_feature) {
        const auto value = read_as<wr::PersistedValueWidget>(saved_widget);
        if (value)
            return application::write_value<Record<wr::ValueSettings>>(value_settings_of(*value));
    } else if (feature == events_feature) {
        const auto events = read_as<wr::PersistedEventsWidget>(saved_widget);
        if (events)
            return application::write_value<Record<wr::EventsSettings>>(
                events_settings_of(*events));
    } else if (feature == histogram_feature) {
        const auto histogram = read_as<wr::PersistedHistogramWidget>(saved_widget);
        if (histogram)
            return application::write_value<Record<wr::HistogramSettings>>(
                histogram_settings_of(*histogram));
    } else if (feature == table_feature) {
        // For a table the settings are its configuration, whose columns with_table_configuration
        // later compares in number with the saved metrics.
        const auto table = read_as<wr::PersistedTableWidget>(saved_widget);
        if (table)
            return application::write_value<Record<wr::TableConfiguration>>(
                table_configuration_of(*table));
    }
    return std::nullopt;
}

// The library goes only to stint, table and value, whose aggregations may name scripts; the other
// three adapters work from the two JSON values alone.
std::expected<Json, ApplicationError> with_adapted_settings(std::string_view feature,
                                                            const Json& saved_widget,
                                                            const Json& settings,
                                                            const LibraryScripts& library) {
    if (feature == scatter_feature)
        return with_scatter_settings(saved_widget, settings);
    if (feature == stint_feature)
        return with_stint_settings(saved_widget, settings, library);
    if (feature == table_feature)
        return with_table_configuration(saved_widget, settings, library);
    if (feature == value_feature)
        return with_value_settings(saved_widget, settings, library);
    if (feature == events_feature)
        return with_events_settings(saved_widget, settings);
    if (feature == histogram_feature)
        return with_histogram_settings(saved_widget, settings);
    // Reached only for a feature that has_settings_adapter denies. The code is the same as for
    // unreadable settings, so only the message sets the two apart.
    return std::unexpected(
        ApplicationError::make(ErrorCode::invalid_arguments, "No settings adapter."));
}

}  // namespace kelvanor::desk
