/*
 * Defines the JSON form of axes, reference lines, traces and saved plot channels, and converts
 * between axis settings and saved axes. The settings records wrap some kinds in Bounded or Ranged,
 * which publish a limit in the schema but leave reading and writing to the wrapped kind; the saved
 * axis and channel use plain kinds for the same values. persisted_axis joins settings and traces
 * into a saved axis with a new identity, and axis_settings_of takes the settings back out.
 */
#include "kelvanor-application/records/plot/axis_records.hpp"

#include <algorithm>
#include <string>

namespace kelvanor::application::records::plot {

namespace {

using application::field;

// The axis texts from here to reference_lines_text are used by both AxisSettings and the saved
// axis, so a change in wording shows in both schemas.
constexpr std::string_view axis_name_text = "Axis label shown in plot values and settings.";
constexpr std::string_view color_index_text = "Index in the current theme's grid color palette.";
constexpr std::string_view axis_values_text =
    "Draw the value of each grid position inside the graph: the first axis\n"
    "at the left edge, the second at the right, further axes beside it.";
constexpr std::string_view step_text =
    "Fixed distance between grid positions in the displayed unit, such as\n"
    "50 for every 50 km/h; null spaces them automatically. A step that\n"
    "would draw more than 100 positions is spaced automatically.";
constexpr std::string_view reference_lines_text =
    "Dashed lines across the graph at fixed values, at most 16. Lines\n"
    "outside the shown range are not drawn and do not widen it.";

constexpr std::string_view reference_unit_text =
    "The label of the unit the value is in, as plot_channels.units lists\n"
    "units; null takes the value in whatever unit the axis displays.";
constexpr std::string_view reference_line_text =
    "A dashed line across a plot at a fixed value, with a tag at its right end.\n\n"
    "The value keeps the unit it was entered in, by that unit's label as\n"
    "`plot_channels.units` lists units, and is converted to the unit the axis\n"
    "shows when it is drawn. A line entered at 100 km/h is drawn at 62.137 mph\n"
    "after the display changes to imperial, and at 100 km/h again after it\n"
    "changes back, exactly as entered. Without a unit the value is taken in\n"
    "whatever unit the axis shows.";

// Whether a type schema's "type" is, or lists, the name.
bool admits(const Json& schema, std::string_view type) {
    // A type can be one name or a list of names. For a list of integer and null, asking for
    // integer gives true, so an optional number is recognised like a plain one.
    const auto found = schema.find("type");
    // A schema that names no type, for example a bare reference, admits nothing, and the wrappers
    // below then return it without a limit.
    if (found == schema.end())
        return false;
    if (found->is_string())
        return found->get_ref<const std::string&>() == type;
    return found->is_array() && std::ranges::find(*found, Json(type)) != found->end();
}

// A kind whose published schema carries a limit the assistant should keep to: a text's length, a
// list's items or a number's largest value, whichever the type schema is. The reader holds the
// kind's own rules; the settings checks hold the limit.
template <typename K, std::uint64_t Limit>
struct Bounded {
    using Value = typename K::Value;
    // Nothing is checked against Limit here: with a limit of 32, a text of 40 characters still
    // reads if the wrapped kind accepts it.
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        return K::read(value, out, context);
    }
    static Json write(const Value& value) { return K::write(value); }
    static SchemaType schema_type() {
        const SchemaType inner = K::schema_type();
        // The limit becomes part of the identity, so the same kind bounded at 32 and at 256 gives
        // two distinct schema types although both keep the wrapped kind's schema_name.
        return {inner.schema_name, inner.identity + " at most " + std::to_string(Limit), true,
                [](SchemaGenerator& generator) {
                    // Starts from the wrapped kind's own schema and adds one keyword to it, so
                    // whatever else that kind publishes is kept.
                    Json schema = generator.request_subschema(K::schema_type());
                    // Each keyword limits just its own type of value in JSON Schema. A maximum of
                    // 8 on a type of integer or null therefore still lets null through.
                    if (admits(schema, "string"))
                        schema["maxLength"] = Limit;
                    else if (admits(schema, "array"))
                        schema["maxItems"] = Limit;
                    else if (admits(schema, "number") || admits(schema, "integer"))
                        schema["maximum"] = Limit;
                    return schema;
                }};
    }
};

// A number whose published schema states the range the settings checks enforce; the reader
// takes any number, so a saved value out of range still loads. The bounds are written as the
// given JSON values (whole ones as integers).
template <typename K, const Json& (*Least)(), const Json& (*Most)()>
struct Ranged {
    using Value = typename K::Value;
    static ReadResult read(const Json& value, Value& out, const ReadContext& context) {
        return K::read(value, out, context);
    }
    static Json write(const Value& value) { return K::write(value); }
    static SchemaType schema_type() {
        const SchemaType inner = K::schema_type();
        // Both limits enter the identity as JSON text. For the point radius it ends in "from 0.5
        // to 8", which keeps it apart from another range over the same kind.
        return {inner.schema_name,
                inner.identity + " from " + Least().dump() + " to " + Most().dump(), true,
                [](SchemaGenerator& generator) {
                    Json schema = generator.request_subschema(K::schema_type());
                    // Both bounds are inclusive in JSON Schema. A wrapped kind that publishes
                    // neither a number nor an integer keeps its schema unchanged.
                    if (admits(schema, "number") || admits(schema, "integer")) {
                        schema["minimum"] = Least();
                        schema["maximum"] = Most();
                    }
                    return schema;
                }};
    }
};

// The four limit functions each return a reference to a static, so the value outlives the call and
// can be used whenever a schema is generated.
const Json& no_opacity() {
    static const Json value = 0;
    return value;
}
const Json& full_opacity() {
    static const Json value = 1;
    return value;
}
const Json& least_point_radius() {
    static const Json value = 0.5;
    return value;
}
const Json& most_point_radius() {
    static const Json value = 8;
    return value;
}

using FillOpacity = Ranged<kinds::F64, no_opacity, full_opacity>;
using PointRadius = Ranged<kinds::F32, least_point_radius, most_point_radius>;

constexpr std::uint64_t most_axis_name_chars = 256;
// The largest index rather than a count, so 0 to 255 is published as valid.
constexpr std::uint64_t most_grid_color_index = 255;
// A count of list items: it becomes maxItems, and sixteen lines are still within it.
constexpr std::uint64_t most_reference_lines = 16;
constexpr std::uint64_t most_line_label_chars = 32;
// Also a largest index: 0 to 8 covers the nine lap colours.
constexpr std::uint64_t most_lap_color_index = 8;

using OptionalGrid = kinds::Optional<UnitEnum<ShowAxisGrid>>;
using ReferenceLines = Bounded<kinds::List<Record<AxisReferenceLine>>, most_reference_lines>;
// A saved axis keeps every line its document holds: the axis it restores drops those beyond the
// sixteenth (and the invalid ones) itself, so its form bounds nothing.
using SavedReferenceLines = kinds::List<Record<AxisReferenceLine>>;

}  // namespace

