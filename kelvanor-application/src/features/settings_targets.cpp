// The nine settings targets and what their records supply to the settings
// features: reading and writing, limits, schema and default record.

#include "kelvanor-application/features/settings_feature.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/plot/axis_settings_checks.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/widgets/widget_setting_defaults.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"
#include "kelvanor-application/settings/axis_settings.hpp"
#include "kelvanor-application/settings/event_filter_checks.hpp"
#include "kelvanor-application/settings/histogram_settings.hpp"
#include "kelvanor-application/settings/track_map_settings.hpp"

namespace kelvanor::application {
namespace {

namespace plot = records::plot;
namespace widgets = records::widgets;

template <typename R>
std::expected<Json, std::string> normalize(const Json& settings) {
    auto record = read_value<Record<R>>(Json(settings));
    if (!record) {
        return std::unexpected(std::move(record.error()));
    }
    return write_value<Record<R>>(*record);
}

// The settings are read where the change holds them, so a fault in `before` is told ahead of a
// fault in the members after it.
template <typename R>
std::expected<SettingsChange, std::string> read_change(Json recorded) {
    auto change = read_value<Record<widgets::SettingsChange<R>>>(std::move(recorded));
    if (!change) {
        return std::unexpected(std::move(change.error()));
    }
    return SettingsChange{change->target, write_value<Record<R>>(change->before),
                          write_value<Record<R>>(change->after), std::move(change->fields)};
}

template <typename R>
SchemaType schema() {
    return Record<R>::schema_type();
}

// A record as it is made, for the kinds without defaults of their own.
template <typename R>
R record_default() {
    return R{};
}

// The record a new object of the target starts from: a widget kind's own
// defaults where it has them, else the record's.
template <typename R, R (*Default)()>
Json defaults() {
    return write_value<Record<R>>(Default());
}

std::expected<void, ApplicationError> validate_axis(const Json& settings) {
    return validate_axis_settings(*read_value<Record<plot::AxisSettings>>(Json(settings)));
}

std::expected<void, ApplicationError> validate_trace(const Json& settings) {
    const auto trace = *read_value<Record<plot::TraceSettings>>(Json(settings));
    if (!(trace.fill_opacity >= 0.0 && trace.fill_opacity <= 1.0)) {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      "Fill opacity must be between 0 and 1."));
    }
    if (!(trace.point_radius >= 0.5F && trace.point_radius <= 8.0F)) {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      "Point radius must be between 0.5 and 8."));
    }
    return {};
}

// A widget's own title follows the widget label rule.
std::expected<void, ApplicationError> validate_widget_name(const Json& settings) {
    if (settings.contains("name") && settings["name"].is_string()) {
        return validate_widget_label(settings["name"].get<std::string>());
    }
    return {};
}

// A histogram keeps the limits its panel and its construction keep: a change
// past them would be stored and then clamped or refused by the widget.
std::expected<void, ApplicationError> validate_histogram(const Json& settings) {
    return check_histogram_settings(
        *read_value<Record<widgets::HistogramSettings>>(Json(settings)));
}

// A track map is checked by the rules its widget applies, its title rule first.
std::expected<void, ApplicationError> validate_track_map(const Json& settings) {
    return validate_track_map_settings(
        *read_value<Record<widgets::TrackMapSettings>>(Json(settings)));
}

// An events widget's filters pass the check every path applies to a filter list.
std::expected<void, ApplicationError> validate_events(const Json& settings) {
    return validate_event_filter_alternatives(
        read_value<Record<widgets::EventsSettings>>(Json(settings))->filters);
}

template <typename R, R (*Default)() = record_default<R>>
SettingsTarget target(std::string_view id, std::string_view description, bool capture,
                      std::expected<void, ApplicationError> (*validate)(const Json&)) {
    return SettingsTarget{id,        description,          capture,       normalize<R>, validate,
                          schema<R>, defaults<R, Default>, read_change<R>};
}

}  // namespace

const std::vector<SettingsTarget>& settings_targets() {
    static const std::vector<SettingsTarget> targets = {
        target<plot::AxisSettings>("plot_axis", "Plot axis labels, colors, grid, scale and limits",
                                   false, validate_axis),
        target<plot::TraceSettings>("plot_trace",
                                    "Plot trace line style, point size, fill and value display",
                                    false, validate_trace),
        target<widgets::ValueSettings, widgets::default_value_settings>(
            "widget_value", "Value widget title and aggregation", true, validate_widget_name),
        target<widgets::EventsSettings, widgets::default_events_settings>(
            "widget_events", "Telemetry event scope, source and value/type/text/unit filters", true,
            validate_events),
        target<widgets::HistogramSettings, widgets::default_histogram_settings>(
            "widget_histogram", "Histogram display, weighting, buckets and bounds", true,
            validate_histogram),
        target<widgets::ScatterSettings, widgets::default_scatter_settings>(
            "widget_scatter", "Scatter display, X axis, Y axes, grid and point styling", true,
            validate_widget_name),
        target<widgets::TableConfiguration, widgets::default_table_settings>(
            "widget_table",
            "Table title, column labels, aggregations, performance direction and sorting", true,
            validate_widget_name),
        target<widgets::TrackMapSettings, widgets::default_track_map_settings>(
            "widget_track_map", "Track map display, coloring, bounds, imagery and following", true,
            validate_track_map),
        target<widgets::StintSettings, widgets::default_stint_settings>(
            "widget_stint", "Stint display, colors, axes and per-lap values of a whole-outing view",
            true, validate_widget_name),
    };
    return targets;
}

}  // namespace kelvanor::application
