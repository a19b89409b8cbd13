/*
 * Declares how the settings of the lap table, value, track map, events and stint widgets are read
 * from JSON, written back and described to the assistant. A spec() ties each member to a key and
 * to a kind, and the small structs here are such kinds: reading and writing pass on to a shared
 * kind, while the schema adds the limits. Those limits are therefore told and not enforced at this
 * point. Event filters differ, as their reader takes more shapes than the assistant hears of. Each
 * spec is a static built on first use and shared by reference.
 */
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"

#include "kelvanor-application/records/script_settings/aggregation_setting_schema.hpp"

namespace kelvanor::application::records::widgets {

using application::field;

namespace {

using Aggregations = kinds::List<AggregationSettingKind>;

// "Not current" is kept in the schema as well: StintAxisValues asks for the aggregation choice
// with `false`.
constexpr std::string_view stint_values_text =
    "The value of a lap in Per lap, one per channel of this axis in channel\n"
    "order: a built-in aggregation (not current) or a library aggregation script.";
constexpr std::string_view stint_show_text =
    "trace: the channels across each outing, laps end to end along time or\n"
    "distance since its start (following the X-axis mode); in track distance\n"
    "one slot per lap number, lap n of every outing in the same slot and each\n"
    "sample at its track distance inside it. per_lap: one value per complete\n"
    "lap against the lap number. Both draw every lap of the enabled outings.";
constexpr std::string_view stint_color_by_text = "outing (the default) or lap.";
// Channels are dealt out in order by the number of values. With two axes of 2 and 1 values, the
// first axis takes channels one and two and the second takes channel three, so the values over all
// axes have to add up to the number of channels.
constexpr std::string_view stint_axes_text =
    "One entry per axis; channels belong to the axes in order, each axis\n"
    "taking as many as it has values. Creation may omit them: one axis with\n"
    "every channel at mean. Afterwards the counts are fixed here.";
constexpr std::string_view stint_axis_text =
    "The plot axis settings: name, color, grid, scale, limits, values, step\n"
    "and reference lines.";

// The assistant form of a lap table: its schema carries the limits that the table's checks
// hold it to (a name of at most 256 characters, at most sixteen aggregations per column).
constexpr std::size_t most_table_name_chars = 256;
// Published as `maxItems` of a column's aggregations; ColumnAggregations::read does not count
// them.
constexpr std::size_t most_column_aggregations = 16;

// The label kind of the lap table, used by ValueSettings as well. Reading adds no length check, so
// a label that is too long gets through this kind and has to be stopped by the widget's own check.
struct TableName {
    using Value = std::string;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        return kinds::Text::read(value, out, context);
    }
    static Json write(const Value& value) { return kinds::Text::write(value); }
    static SchemaType schema_type() {
        return {"TableName", "kelvanor_desk::lap_table::TableName", true, [](SchemaGenerator&) {
                    Json schema = Json::object();
                    schema["type"] = "string";
                    // StintName and TrackMapName publish the same constant, so a change to it
                    // moves the label limit of all the widgets that use one of the three kinds.
                    schema["maxLength"] = most_table_name_chars;
                    return schema;
                }};
    }
};

// A value widget's or a lap table's aggregation, every built-in admitted: its schema is written
// in place, so an assistant reads the whole choice where the setting is.
struct ValueAggregation {
    using Value = AggregationSettingKind::Value;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        return AggregationSettingKind::read(value, out, context);
    }
    static Json write(const Value& value) { return AggregationSettingKind::write(value); }
    static SchemaType schema_type() {
        return {"ValueAggregation", "kelvanor_desk::widgets::ValueAggregation", true,
                [](SchemaGenerator&) {
                    // `true` admits every built-in, "current" included. The value widget needs
                    // that, as its default aggregation is AggregationKind::current.
                    return script_settings::aggregation_setting_json_schema(true);
                }};
    }
};

