/*
 * Describes the saved form of the value, table, histogram, stint, events, scatter and track map
 * widgets and of the records nested in them. Each spec() builds its description once, on the first
 * call, and returns the same object afterwards; a widget reaches the records of its parts through
 * Record<T>. Field options decide whether a key may be absent and when it is left out on writing.
 * Scatters take one more step: fold_scatter rewrites a widget once it is read, so later code meets
 * only the axis form.
 */
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::application::records::widgets {

using application::field;

namespace {

using Channel = Record<PersistedTelemetryPlotChannel>;
using OptionalChannel = kinds::Optional<Record<PersistedTelemetryPlotChannel>>;
using Axis = Record<plot::AxisSettings>;
using OptionalF64 = kinds::Optional<kinds::F64>;
using OptionalBool = kinds::Optional<kinds::Bool>;

// A trace every saved scatter and track map must carry, written as an object whose own channel
// is null while none is chosen. The record must give it, and not as null: a widget without its
// trace is refused rather than read with a made-up one. A held widget without one is written
// with the empty trace.
struct RequiredTrace {
    using Value = std::optional<PersistedTelemetryPlotChannel>;
    // An object is created first so that Channel::read has something to fill. After a failed read
    // out therefore holds a channel, not nothing, and must be ignored.
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        out.emplace();
        return Channel::read(value, *out, context);
    }
    static Json write(const Value& value) {
        // An empty optional becomes the object from empty_track_map_channel, so that what is
        // written can be read again as a given trace.
        return Channel::write(value ? *value : empty_track_map_channel());
    }
    static SchemaType schema_type() { return Channel::schema_type(); }
};

// The trace member `Member` as a field its record must give, though it is held as optional.
template <auto Member>
auto required_trace(std::string_view key) {
    auto spec = field<Member, RequiredTrace>(key);
    // Set after field() has built its description, because the optional member type alone does not
    // say that the key must be present.
    spec.shape.presence = Presence::required;
    return spec;
}

constexpr FieldOptions defaulted = {.defaulted = true};
// Optional members that a saved table leaves out while they hold nothing.
constexpr FieldOptions left_out_when_none = {.defaulted = true, .omit = Omit::when_none};
// Covers records saved without an id. The id has no omit rule, so the identity drawn on reading
// can be kept by the next save.
constexpr FieldOptions new_identity = {.defaulted = true,
                                       .description = "the widget's identity; absent: a new one"};
// The drawn laps and the colouring of a widget are written only when they differ from their
// defaults.
constexpr FieldOptions written_when_changed = {.defaulted = true, .omit = Omit::when_default};

}  // namespace

// Sets only the name and the grid; the remaining members keep the defaults of AxisSettings, so a
// change there reaches this axis too.
plot::AxisSettings default_scatter_axis() {
    plot::AxisSettings axis;
    axis.name = "";
    axis.show_grid = plot::ShowAxisGrid::ShowGrid;
    return axis;
}

// The identity is the only field marked as defaulted; width, name, channel and aggregation have no
// fallback declared here.
const RecordSpec<PersistedValueWidget>& PersistedValueWidget::spec() {
    using W = PersistedValueWidget;
    // A function-local static is initialised once even when several threads make the first call,
    // and it needs no order of initialisation between source files. That is what lets specs refer
    // to each other freely and be returned by reference.
    static const auto spec = declare_record<W>(
        {.name = "PersistedValueWidget",
         .identity = "kelvanor_desk::widgets::PersistedValueWidget",
         .unknown_keys = UnknownKeys::skip},
        {field<&W::id, kinds::UuidText>("id", new_identity),
         field<&W::width, kinds::F32>("width", {.description = "the width within its row"}),
         field<&W::name, kinds::Text>("name"), field<&W::channel, Channel>("channel"),
         field<&W::aggregation, SavedAggregationKind>("aggregation")});
    return spec;
}

namespace {

// Passed to declare_record below as the value a metric starts from. It gives a metric without the
// aggregations key its single `current`, so this function and that field's description must change
// together.
PersistedTableMetric initial_metric() {
    PersistedTableMetric metric;
    metric.aggregations = {SavedAggregation{AggregationKind::current}};
    return metric;
}

}  // namespace