// The parameter has no name because its value is not used. Its type alone selects the overload,
// which lets the specs of different enums share one function name.
const UnitEnumSpec& unit_enum_spec(ShowAxisGrid) {
    static const UnitEnumSpec spec{.name = "ShowAxisGrid",
                                   .identity = "kelvanor_desk::plot::ShowAxisGrid",
                                   .names = {"ShowZeroline", "ShowGrid"}};
    return spec;
}

// These names are the text that documents hold for a line style, so renaming one affects saved
// traces as well as settings.
const UnitEnumSpec& unit_enum_spec(LineStyle) {
    static const UnitEnumSpec spec{.name = "LineStyle",
                                   .identity = "kelvanor_desk::plot::LineStyle",
                                   .names = {"Solid", "Dashed", "Points", "Invisible"}};
    return spec;
}

// Only the value is required, so a document with just a value of 100 is a complete line: no unit,
// and grey. The same record serves settings and saved axes. Its limits on label and colour are
// published in the schema, but a longer label or a higher index still reads.
const RecordSpec<AxisReferenceLine>& AxisReferenceLine::spec() {
    static const auto spec = declare_record<AxisReferenceLine>(
        {.name = "AxisReferenceLine",
         .identity = "kelvanor_desk::plot::AxisReferenceLine",
         .unknown_keys = UnknownKeys::skip,
         .description = reference_line_text},
        {field<&AxisReferenceLine::value, kinds::F64>("value",
                                                      {.description = "The value, in `unit`."}),
         field<&AxisReferenceLine::unit, kinds::Optional<kinds::Text>>(
             "unit", {.defaulted = true, .description = reference_unit_text}),
         field<&AxisReferenceLine::label, Bounded<kinds::Text, most_line_label_chars>>(
             "label", {.defaulted = true,
                       .description = "A short label shown after the value in the line's tag."}),
         field<&AxisReferenceLine::color_index,
               Bounded<kinds::Optional<kinds::Usize>, most_lap_color_index>>(
             "color_index",
             {.defaulted = true,
              .description = "Index in the nine lap colours; null draws the line grey."})});
    return spec;
}