// The aggregations of one table column: an ordinary list of aggregation settings, with a schema of
// its own so that the limit of sixteen can be stated.
struct ColumnAggregations {
    using Value = Aggregations::Value;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        return Aggregations::read(value, out, context);
    }
    static Json write(const Value& value) { return Aggregations::write(value); }
    static SchemaType schema_type() {
        return {"ColumnAggregations", "kelvanor_desk::lap_table::ColumnAggregations", true,
                [](SchemaGenerator&) {
                    Json schema = Json::object();
                    schema["type"] = "array";
                    schema["maxItems"] = most_column_aggregations;
                    // Each item spells out the full choice in place, as ValueAggregation does, so
                    // a column's aggregations and a sort's aggregation are described alike.
                    schema["items"] = script_settings::aggregation_setting_json_schema(true);
                    return schema;
                }};
    }
};

// A stint's label: the table's limit of 256 characters, under a name of its own.
struct StintName {
    using Value = std::string;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        return kinds::Text::read(value, out, context);
    }
    static Json write(const Value& value) { return kinds::Text::write(value); }
    static SchemaType schema_type() {
        // A name and identity apart from TableName's, although the schema is the same, so the
        // stint's limit can later change without touching the table.
        return {"StintName", "kelvanor_desk::stint::StintName", true, [](SchemaGenerator&) {
                    Json schema = Json::object();
                    schema["type"] = "string";
                    schema["maxLength"] = most_table_name_chars;
                    return schema;
                }};
    }
};

// The track map's published ranges: advice to the assistant, enforced where the settings are
// applied (a line width from 0.2 to 16, a band opacity from 0 to 1), and a name of at most 256
// characters.
constexpr double least_line_width = 0.2;
constexpr double most_line_width = 16.0;

// Takes the schema by value, sets both bounds on that copy and returns it; bounds that were there
// before are replaced. It writes doubles in all cases, so it suits the float kinds below and not a
// whole-number kind, which should publish 1 and not 1.0.
Json within(Json schema, double least, double most) {
    schema["minimum"] = least;
    schema["maximum"] = most;
    return schema;
}

struct TrackMapName {
    using Value = std::string;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        return kinds::Text::read(value, out, context);
    }
    static Json write(const Value& value) { return kinds::Text::write(value); }
    static SchemaType schema_type() {
        return {"TrackMapName", "kelvanor_desk::track_map::TrackMapName", true,
                [](SchemaGenerator&) {
                    Json schema = Json::object();
                    schema["type"] = "string";
                    schema["maxLength"] = most_table_name_chars;
                    return schema;
                }};
    }
};

// A plain float with the published range 0.2 to 16. The default of 6 lies inside it, and a width
// of 20 is still read here, as the range is enforced where the settings are applied.
struct TrackMapLineWidthValue {
    using Value = float;
    static ReadResult read(const Json& value, Value& out, const ReadContext& context) {
        return kinds::F32::read(value, out, context);
    }
    static Json write(const Value& value) { return kinds::F32::write(value); }
    static SchemaType schema_type() {
        return {"TrackMapLineWidthValue", "kelvanor_desk::track_map::LineWidthValue", true,
                [](SchemaGenerator& generator) {
                    // The generator supplies the float's own schema and within() adds the bounds
                    // to it.
                    return within(generator.request_subschema(kinds::F32::schema_type()),
                                  least_line_width, most_line_width);
                }};
    }
};

// An opacity that may be null, which asks for the default of the background in use: 0.6 on the
// plain map, 0.35 over imagery. Null and 0 are different settings, and 0 is a real opacity.
struct TrackMapBandOpacity {
    using Kind = kinds::Optional<kinds::F32>;
    using Value = Kind::Value;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        return Kind::read(value, out, context);
    }
    static Json write(const Value& value) { return Kind::write(value); }
    static SchemaType schema_type() {
        return {"TrackMapBandOpacity", "kelvanor_desk::track_map::BandOpacity", true,
                [](SchemaGenerator& generator) {
                    // The bounds do not shut out null: in JSON Schema `minimum` and `maximum`
                    // apply to numbers only, so a null passes them untouched.
                    return within(generator.request_subschema(Kind::schema_type()), 0.0, 1.0);
                }};
    }
};