// Three of the four fields may be absent: a metric given by its channel alone has no name,
// `current` as its only aggregation and no preferred direction.
const RecordSpec<PersistedTableMetric>& PersistedTableMetric::spec() {
    using M = PersistedTableMetric;
    static const auto spec = declare_record<M>(
        {.name = "PersistedTableMetric",
         .identity = "kelvanor_desk::lap_table::PersistedTableMetric",
         .unknown_keys = UnknownKeys::skip},
        {field<&M::channel, Channel>("channel"),
         field<&M::name, kinds::Optional<kinds::Text>>("name", left_out_when_none),
         field<&M::aggregations, kinds::List<SavedAggregationKind>>(
             "aggregations", {.defaulted = true, .description = "absent: `current` alone"}),
         field<&M::better, kinds::Optional<UnitEnum<PerformanceDirection>>>("better",
                                                                            left_out_when_none)},
        &initial_metric);
    return spec;
}

// The payload of the metric alternative in TableSortColumn below, which is why it is declared as a
// variant of that type. The index alone would not tell a column, since one metric can list several
// aggregations.
const RecordSpec<SavedMetricSortColumn>& SavedMetricSortColumn::spec() {
    static const auto spec = declare_record<SavedMetricSortColumn>(
        {.name = "Metric",
         .identity = "kelvanor_desk::lap_table::TableSortColumn::metric",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "TableSortColumn"},
        {field<&SavedMetricSortColumn::metric_index, kinds::Usize>("metric_index"),
         field<&SavedMetricSortColumn::aggregation, SavedAggregationKind>("aggregation")});
    return spec;
}

// The number in each entry is a position in Alternatives, so reordering that type without changing
// these numbers would tie a saved name to another alternative. Lap and time carry no data, while
// metric carries a record.
const ExternalEnumSpec<TableSortColumn::Alternatives>& TableSortColumn::spec() {
    static const auto spec = declare_external_enum<Alternatives>(
        {.name = "TableSortColumn",
         .identity = "kelvanor_desk::lap_table::TableSortColumn",
         .variants = {external_unit<Alternatives, 0>("lap"), external_unit<Alternatives, 1>("time"),
                      external_positional_record<Alternatives, 2>("metric")}});
    return spec;
}

// Neither member has a default, so a sort is given whole; a table without one leaves out its sort
// key instead.
const RecordSpec<TableSort>& TableSort::spec() {
    static const auto spec = declare_record<TableSort>(
        {.name = "TableSort",
         .identity = "kelvanor_desk::lap_table::TableSort",
         .unknown_keys = UnknownKeys::skip},
        {field<&TableSort::column, ExternalEnum<WrappedExternal<TableSortColumn>>>("column"),
         field<&TableSort::direction, UnitEnum<SortDirection>>("direction")});
    return spec;
}

const RecordSpec<PersistedTableWidget>& PersistedTableWidget::spec() {
    using W = PersistedTableWidget;
    static const auto spec = declare_record<W>(
        {.name = "PersistedTableWidget",
         .identity = "kelvanor_desk::lap_table::PersistedTableWidget",
         .unknown_keys = UnknownKeys::skip},
        {field<&W::id, kinds::UuidText>("id", new_identity), field<&W::width, kinds::F32>("width"),
         field<&W::name, kinds::Text>("name"),
         field<&W::scope, UnitEnum<TableLapScope>>("scope", defaulted),
         field<&W::metrics, kinds::List<Record<PersistedTableMetric>>>(
             "metrics", {.defaulted = true, .description = "the columns, in order"}),
         field<&W::sort, kinds::Optional<Record<TableSort>>>("sort", left_out_when_none)});
    return spec;
}

// laps and color_by are left out while they equal their defaults, so changing either default also
// changes what already saved histograms mean. The bounds are stored beside their automatic flags;
// a bound that is NaN or infinite is written as null by F64::write.
const RecordSpec<PersistedHistogramWidget>& PersistedHistogramWidget::spec() {
    using W = PersistedHistogramWidget;
    static const auto spec = declare_record<W>(
        {.name = "PersistedHistogramWidget",
         .identity = "kelvanor_desk::widgets::PersistedHistogramWidget",
         .unknown_keys = UnknownKeys::skip},
        {field<&W::id, kinds::UuidText>("id", new_identity), field<&W::width, kinds::F32>("width"),
         field<&W::name, kinds::Shared<kinds::Text>>("name"),
         field<&W::channel, Channel>("channel"), field<&W::mode, UnitEnum<HistogramMode>>("mode"),
         field<&W::weight, UnitEnum<HistogramWeight>>("weight"),
         field<&W::value_min, kinds::F64>("value_min"),
         field<&W::value_max, kinds::F64>("value_max"),
         field<&W::value_min_auto, kinds::Bool>("value_min_auto"),
         field<&W::value_max_auto, kinds::Bool>("value_max_auto"),
         field<&W::buckets, kinds::Usize>("buckets"),
         field<&W::show_x_axis_values, kinds::Bool>("show_x_axis_values", defaulted),
         field<&W::logarithmic_count_axis, kinds::Bool>("logarithmic_count_axis", defaulted),
         field<&W::laps, UnitEnum<DrawnLaps>>("laps", written_when_changed),
         field<&W::color_by, UnitEnum<ColorBy>>("color_by", written_when_changed)});
    return spec;
}