// The editable part of an axis, without identity or traces. The keys from name to max_auto must be
// present, while axis_values, step and reference_lines may be left out. Unlike the saved axis,
// this record publishes limits for the name, the colour index and the number of lines, and it
// gives no omit rules for writing.
const RecordSpec<AxisSettings>& AxisSettings::spec() {
    static const auto spec = declare_record<AxisSettings>(
        {.name = "AxisSettings", .identity = "kelvanor_desk::plot::AxisSettings"},
        {field<&AxisSettings::name, Bounded<kinds::Text, most_axis_name_chars>>(
             "name", {.description = axis_name_text}),
         field<&AxisSettings::color_index, Bounded<kinds::Usize, most_grid_color_index>>(
             "color_index", {.description = color_index_text}),
         field<&AxisSettings::show_grid, OptionalGrid>("show_grid"),
         field<&AxisSettings::logarithmic, kinds::Bool>("logarithmic"),
         field<&AxisSettings::min, kinds::F64>("min"),
         field<&AxisSettings::min_auto, kinds::Bool>("min_auto"),
         field<&AxisSettings::max, kinds::F64>("max"),
         field<&AxisSettings::max_auto, kinds::Bool>("max_auto"),
         field<&AxisSettings::axis_values, kinds::Bool>(
             "axis_values", {.defaulted = true, .description = axis_values_text}),
         field<&AxisSettings::step, kinds::Optional<kinds::F64>>(
             "step", {.defaulted = true, .description = step_text}),
         field<&AxisSettings::reference_lines, ReferenceLines>(
             "reference_lines", {.defaulted = true, .description = reference_lines_text})});
    return spec;
}

// All four settings are required. The schema gives 0 to 1 for the opacity and 0.5 to 8 for the
// point radius, but reading does not apply these ranges: an opacity of 1.5 gets through here and
// is left to the settings checks.
const RecordSpec<TraceSettings>& TraceSettings::spec() {
    static const auto spec = declare_record<TraceSettings>(
        {.name = "TraceSettings", .identity = "kelvanor_desk::plot::TraceSettings"},
        // Published without descriptions: the assistant reads each setting by its own name, and
        // the line style stays a bare reference to its one definition.
        {field<&TraceSettings::fill_opacity, FillOpacity>("fill_opacity"),
         field<&TraceSettings::line_style, UnitEnum<LineStyle>>("line_style"),
         field<&TraceSettings::point_radius, PointRadius>("point_radius"),
         field<&TraceSettings::show_value, kinds::Bool>("show_value")});
    return spec;
}

// Opacity and radius use plain number kinds here, so the schema of a saved trace states no range
// for them. The radius is left out when it equals its default, and a missing radius reads as the
// default. Changing that default would therefore change how traces already saved without the key
// are drawn.
const RecordSpec<PersistedTelemetryPlotChannel>& PersistedTelemetryPlotChannel::spec() {
    using P = PersistedTelemetryPlotChannel;
    static const auto spec = declare_record<P>(
        {.name = "PersistedTelemetryPlotChannel",
         .identity = "kelvanor_desk::plot::PersistedTelemetryPlotChannel",
         .unknown_keys = UnknownKeys::skip},
        {field<&P::id, kinds::UuidText>(
             "id", {.defaulted = true, .description = "identity of the trace; absent: a new one"}),
         field<&P::channel, kinds::Optional<channels::Channel>>(
             "channel", {.description = "the plotted channel"}),
         field<&P::display_unit_override, kinds::Optional<units::ConcreteUnit>>(
             "display_unit_override",
             {.description = "unit the trace is shown in instead of the channel's display unit"}),
         field<&P::fill_opacity, kinds::F64>("fill_opacity"),
         field<&P::smoothness, kinds::F64>("smoothness",
                                           {.description = "smoothing applied to the trace"}),
         field<&P::line_style, UnitEnum<LineStyle>>("line_style"),
         field<&P::point_radius, kinds::F32>("point_radius",
                                             {.defaulted = true, .omit = Omit::when_default}),
         field<&P::show_value, kinds::Bool>("show_value")});
    return spec;
}