// By this text the default width of 6 is drawn 10 units wide in Channel mode and Best sectors.
constexpr std::string_view track_map_line_width_text =
    "Line width: any value from 0.2 to 16 (the app's slider stops at round widths).\n"
    "Channel mode and Best sectors draw it 4 units wider from 1 up and a fifth as wide\n"
    "at 0.2.";
constexpr std::string_view track_map_orientation_text =
    "`track` turns the map by the track's display rotation; `north_up` does not.";
// The two names in backquotes are those of TrackMapLineWidth, and channel_line_width is the key of
// the setting above; all three have to follow a rename.
constexpr std::string_view track_map_lap_line_width_text =
    "Lap colors mode: each lap's band as wide as the car (`car_width`) or\n"
    "`channel_line_width` wide (`fixed`).";
constexpr std::string_view track_map_band_opacity_text =
    "Lap colors mode: the opacity of each lap's band, 0 to 1; null for 0.6\n"
    "on the plain map and 0.35 over satellite imagery.";
constexpr std::string_view track_map_offset_text =
    "Lap colors mode: a line from each lap's car to the reference lap's car\n"
    "at the cursor, tagged with its Lateral Offset.";

// A stint holds at most four value axes and eight channels on each.
constexpr std::size_t most_stint_axes = 4;
// With four axes this allows 4 × 8 = 32 values, and so as many channels, in one stint.
constexpr std::size_t most_stint_axis_values = 8;

// The aggregations of one stint axis, one for each of its channels. The reader is the list that
// the table columns use, so it does not itself turn down "current"; the schema is what leaves it
// out.
struct StintAxisValues {
    using Value = Aggregations::Value;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        return Aggregations::read(value, out, context);
    }
    static Json write(const Value& value) { return Aggregations::write(value); }
    static SchemaType schema_type() {
        return {"StintAxisValues", "kelvanor_desk::stint::StintAxisValues", true,
                [](SchemaGenerator&) {
                    // A lap's value in the per-lap view: not `current`, which has no single
                    // value per lap.
                    Json schema = Json::object();
                    schema["type"] = "array";
                    schema["maxItems"] = most_stint_axis_values;
                    // `false` takes "current" out of the offered choices, where the table and
                    // value kinds pass `true`.
                    schema["items"] = script_settings::aggregation_setting_json_schema(false);
                    return schema;
                }};
    }
};

// The list of a stint's axes, with the axis kind as a parameter that supplies both the reader of
// an entry and its schema. StintSettings uses it with the record of StintAxisSettings.
template <typename Axis>
struct StintAxes {
    using Kind = kinds::List<Axis>;
    using Value = typename Kind::Value;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        return Kind::read(value, out, context);
    }
    static Json write(const Value& value) { return Kind::write(value); }
    static SchemaType schema_type() {
        return {"StintAxes", "kelvanor_desk::stint::StintAxes", true,
                [](SchemaGenerator& generator) {
                    Json schema = Json::object();
                    schema["type"] = "array";
                    schema["maxItems"] = most_stint_axes;
                    // The published default is an empty list, in line with the `axes` field being
                    // marked defaulted: leaving the axes out is the same as giving none, and
                    // creation then makes one axis with every channel at mean.
                    schema["default"] = Json::array();
                    // An entry's schema is requested from the generator, not built here, so the
                    // generator decides how it is placed.
                    schema["items"] = generator.request_subschema(Axis::schema_type());
                    return schema;
                }};
    }
};

using BetterKind = kinds::Optional<UnitEnum<PerformanceDirection>>;