const RecordSpec<PersistedStintChannel>& PersistedStintChannel::spec() {
    static const auto spec = declare_record<PersistedStintChannel>(
        {.name = "PersistedStintChannel",
         .identity = "kelvanor_desk::stint::PersistedStintChannel",
         .unknown_keys = UnknownKeys::skip},
        {field<&PersistedStintChannel::channel, Channel>("channel"),
         field<&PersistedStintChannel::value, SavedAggregationKind>(
             "value", {.defaulted = true, .description = "turns a lap into one value"})});
    return spec;
}

// Both members may be absent, so an empty object is accepted as an axis.
const RecordSpec<PersistedStintAxis>& PersistedStintAxis::spec() {
    static const auto spec = declare_record<PersistedStintAxis>(
        {.name = "PersistedStintAxis",
         .identity = "kelvanor_desk::stint::PersistedStintAxis",
         .unknown_keys = UnknownKeys::skip},
        {field<&PersistedStintAxis::axis, Axis>("axis", defaulted),
         field<&PersistedStintAxis::channels, kinds::List<Record<PersistedStintChannel>>>(
             "channels", defaulted)});
    return spec;
}

// Nests three levels: a widget holds axes, an axis holds channels, and each channel holds the
// aggregation used for it. Unlike in the histogram, color_by has no omit rule here.
const RecordSpec<PersistedStintWidget>& PersistedStintWidget::spec() {
    using W = PersistedStintWidget;
    static const auto spec = declare_record<W>(
        {.name = "PersistedStintWidget",
         .identity = "kelvanor_desk::stint::PersistedStintWidget",
         .unknown_keys = UnknownKeys::skip},
        {field<&W::id, kinds::UuidText>("id", new_identity), field<&W::width, kinds::F32>("width"),
         field<&W::name, kinds::Text>("name"),
         field<&W::show, UnitEnum<StintShow>>("show", defaulted),
         field<&W::color_by, UnitEnum<ColorBy>>("color_by", defaulted),
         field<&W::axes, kinds::List<Record<PersistedStintAxis>>>("axes", defaulted)});
    return spec;
}

// No member has a default: the events widget below may lack the whole filter, but a filter that is
// given needs event, scope and source.
const RecordSpec<Filter>& Filter::spec() {
    static const auto spec = declare_record<Filter>(
        {.name = "Filter",
         .identity = "kelvanor_desk::events::Filter",
         .unknown_keys = UnknownKeys::skip},
        {field<&Filter::event, SavedEventFilters>("event"),
         field<&Filter::scope, UnitEnum<EventScope>>("scope"),
         field<&Filter::source, kinds::U8>(
             "source", {.description = "0 all sources, 1 recorded events, 2 event scripts"})});
    return spec;
}

const RecordSpec<PersistedEventsWidget>& PersistedEventsWidget::spec() {
    using W = PersistedEventsWidget;
    static const auto spec = declare_record<W>(
        {.name = "PersistedEventsWidget",
         .identity = "kelvanor_desk::events::PersistedEventsWidget",
         .unknown_keys = UnknownKeys::skip},
        {field<&W::id, kinds::UuidText>("id", new_identity), field<&W::width, kinds::F32>("width"),
         field<&W::filter, Record<Filter>>("filter", defaulted)});
    return spec;
}

// The trace is a plain Channel here, not a RequiredTrace, because this member is not held as
// optional; only the axis settings may be absent.
const RecordSpec<PersistedScatterAxis>& PersistedScatterAxis::spec() {
    static const auto spec = declare_record<PersistedScatterAxis>(
        {.name = "PersistedScatterAxis",
         .identity = "kelvanor_desk::scatter::PersistedScatterAxis",
         .unknown_keys = UnknownKeys::skip},
        {field<&PersistedScatterAxis::axis, Axis>("axis", defaulted),
         field<&PersistedScatterAxis::channel, Channel>("channel")});
    return spec;
}