// Holds the values of AxisSettings plus an identity and the traces. It leaves out axis_values at
// its default, step when there is none and reference_lines when empty. Those three keys must stay
// defaulted, since a document without them has to read back to the same axis. The limits, min, max
// and their auto flags, are always written and required.
const RecordSpec<PersistedTelemetryPlotAxis>& PersistedTelemetryPlotAxis::spec() {
    using P = PersistedTelemetryPlotAxis;
    static const auto spec = declare_record<P>(
        {.name = "PersistedTelemetryPlotAxis",
         .identity = "kelvanor_desk::plot::PersistedTelemetryPlotAxis",
         .unknown_keys = UnknownKeys::skip},
        {field<&P::id, kinds::UuidText>(
             "id", {.defaulted = true, .description = "identity of the axis; absent: a new one"}),
         field<&P::name, kinds::Text>("name", {.description = axis_name_text}),
         field<&P::color_index, kinds::Usize>("color_index", {.description = color_index_text}),
         // Written even when none, but a short array leaves it out like any defaulted key.
         field<&P::show_grid, OptionalGrid>("show_grid", {.defaulted = true}),
         field<&P::logarithmic, kinds::Bool>("logarithmic", {.defaulted = true}),
         field<&P::min, kinds::F64>("min"), field<&P::min_auto, kinds::Bool>("min_auto"),
         field<&P::max, kinds::F64>("max"), field<&P::max_auto, kinds::Bool>("max_auto"),
         field<&P::axis_values, kinds::Bool>(
             "axis_values",
             {.defaulted = true, .omit = Omit::when_default, .description = axis_values_text}),
         field<&P::step, kinds::Optional<kinds::F64>>(
             "step", {.defaulted = true, .omit = Omit::when_none, .description = step_text}),
         field<&P::reference_lines, SavedReferenceLines>(
             "reference_lines",
             {.defaulted = true, .omit = Omit::when_empty, .description = reference_lines_text}),
         field<&P::channels, kinds::List<Record<PersistedTelemetryPlotChannel>>>(
             "channels", {.description = "the traces drawn against this axis, in order"})});
    return spec;
}

// Each call draws a new identity, even for the same settings, so a caller that edits an existing
// axis and wants to keep its identity must put the old one back. The traces are taken by value and
// moved in, which spares a second copy. A setting that is missing from this list would silently
// get its default, so a new member of AxisSettings has to be added here and in axis_settings_of.
PersistedTelemetryPlotAxis persisted_axis(const AxisSettings& settings,
                                          std::vector<PersistedTelemetryPlotChannel> channels) {
    return {.id = Uuid::random_v4(),
            .name = settings.name,
            .color_index = settings.color_index,
            .show_grid = settings.show_grid,
            .logarithmic = settings.logarithmic,
            .min = settings.min,
            .min_auto = settings.min_auto,
            .max = settings.max,
            .max_auto = settings.max_auto,
            .axis_values = settings.axis_values,
            .step = settings.step,
            .reference_lines = settings.reference_lines,
            .channels = std::move(channels)};
}

// Copies the settings and drops the identity and the traces. Passing the result of persisted_axis
// through here gives back the settings it was made from; the opposite trip keeps the values but
// not the identity, and the traces have to be handed over separately.
AxisSettings axis_settings_of(const PersistedTelemetryPlotAxis& axis) {
    return {.name = axis.name,
            .color_index = axis.color_index,
            .show_grid = axis.show_grid,
            .logarithmic = axis.logarithmic,
            .min = axis.min,
            .min_auto = axis.min_auto,
            .max = axis.max,
            .max_auto = axis.max_auto,
            .axis_values = axis.axis_values,
            .step = axis.step,
            .reference_lines = axis.reference_lines};
}

}  // namespace kelvanor::application::records::plot