// Null or one of the direction names, written in place.
struct BetterDirection {
    using Value = BetterKind::Value;
    // Reads through the optional enum, so the accepted words come from
    // unit_enum_spec(PerformanceDirection) and not from the list in the schema below.
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        return BetterKind::read(value, out, context);
    }
    static Json write(const Value& value) { return BetterKind::write(value); }
    static SchemaType schema_type() {
        return {"BetterDirection", "kelvanor_desk::lap_table::BetterDirection", true,
                [](SchemaGenerator&) {
                    Json direction = Json::object();
                    direction["type"] = "string";
                    // Written by hand, so it has to repeat the names of PerformanceDirection
                    // exactly; a name added to the enum is not offered until it is added here.
                    direction["enum"] = Json::array({"lower", "higher"});
                    Json schema = Json::object();
                    // Null is a choice of its own beside the two names, for a column where neither
                    // direction counts as better.
                    schema["anyOf"] = Json::array({null_schema(), std::move(direction)});
                    return schema;
                }};
    }
};

}  // namespace

// The last four fields, from orientation on, are marked defaulted and those before them are not. A
// field added later should be marked too if settings written without it are still to be read. The
// name, line width and band opacity use the kinds above that publish limits; the others use the
// plain kinds.
const RecordSpec<TrackMapSettings>& TrackMapSettings::spec() {
    using S = TrackMapSettings;
    static const auto spec = declare_record<S>(
        {.name = "TrackMapSettings", .identity = "kelvanor_desk::widgets::TrackMapSettings"},
        {field<&S::name, TrackMapName>("name"),
         field<&S::color_mode, UnitEnum<TrackMapColorMode>>("color_mode"),
         field<&S::channel_layout, UnitEnum<TrackMapChannelLayout>>("channel_layout"),
         field<&S::palette, UnitEnum<TrackMapPalette>>("palette"),
         field<&S::palette_inverted, kinds::Bool>("palette_inverted"),
         field<&S::logarithmic, kinds::Bool>("logarithmic"),
         field<&S::value_min, kinds::F64>("value_min"),
         field<&S::value_max, kinds::F64>("value_max"),
         field<&S::value_min_auto, kinds::Bool>("value_min_auto"),
         field<&S::value_max_auto, kinds::Bool>("value_max_auto"),
         field<&S::following_car, kinds::Bool>("following_car"),
         field<&S::satellite_visible, kinds::Bool>("satellite_visible"),
         field<&S::show_legend, kinds::Bool>("show_legend"),
         field<&S::channel_line_width, TrackMapLineWidthValue>(
             "channel_line_width", {.description = track_map_line_width_text}),
         field<&S::orientation, UnitEnum<TrackMapOrientation>>(
             "orientation", {.defaulted = true, .description = track_map_orientation_text}),
         field<&S::lap_line_width, UnitEnum<TrackMapLineWidth>>(
             "lap_line_width", {.defaulted = true, .description = track_map_lap_line_width_text}),
         field<&S::band_opacity, TrackMapBandOpacity>(
             "band_opacity", {.defaulted = true, .description = track_map_band_opacity_text}),
         field<&S::offset_to_reference, kinds::Bool>(
             "offset_to_reference", {.defaulted = true, .description = track_map_offset_text})});
    return spec;
}

// Keys that the filter does not know are skipped, so a saved filter with an extra member still
// reads. rule_schema tells the assistant the stricter form.
const RecordSpec<EventFilter>& EventFilter::spec() {
    static const auto spec = declare_record<EventFilter>(
        {.name = "EventFilter",
         .identity = "kelvanor_desk::events::EventFilter",
         .unknown_keys = UnknownKeys::skip},
        {field<&EventFilter::types, kinds::List<kinds::Text>>("types",
                                                              {.description = "event types"}),
         field<&EventFilter::text, kinds::Text>("text", {.description = "text to match"}),
         field<&EventFilter::min_value, kinds::Optional<kinds::F64>>("min_value"),
         field<&EventFilter::max_value, kinds::Optional<kinds::F64>>("max_value"),
         field<&EventFilter::unit, kinds::Optional<kinds::Text>>(
             "unit", {.description = "the unit of `min_value` and `max_value`"})});
    return spec;
}

