#pragma once

// The settings of the page widgets as the configure operations and settings
// panels send them, and the report of one change. These records refuse keys
// they do not declare (but `EventFilter`, `TableSortSetting` and
// `SettingsChange`) and write every key, an absent value as null.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-application/records/widgets/widget_enums.hpp"

namespace kelvanor::application::records::widgets {

using script_settings::AggregationSetting;
using script_settings::AggregationSettingKind;

struct HistogramSettings {
    std::string name{};
    HistogramMode mode = HistogramMode::multiple;
    HistogramWeight weight = HistogramWeight::sample_count;
    double value_min = 0.0;
    double value_max = 0.0;
    bool value_min_auto = true;
    bool value_max_auto = true;
    std::uint64_t buckets = 0;
    bool show_x_axis_values = false;
    bool logarithmic_count_axis = false;
    DrawnLaps laps = DrawnLaps::selected;
    ColorBy color_by = ColorBy::lap;
    static const RecordSpec<HistogramSettings>& spec();
};

// A scatter widget's axis: the plot's axis model, published as "ScatterAxisSettings" that
// refers to "AxisSettings".
struct ScatterAxis {
    using Value = plot::AxisSettings;
    static ReadResult read(Json& value, Value& out, const ReadContext& context);
    static Json write(const Value& value);
    static SchemaType schema_type();
};

// The axis a scatter widget's X axis takes when its settings carry none: it
// follows the data at both ends.
plot::AxisSettings default_scatter_x_axis();

struct ScatterSettings {
    std::string name{};
    double x_min = 0.0;
    double x_max = 0.0;
    bool x_min_auto = true;
    bool x_max_auto = true;
    double y_min = 0.0;
    double y_max = 0.0;
    bool y_min_auto = true;
    bool y_max_auto = true;
    ScatterAspectRatio aspect_ratio = ScatterAspectRatio::fill;
    std::optional<plot::ShowAxisGrid> show_grid{};
    float point_opacity = 0.0F;
    float point_radius = 0.0F;
    float current_radius = 0.0F;
    bool axis_values = false;
    DrawnLaps laps = DrawnLaps::selected;
    ColorBy color_by = ColorBy::lap;
    plot::AxisSettings x_axis = default_scatter_x_axis();
    std::vector<plot::AxisSettings> y_axes{};
    static const RecordSpec<ScatterSettings>& spec();
};

struct TrackMapSettings {
    std::string name{};
    TrackMapColorMode color_mode = TrackMapColorMode::lap_colors;
    TrackMapChannelLayout channel_layout = TrackMapChannelLayout::highlighted;
    TrackMapPalette palette = TrackMapPalette::sequential;
    bool palette_inverted = false;
    bool logarithmic = false;
    double value_min = 0.0;
    double value_max = 0.0;
    bool value_min_auto = true;
    bool value_max_auto = true;
    bool following_car = false;
    bool satellite_visible = false;
    bool show_legend = false;
    float channel_line_width = 0.0F;
    TrackMapOrientation orientation = TrackMapOrientation::track;
    TrackMapLineWidth lap_line_width = TrackMapLineWidth::car_width;
    std::optional<float> band_opacity{};
    bool offset_to_reference = false;
    static const RecordSpec<TrackMapSettings>& spec();
};

// Which events pass: all of `types` (none: every type), text, value bounds.
struct EventFilter {
    std::vector<std::string> types{};
    std::string text{};
    std::optional<double> min_value{};
    std::optional<double> max_value{};
    std::optional<std::string> unit{};  // the unit of the bounds
    static const RecordSpec<EventFilter>& spec();
};

// A list of filters, also read from one filter alone; written as the list.
// An empty list admits every event; the filters of a longer one are alternatives.
struct EventFilters {
    using Value = std::vector<EventFilter>;
    static ReadResult read(Json& value, Value& out, const ReadContext& context);
    static Json write(const Value& value);
    static SchemaType schema_type();
};

// A saved list of filters, read as `EventFilters` and described as it is read: each filter
// skips a key it does not know. (`EventFilters` describes the stricter rules the assistant is
// asked to write.)
struct SavedEventFilters : EventFilters {
    static SchemaType schema_type();
};

struct EventsSettings {
    EventScope scope = EventScope::SelectedOutings;
    EventSource source = EventSource::all;
    std::vector<EventFilter> filters{};
    static const RecordSpec<EventsSettings>& spec();
};

struct MetricSortColumn {
    std::uint64_t metric_index = 0;  // the column's index in `columns`
    AggregationSetting aggregation{};
    static const RecordSpec<MetricSortColumn>& spec();
};

// "lap", "time" or {"metric":{...}}.
struct TableSortColumnSetting {
    using Alternatives = std::variant<NoData, NoData, MetricSortColumn>;
    Alternatives value;
    static const ExternalEnumSpec<Alternatives>& spec();
};

struct TableSortSetting {
    TableSortColumnSetting column{};
    SortDirection direction = SortDirection::descending;
    static const RecordSpec<TableSortSetting>& spec();
};

struct TableColumn {
    std::optional<std::string> name{};
    std::vector<AggregationSetting> aggregations{};
    std::optional<PerformanceDirection> better{};
    static const RecordSpec<TableColumn>& spec();
};

struct TableConfiguration {
    std::string name{};
    TableLapScope scope = TableLapScope::selected;
    std::optional<TableSortSetting> sort{};
    std::vector<TableColumn> columns{};
    static const RecordSpec<TableConfiguration>& spec();
};

struct ValueSettings {
    std::string name{};
    AggregationSetting aggregation{};
    static const RecordSpec<ValueSettings>& spec();
};

struct StintAxisSettings {
    plot::AxisSettings axis{};
    std::vector<AggregationSetting> values{};
    static const RecordSpec<StintAxisSettings>& spec();
};

struct StintSettings {
    std::string name{};
    StintShow show = StintShow::trace;
    ColorBy color_by = ColorBy::lap;
    std::vector<StintAxisSettings> axes{};
    static const RecordSpec<StintSettings>& spec();
};

// One change of one target's settings: before, after and the keys supplied.
template <typename S>
struct SettingsChange {
    Uuid target{};
    S before{};
    S after{};
    std::vector<std::string> fields{};
    static const RecordSpec<SettingsChange>& spec() {
        static const std::string identity =
            "SettingsChange<" + std::string(S::spec().head.identity) + ">";
        static const auto spec = declare_record<SettingsChange>(
            {.name = "SettingsChange", .identity = identity, .unknown_keys = UnknownKeys::skip},
            {application::field<&SettingsChange::target, kinds::UuidText>(
                 "target", {.description = "the configured widget, plot axis or trace"}),
             application::field<&SettingsChange::before, Record<S>>("before"),
             application::field<&SettingsChange::after, Record<S>>("after"),
             application::field<&SettingsChange::fields, kinds::List<kinds::Text>>(
                 "fields", {.description = "the keys of the settings that the change supplied"})});
        return spec;
    }
};

}  // namespace kelvanor::application::records::widgets