namespace {

// The older layout's keys are read but never written: a scatter is folded into its axis form
// once read, so they hold nothing afterwards.
constexpr FieldOptions older_layout = {.defaulted = true, .omit = Omit::when_none};
// axis_values is held as a plain bool with no empty state to test, so it is left out by comparing
// it with its default instead.
constexpr FieldOptions older_layout_flag = {.defaulted = true, .omit = Omit::when_default};

// Folds a scatter read in the older layout into the axis form at once, so that the identity
// drawn for a missing Y trace is drawn once and kept by every later save.
void fold_scatter(SavedScatterWidget& saved, const GivenFields&) {
    // The widget just read is consumed here and replaced as a whole below, so nothing may use
    // saved between the two statements.
    PersistedScatterWidget current = upgrade_saved_scatter(std::move(saved));
    // Members not listed here return to their own defaults, which is what empties y_channel,
    // x_min, show_grid and the other older keys and keeps them out of later saves. A field added
    // to the current layout must be listed as well, or its value is lost on each read.
    saved = SavedScatterWidget{.id = current.id,
                               .width = current.width,
                               .name = std::move(current.name),
                               .x_channel = std::move(current.x_channel),
                               .x_axis = std::move(current.x_axis),
                               .y_axes = std::move(current.y_axes),
                               .aspect_ratio = current.aspect_ratio,
                               .point_opacity = current.point_opacity,
                               .point_radius = current.point_radius,
                               .current_radius = current.current_radius,
                               .laps = current.laps,
                               .color_by = current.color_by};
}

}  // namespace

// Accepts both layouts in one description. A record with y_channel and no y_axes is first read
// into the older member; fold_scatter then moves the widget to the axis form and leaves y_channel
// empty. x_axis is optional, so an absent axis can still be told from a given one when the fold
// runs.
const RecordSpec<SavedScatterWidget>& SavedScatterWidget::spec() {
    using W = SavedScatterWidget;
    // No starting value is supplied, where PersistedTableMetric passes initial_metric; the last
    // argument is the step run on a widget once it is read.
    static const auto spec = declare_record<W>(
        {.name = "SavedScatterWidget",
         .identity = "kelvanor_desk::scatter::SavedScatterWidget",
         .unknown_keys = UnknownKeys::skip},
        {field<&W::id, kinds::UuidText>("id", new_identity),
         field<&W::width, kinds::F32>("width"),
         field<&W::name, kinds::Text>("name"),
         required_trace<&W::x_channel>("x_channel"),
         field<&W::x_axis, kinds::Optional<Axis>>("x_axis", defaulted),
         field<&W::y_axes, kinds::List<Record<PersistedScatterAxis>>>("y_axes", defaulted),
         field<&W::y_channel, OptionalChannel>("y_channel", older_layout),
         field<&W::x_min, OptionalF64>("x_min", older_layout),
         field<&W::x_max, OptionalF64>("x_max", older_layout),
         field<&W::x_min_auto, OptionalBool>("x_min_auto", older_layout),
         field<&W::x_max_auto, OptionalBool>("x_max_auto", older_layout),
         field<&W::x_auto, OptionalBool>("x_auto", older_layout),
         field<&W::y_min, OptionalF64>("y_min", older_layout),
         field<&W::y_max, OptionalF64>("y_max", older_layout),
         field<&W::y_min_auto, OptionalBool>("y_min_auto", older_layout),
         field<&W::y_max_auto, OptionalBool>("y_max_auto", older_layout),
         field<&W::y_auto, OptionalBool>("y_auto", older_layout),
         field<&W::aspect_ratio, UnitEnum<ScatterAspectRatio>>("aspect_ratio", defaulted),
         field<&W::show_grid, kinds::Optional<UnitEnum<plot::ShowAxisGrid>>>("show_grid",
                                                                             older_layout),
         field<&W::point_opacity, kinds::F32>("point_opacity"),
         field<&W::point_radius, kinds::F32>("point_radius"),
         field<&W::current_radius, kinds::F32>("current_radius"),
         field<&W::axis_values, kinds::Bool>("axis_values", older_layout_flag),
         field<&W::laps, UnitEnum<DrawnLaps>>("laps", written_when_changed),
         field<&W::color_by, UnitEnum<ColorBy>>("color_by", written_when_changed)},
        nullptr, &fold_scatter);
    return spec;
}

// Shared by track maps and scatters through RequiredTrace, so a change here alters how both are
// written when no trace is held. Apart from show_value, the members keep their defaults.
PersistedTelemetryPlotChannel empty_track_map_channel() {
    PersistedTelemetryPlotChannel channel;
    channel.show_value = true;
    return channel;
}