// Both forms are read from the held value: a list of rules first, else one rule in either of
// its forms, so a rule given by position is a list of that one rule too.
ReadResult EventFilters::read(Json& value, Value& out, const ReadContext&) {
    // The caller's context is not used. Both attempts below run with this one, which sets only the
    // buffered flag.
    const ReadContext buffered{.buffered = true};
    // A list that fails may have taken part of an array, so the one rule by position is read
    // from what was kept of it; an object the list refuses untouched.
    std::optional<Json> kept;
    // The copy has to be made before the first attempt. Only arrays are copied, as the list reader
    // leaves an object whole for the second attempt.
    if (value.is_array()) {
        kept.emplace(value);
    }
    // The list goes first, and that settles the empty array: [] is a list without rules, which
    // admits every event, and never a single rule with all members missing. The error of a failed
    // attempt is dropped here, since the other form may still fit.
    if (kinds::List<Record<EventFilter>>::read(value, out, buffered)) {
        return {};
    }
    EventFilter single;
    // An object such as {"text": "pit"} gets here after the list has refused it. For an array the
    // untouched copy is read; either way the reader gets a value it may take from.
    if (Record<EventFilter>::read(kept ? *kept : value, single, buffered)) {
        // Assigning a whole new list also clears out what the failed list attempt may have put
        // into `out`.
        out = {std::move(single)};
        return {};
    }
    // Neither form fitted, so one failure text stands for both attempts. `out` may hold part of a
    // list by now and should not be used after an error.
    return std::unexpected(untagged_failure_text("Saved"));
}

// A list is written in every case. One rule that was read alone goes back as a list of one, so
// saved settings move to the list form the next time they are written.
Json EventFilters::write(const Value& value) {
    return kinds::List<Record<EventFilter>>::write(value);
}

namespace {

// One rule as the assistant is told to write it: the filter's own members and no others. (The
// reader is kinder and skips a member it does not know, as saved filters have always been read.)
Json rule_schema(SchemaGenerator& generator) {
    // Calls the builder directly instead of requesting a subschema, to get the filter's schema
    // itself to add to. What is built here is a separate value, so the filter's own schema stays
    // open.
    Json schema = Record<EventFilter>::schema_type().build(generator);
    schema["additionalProperties"] = false;
    return schema;
}

// The published schema of one filter, under the name the assistant's settings give an event
// filter rule.
SchemaType rule_schema_type() {
    // Starts from the filter's schema type and replaces name, identity and builder. The new name
    // and identity matter: SavedEventFilters publishes the open filter, and under one identity the
    // closed and the open form could be taken for the same definition.
    SchemaType rule = Record<EventFilter>::schema_type();
    rule.schema_name = "RuleSchema";
    rule.identity = "kelvanor_desk::events::RuleSchema";
    rule.build = &rule_schema;
    return rule;
}

// An events view's filter alternatives, as the assistant is told to give them: a list of at most
// 32 rules. The reader is the saved filters' own, which also takes one rule alone.
constexpr std::size_t most_filter_alternatives = 32;

// The filter list of the events settings. It shares reader and writer with EventFilters, so a
// single rule or a list of 33 is read here as well; the limit of 32 is in the schema alone.
struct FilterAlternatives {
    using Value = EventFilters::Value;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        return EventFilters::read(value, out, context);
    }
    static Json write(const Value& value) { return EventFilters::write(value); }
    static SchemaType schema_type() {
        return {"FilterAlternatives", "kelvanor_desk::events::FilterAlternatives", true,
                [](SchemaGenerator& generator) {
                    Json schema = Json::object();
                    schema["type"] = "array";
                    schema["items"] = generator.request_subschema(rule_schema_type());
                    schema["maxItems"] = most_filter_alternatives;
                    return schema;
                }};
    }
};

}  // namespace

