#pragma once

// The saved forms of the page widgets inside workspace and page documents.
// Unlike the settings records they skip unknown keys (so newer documents
// still open), give a widget without an identity a new one, and keep whole
// aggregation scripts where the settings name library scripts.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"

namespace kelvanor::application::records::widgets {

using plot::PersistedTelemetryPlotChannel;
using script_settings::SavedAggregation;
using script_settings::SavedAggregationKind;

struct PersistedValueWidget {
    Uuid id = Uuid::random_v4();
    float width = 0.0F;
    std::string name{};
    PersistedTelemetryPlotChannel channel{};
    SavedAggregation aggregation{};
    static const RecordSpec<PersistedValueWidget>& spec();
};

struct PersistedTableMetric {
    PersistedTelemetryPlotChannel channel{};
    std::optional<std::string> name{};
    std::vector<SavedAggregation> aggregations{};  // read: `current` alone when absent
    std::optional<PerformanceDirection> better{};
    static const RecordSpec<PersistedTableMetric>& spec();
};

struct SavedMetricSortColumn {
    std::uint64_t metric_index = 0;
    SavedAggregation aggregation{};
    static const RecordSpec<SavedMetricSortColumn>& spec();
};

// "lap", "time" or {"metric":{...}}.
struct TableSortColumn {
    using Alternatives = std::variant<NoData, NoData, SavedMetricSortColumn>;
    Alternatives value;
    static const ExternalEnumSpec<Alternatives>& spec();
};

struct TableSort {
    TableSortColumn column{};
    SortDirection direction = SortDirection::descending;
    static const RecordSpec<TableSort>& spec();
};

struct PersistedTableWidget {
    Uuid id = Uuid::random_v4();
    float width = 0.0F;
    std::string name{};
    TableLapScope scope = TableLapScope::selected;
    std::vector<PersistedTableMetric> metrics{};
    std::optional<TableSort> sort{};
    static const RecordSpec<PersistedTableWidget>& spec();
};

struct PersistedHistogramWidget {
    Uuid id = Uuid::random_v4();
    float width = 0.0F;
    // Copies of the record (every undo step, every restored page) share the title's text.
    std::shared_ptr<const std::string> name = std::make_shared<const std::string>();
    PersistedTelemetryPlotChannel channel{};
    HistogramMode mode = HistogramMode::multiple;
    HistogramWeight weight = HistogramWeight::sample_count;
    double value_min = 0.0;
    double value_max = 0.0;
    bool value_min_auto = true;
    bool value_max_auto = true;
    std::uint64_t buckets = 0;
    bool show_x_axis_values = true;
    bool logarithmic_count_axis = false;
    DrawnLaps laps = DrawnLaps::selected;
    ColorBy color_by = ColorBy::lap;
    static const RecordSpec<PersistedHistogramWidget>& spec();
};

struct PersistedStintChannel {
    PersistedTelemetryPlotChannel channel{};
    SavedAggregation value{AggregationKind::mean};  // turns a lap into one value
    static const RecordSpec<PersistedStintChannel>& spec();
};

struct PersistedStintAxis {
    plot::AxisSettings axis{};
    std::vector<PersistedStintChannel> channels{};
    static const RecordSpec<PersistedStintAxis>& spec();
};

struct PersistedStintWidget {
    Uuid id = Uuid::random_v4();
    float width = 0.0F;
    std::string name{};
    StintShow show = StintShow::trace;
    ColorBy color_by = ColorBy::outing;
    std::vector<PersistedStintAxis> axes{};
    static const RecordSpec<PersistedStintWidget>& spec();
};

// The events widget's selection: filters, scope and source number (0 all
// sources, 1 recorded events, 2 events of event scripts).
struct Filter {
    std::vector<EventFilter> event{};
    EventScope scope = EventScope::SelectedOutings;
    std::uint8_t source = 0;
    static const RecordSpec<Filter>& spec();
};

struct PersistedEventsWidget {
    Uuid id = Uuid::random_v4();
    float width = 0.0F;
    Filter filter{};
    static const RecordSpec<PersistedEventsWidget>& spec();
};

// The axis a scatter Y axis takes when it is saved without one.
plot::AxisSettings default_scatter_axis();

// One Y axis of a saved scatter widget and the channel plotted on it.
struct PersistedScatterAxis {
    plot::AxisSettings axis = default_scatter_axis();
    PersistedTelemetryPlotChannel channel{};
    static const RecordSpec<PersistedScatterAxis>& spec();
};

// The scatter widget as saved, older forms included: the X and Y axes may be
// given by single channels and widget-level range keys. Optional members are
// the keys an older document may leave out; upgrade_saved_scatter turns the
// whole into the current form.
struct SavedScatterWidget {
    Uuid id = Uuid::random_v4();
    float width = 0.0F;
    std::string name{};
    std::optional<PersistedTelemetryPlotChannel> x_channel{};
    std::optional<plot::AxisSettings> x_axis{};
    std::vector<PersistedScatterAxis> y_axes{};
    std::optional<PersistedTelemetryPlotChannel> y_channel{};
    std::optional<double> x_min{};
    std::optional<double> x_max{};
    std::optional<bool> x_min_auto{};
    std::optional<bool> x_max_auto{};
    std::optional<bool> x_auto{};
    std::optional<double> y_min{};
    std::optional<double> y_max{};
    std::optional<bool> y_min_auto{};
    std::optional<bool> y_max_auto{};
    std::optional<bool> y_auto{};
    ScatterAspectRatio aspect_ratio = ScatterAspectRatio::fill;
    std::optional<plot::ShowAxisGrid> show_grid{};
    float point_opacity = 1.0F;
    float point_radius = 1.5F;
    float current_radius = 3.0F;
    bool axis_values = false;
    DrawnLaps laps = DrawnLaps::selected;
    ColorBy color_by = ColorBy::lap;
    static const RecordSpec<SavedScatterWidget>& spec();
};

// The current scatter form: the X axis and every Y axis carry their own axis
// settings; the widget-level range keys of the older form are gone.
struct PersistedScatterWidget {
    Uuid id = Uuid::random_v4();
    float width = 0.0F;
    std::string name{};
    plot::AxisSettings x_axis{};
    std::optional<PersistedTelemetryPlotChannel> x_channel{};
    std::vector<PersistedScatterAxis> y_axes{};
    ScatterAspectRatio aspect_ratio = ScatterAspectRatio::fill;
    float point_opacity = 1.0F;
    float point_radius = 1.5F;
    float current_radius = 3.0F;
    DrawnLaps laps = DrawnLaps::selected;
    ColorBy color_by = ColorBy::lap;
};

// The current form of a saved scatter. An "x_axis" and a non-empty "y_axes"
// are kept as they are (a "y_channel" beside them is dropped); otherwise the
// axis is built from the range keys, each bound's auto flag falling back to
// the axis-wide flag and then to true. A Y axis without any channel gets a
// fresh, empty channel entry. Cannot fail.
PersistedScatterWidget upgrade_saved_scatter(SavedScatterWidget saved);

// The channel of a track map that colours by none: no channel, no fill or smoothing, a solid
// line with its value shown, and a new identity.
PersistedTelemetryPlotChannel empty_track_map_channel();

struct PersistedTrackMapWidget {
    Uuid id = Uuid::random_v4();
    float width = 0.0F;
    std::string name{};
    TrackMapColorMode color_mode = TrackMapColorMode::lap_colors;
    TrackMapChannelLayout channel_layout = TrackMapChannelLayout::highlighted;
    // The empty channel while the map colours by none; a saved map always writes one.
    std::optional<PersistedTelemetryPlotChannel> channel = empty_track_map_channel();
    TrackMapPalette palette = TrackMapPalette::sequential;
    bool palette_inverted = false;
    bool logarithmic = false;
    double value_min = 0.0;
    double value_max = 0.0;
    // Each bound's own automatic switch, and the older single switch for both; a bound without
    // either follows the data (see `value_min_automatic`).
    std::optional<bool> value_min_auto{};
    std::optional<bool> value_max_auto{};
    std::optional<bool> value_auto{};
    bool following_car = false;
    bool satellite_visible = false;
    bool show_legend = false;
    float channel_line_width = 6.0F;
    TrackMapOrientation orientation = TrackMapOrientation::track;
    TrackMapLineWidth lap_line_width = TrackMapLineWidth::car_width;
    std::optional<float> band_opacity{};
    bool offset_to_reference = false;
    static const RecordSpec<PersistedTrackMapWidget>& spec();
};

// Whether a saved map's lower (upper) colour bound follows the data: the bound's own switch
// when it holds one, else the single switch for both bounds, else true.
bool value_min_automatic(const PersistedTrackMapWidget& map);
bool value_max_automatic(const PersistedTrackMapWidget& map);

// The sort of the lap details panel: "color", "lap", "reference", "time",
// {"sector": n} or {"metric": n}.
struct DetailSortColumn {
    using Alternatives = std::variant<NoData, NoData, NoData, NoData, std::uint64_t, std::uint64_t>;
    Alternatives value;
    static const ExternalEnumSpec<Alternatives>& spec();
};

struct DetailSort {
    DetailSortColumn column{};
    SortDirection direction = SortDirection::descending;
    static const RecordSpec<DetailSort>& spec();
};

}  // namespace kelvanor::application::records::widgets