// The three automatic flags are optional and left out when none, so a flag that was not given
// stays that way through a save, and value_min_automatic and value_max_automatic can still fall
// back to value_auto. As plain booleans they would lose that difference.
const RecordSpec<PersistedTrackMapWidget>& PersistedTrackMapWidget::spec() {
    using W = PersistedTrackMapWidget;
    static const auto spec = declare_record<W>(
        {.name = "PersistedTrackMapWidget",
         .identity = "kelvanor_desk::track_map::PersistedTrackMapWidget",
         .unknown_keys = UnknownKeys::skip},
        {field<&W::id, kinds::UuidText>("id", new_identity),
         field<&W::width, kinds::F32>("width"),
         field<&W::name, kinds::Text>("name"),
         field<&W::color_mode, UnitEnum<TrackMapColorMode>>("color_mode"),
         field<&W::channel_layout, UnitEnum<TrackMapChannelLayout>>("channel_layout"),
         required_trace<&W::channel>("channel"),
         field<&W::palette, UnitEnum<TrackMapPalette>>("palette"),
         field<&W::palette_inverted, kinds::Bool>("palette_inverted", defaulted),
         field<&W::logarithmic, kinds::Bool>("logarithmic", defaulted),
         field<&W::value_min, kinds::F64>("value_min"),
         field<&W::value_max, kinds::F64>("value_max"),
         field<&W::value_min_auto, OptionalBool>("value_min_auto", left_out_when_none),
         field<&W::value_max_auto, OptionalBool>("value_max_auto", left_out_when_none),
         field<&W::value_auto, OptionalBool>("value_auto", left_out_when_none),
         field<&W::following_car, kinds::Bool>("following_car"),
         field<&W::satellite_visible, kinds::Bool>("satellite_visible"),
         field<&W::show_legend, kinds::Bool>("show_legend"),
         field<&W::channel_line_width, kinds::F32>("channel_line_width", defaulted),
         field<&W::orientation, UnitEnum<TrackMapOrientation>>("orientation", defaulted),
         field<&W::lap_line_width, UnitEnum<TrackMapLineWidth>>("lap_line_width", defaulted),
         field<&W::band_opacity, kinds::Optional<kinds::F32>>("band_opacity", left_out_when_none),
         field<&W::offset_to_reference, kinds::Bool>("offset_to_reference", defaulted)});
    return spec;
}

// The bound's own flag wins, then the shared value_auto, then true. With value_min_auto none and
// value_auto false the result is false; with value_min_auto true it is true whatever value_auto
// holds; with neither given it is true.
bool value_min_automatic(const PersistedTrackMapWidget& map) {
    return map.value_min_auto.value_or(map.value_auto.value_or(true));
}

// Same order of fallback with the upper bound's own flag, so the two ends can differ: value_auto
// false and only value_max_auto true gives an automatic maximum and a minimum that is not
// automatic.
bool value_max_automatic(const PersistedTrackMapWidget& map) {
    return map.value_max_auto.value_or(map.value_auto.value_or(true));
}

// Positions 0 to 3 are bare names, while 4 and 5 also carry a number read by kinds::Usize that
// tells which sector or metric is meant. The positions must keep matching Alternatives.
const ExternalEnumSpec<DetailSortColumn::Alternatives>& DetailSortColumn::spec() {
    using A = Alternatives;
    static const auto spec = declare_external_enum<A>(
        {.name = "DetailSortColumn",
         .identity = "kelvanor_desk::lap_details::DetailSortColumn",
         .variants = {external_unit<A, 0>("color"), external_unit<A, 1>("lap"),
                      external_unit<A, 2>("reference"), external_unit<A, 3>("time"),
                      external_newtype<A, 4, kinds::Usize>("sector"),
                      external_newtype<A, 5, kinds::Usize>("metric")}});
    return spec;
}

// Used by LapDetailsPreferenceData, where the whole sort may be none; within a sort neither column
// nor direction has a default.
const RecordSpec<DetailSort>& DetailSort::spec() {
    static const auto spec = declare_record<DetailSort>(
        {.name = "DetailSort",
         .identity = "kelvanor_desk::lap_details::DetailSort",
         .unknown_keys = UnknownKeys::skip},
        {field<&DetailSort::column, ExternalEnum<WrappedExternal<DetailSortColumn>>>("column"),
         field<&DetailSort::direction, UnitEnum<SortDirection>>("direction")});
    return spec;
}

}  // namespace kelvanor::application::records::widgets