// The assistant is told of a list of rules only, written in place; the reader also takes one
// rule alone, as saved filters have always been read.
SchemaType EventFilters::schema_type() {
    // The same list as FilterAlternatives but without a `maxItems`.
    return {"EventFilters", "kelvanor_desk::events::EventFilters", true,
            [](SchemaGenerator& generator) {
                Json schema = Json::object();
                schema["type"] = "array";
                schema["items"] = generator.request_subschema(rule_schema_type());
                return schema;
            }};
}

// Describes both forms that a saved filter can have, a list or one filter alone, where the
// assistant's schemas show the list only. It uses the open filter schema, because saved filters
// may hold members that are skipped on reading.
SchemaType SavedEventFilters::schema_type() {
    return {"SavedEventFilters", "kelvanor_desk::events::SavedEventFilters", false,
            [](SchemaGenerator& generator) {
                Json rules = Json::object();
                rules["type"] = "array";
                rules["items"] = generator.request_subschema(Record<EventFilter>::schema_type());
                Json schema = Json::object();
                schema["anyOf"] =
                    Json::array({std::move(rules),
                                 generator.request_subschema(Record<EventFilter>::schema_type())});
                schema["description"] =
                    "the event filters, or one filter alone; an empty list admits every event";
                return schema;
            }};
}

// Rules are joined by OR, so adding one can only let more events through, except for the first:
// going from no rule to one narrows the view from all events to those that match.
const RecordSpec<EventsSettings>& EventsSettings::spec() {
    static const auto spec = declare_record<EventsSettings>(
        {.name = "EventsSettings", .identity = "kelvanor_desk::events::EventsSettings"},
        {field<&EventsSettings::scope, UnitEnum<EventScope>>("scope"),
         field<&EventsSettings::source, UnitEnum<EventSource>>("source"),
         field<&EventsSettings::filters, FilterAlternatives>(
             "filters",
             {.description = "Empty means all events. Nonempty rules are alternatives (OR)."})});
    return spec;
}

// Sorts by one aggregation of one metric column. The column is given by position and the
// aggregation by what it is, so moving columns calls for a new metric_index, while a new order of
// the aggregations within the column does not.
const RecordSpec<MetricSortColumn>& MetricSortColumn::spec() {
    static const auto spec = declare_record<MetricSortColumn>(
        {.name = "metric",
         .identity = "kelvanor_desk::lap_table::TableSortColumnSetting::metric",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "TableSortColumnSetting"},
        {field<&MetricSortColumn::metric_index, kinds::Usize>("metric_index"),
         field<&MetricSortColumn::aggregation, ValueAggregation>(
             "aggregation", {.description = "One of the column's aggregations."})});
    return spec;
}

const ExternalEnumSpec<TableSortColumnSetting::Alternatives>& TableSortColumnSetting::spec() {
    // The number in each entry is the position in Alternatives: 0 for lap, 1 for time, 2 for the
    // metric record. Reordering that variant means renumbering here. The first two carry no data;
    // the third brings its own record, declared above under the same word, "metric".
    static const auto spec = declare_external_enum<Alternatives>(
        {.name = "TableSortColumnSetting",
         .identity = "kelvanor_desk::lap_table::TableSortColumnSetting",
         .variants = {external_unit<Alternatives, 0>("lap"), external_unit<Alternatives, 1>("time"),
                      external_record<Alternatives, 2>("metric")}});
    return spec;
}

// Unknown keys are skipped, as in MetricSortColumn, while the table configuration and its columns
// do not ask for that.
const RecordSpec<TableSortSetting>& TableSortSetting::spec() {
    static const auto spec = declare_record<TableSortSetting>(
        {.name = "TableSortSetting",
         .identity = "kelvanor_desk::lap_table::TableSortSetting",
         .unknown_keys = UnknownKeys::skip,
         .description = "Assistant form of the table sort: script aggregations by library path."},
        {field<&TableSortSetting::column, ExternalEnum<WrappedExternal<TableSortColumnSetting>>>(
             "column"),
         field<&TableSortSetting::direction, UnitEnum<SortDirection>>("direction")});
    return spec;
}

// `aggregations` has the limit of sixteen from its kind; that each may occur only once is said in
// the description and is not part of the schema.
const RecordSpec<TableColumn>& TableColumn::spec() {
    static const auto spec = declare_record<TableColumn>(
        {.name = "TableColumn", .identity = "kelvanor_desk::lap_table::TableColumn"},
        {field<&TableColumn::name, kinds::Optional<kinds::Text>>("name"),
         field<&TableColumn::aggregations, ColumnAggregations>(
             "aggregations",
             {.description = "Built-in names or library aggregation scripts, each at most once."}),
         // Read as none when left out, yet always said by a caller (null included).
         field<&TableColumn::better, BetterDirection>("better", {.required_in_schema = true})});
    return spec;
}

// These four keys are the names that copy_named_fields and named_fields_equal go by, so a field
// added or renamed here needs the same change there. `sort` is not marked defaulted, unlike
// `scope` and `columns`; null is its way of saying no sort.
const RecordSpec<TableConfiguration>& TableConfiguration::spec() {
    static const auto spec = declare_record<TableConfiguration>(
        {.name = "TableConfiguration", .identity = "kelvanor_desk::lap_table::TableConfiguration"},
        {field<&TableConfiguration::name, TableName>("name"),
         field<&TableConfiguration::scope, UnitEnum<TableLapScope>>(
             "scope", {.defaulted = true,
                       .description = "Selected laps or all enabled outing laps (including "
                                      "materialized optimal laps)."}),
         field<&TableConfiguration::sort, kinds::Optional<Record<TableSortSetting>>>(
             "sort", {.description = "Null restores source order. Metric indices follow the "
                                     "persisted table columns."}),
         field<&TableConfiguration::columns, kinds::List<Record<TableColumn>>>(
             "columns", {.defaulted = true,
                         .description = "One entry per channel, in channel order. Creation may "
                                        "omit these to use Current."})});
    return spec;
}

// The aggregation kind is the one that admits "current", in line with default_value_settings.
const RecordSpec<ValueSettings>& ValueSettings::spec() {
    static const auto spec = declare_record<ValueSettings>(
        {.name = "ValueSettings", .identity = "kelvanor_desk::widgets::ValueSettings"},
        // A widget label has the table name's limit.
        {field<&ValueSettings::name, TableName>("name"),
         field<&ValueSettings::aggregation, ValueAggregation>(
             "aggregation",
             {.description =
                  "A built-in aggregation, or an aggregation script from the library."})});
    return spec;
}

// One axis of a stint: the usual plot axis settings and the per-lap values. The length of `values`
// does double duty, as it also says how many channels belong to the axis.
const RecordSpec<StintAxisSettings>& StintAxisSettings::spec() {
    static const auto spec = declare_record<StintAxisSettings>(
        {.name = "StintAxisSettings", .identity = "kelvanor_desk::stint::StintAxisSettings"},
        {field<&StintAxisSettings::axis, Record<plot::AxisSettings>>(
             "axis", {.description = stint_axis_text}),
         field<&StintAxisSettings::values, StintAxisValues>("values",
                                                            {.description = stint_values_text})});
    return spec;
}

// `color_by` is not marked defaulted here, unlike the same key of the histogram and the scatter.
// Only `axes` is.
const RecordSpec<StintSettings>& StintSettings::spec() {
    static const auto spec = declare_record<StintSettings>(
        {.name = "StintSettings", .identity = "kelvanor_desk::stint::StintSettings"},
        {field<&StintSettings::name, StintName>("name"),
         field<&StintSettings::show, UnitEnum<StintShow>>("show", {.description = stint_show_text}),
         field<&StintSettings::color_by, UnitEnum<ColorBy>>("color_by",
                                                            {.description = stint_color_by_text}),
         field<&StintSettings::axes, StintAxes<Record<StintAxisSettings>>>(
             "axes", {.defaulted = true, .description = stint_axes_text})});
    return spec;
}

}  // namespace kelvanor::application::records::widgets
