// The settings records of the two widgets that plot a channel's values against each other or
// into buckets (histogram and scatter), with the schema the assistant is given for them: the
// limits the widgets' checks hold them to and what each key means.

#include "kelvanor-application/records/widgets/widget_settings_records.hpp"

#include <cstdint>

namespace kelvanor::application::records::widgets {

using application::field;

namespace {

// Only the schema uses this limit. WidgetTitle::read does not compare against it, so a change here
// alters what the assistant is told and leaves the label check as it is.
constexpr std::size_t most_title_chars = 256;

// A widget title as the schema offers it: at most 256 characters (the label check counts bytes).
struct WidgetTitle {
    using Value = std::string;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        return kinds::Text::read(value, out, context);
    }
    static Json write(const Value& value) { return kinds::Text::write(value); }
    static SchemaType schema_type() {
        // The `true` goes with the kinds whose schema is written in place, whereas ScatterAxis
        // passes false and stands as a definition of its own. The generator goes unused, since a
        // string with a length refers to no other schema.
        return {"WidgetTitle", "kelvanor_desk::widgets::WidgetTitle", true, [](SchemaGenerator&) {
                    Json schema = Json::object();
                    schema["type"] = "string";
                    schema["maxLength"] = most_title_chars;
                    return schema;
                }};
    }
};

// A number of `Kind` published with the range the settings checks accept.
template <typename Kind, double Least, double Most>
struct Within {
    using Value = typename Kind::Value;
    // Takes the value as const, unlike the text and list kinds, whose readers take a mutable
    // value. The bounds are not looked at here: an opacity of 2.0 is handed to `Kind` like one of
    // 0.5.
    static ReadResult read(const Json& value, Value& out, const ReadContext& context) {
        return Kind::read(value, out, context);
    }
    static Json write(const Value& value) { return Kind::write(value); }
    static SchemaType schema_type() {
        // Every instantiation has this same name and identity, so the schema has to be written in
        // place: as one shared definition, the range of BucketCount and that of PointOpacity could
        // not be told apart.
        return {"Within", "kelvanor_desk::widgets::Within", true, [](SchemaGenerator& generator) {
                    // Starts from what the plain kind publishes and adds the two bounds, so the
                    // type that the kind states is kept.
                    Json schema = generator.request_subschema(Kind::schema_type());
                    // A whole-number kind publishes whole bounds (1, not 1.0), as it reads them.
                    if (schema.contains("type") && schema["type"] == "integer") {
                        // For BucketCount, 1.0 and 512.0 become 1 and 512. The cast cuts off a
                        // fraction, so a bound of 0.5 on a whole-number kind would be published as
                        // 0; give such kinds whole bounds.
                        schema["minimum"] = static_cast<std::int64_t>(Least);
                        schema["maximum"] = static_cast<std::int64_t>(Most);
                    } else {
                        // The bounds stay the doubles named in the alias, so PointOpacity
                        // publishes 0.02 and not the nearest float, about 0.01999999955.
                        schema["minimum"] = Least;
                        schema["maximum"] = Most;
                    }
                    return schema;
                }};
    }
};

using BucketCount = Within<kinds::Usize, 1.0, 512.0>;
using PointOpacity = Within<kinds::F32, 0.02, 1.0>;
using PointRadius = Within<kinds::F32, 0.5, 3.25>;
using CurrentRadius = Within<kinds::F32, 1.5, 6.5>;

// These texts are handed out word for word as field descriptions, line breaks included, so an edit
// here changes the schema and not how a value is read.
constexpr std::string_view histogram_axis_values_text =
    "Axis values: the values under the bars and the count or time beside them.";
constexpr std::string_view histogram_laps_text =
    "selected: the shown laps; all: every lap of the enabled outings as well,\n"
    "together one distribution behind the shown laps.";
// The words before the colons have to stay the names that unit_enum_spec(ColorBy) lists, and those
// of the laps texts the names of DrawnLaps; otherwise the assistant is told a value that the enum
// does not have.
constexpr std::string_view histogram_color_by_text =
    "lap: shown laps in their own colors, the other laps grey; outing: every\n"
    "lap in its outing's color, the other laps one distribution per outing.";

constexpr std::string_view scatter_axis_text =
    "An axis in the settings: the plot's axis model, compared by what it saves\n"
    "(`AxisSettings` has no equality of its own).";
constexpr std::string_view scatter_grid_text =
    "The grid of the first Y axis; setting it sets every axis's grid.";
constexpr std::string_view scatter_axis_values_text =
    "Grid values of the first Y axis; setting it sets every axis's: numbers\n"
    "along the axes, each axis named after its channel with the unit.";
constexpr std::string_view scatter_laps_text =
    "selected: the shown laps; all: every lap of the enabled outings as\n"
    "well, smaller and fainter behind the shown laps.";
constexpr std::string_view scatter_color_by_text =
    "lap: shown laps in their own colors, the other laps grey; outing:\n"
    "every lap in its outing's color.";
constexpr std::string_view scatter_x_axis_text =
    "The X axis (channel slot 0), the plot's axis model: limits, grid,\n"
    "Grid values, Grid step and reference lines (vertical lines). Its name\n"
    "names the axis instead of its channel; color_index colours its grid;\n"
    "it is never logarithmic.";
// Slot 0 is the X channel, so y_axes[i] belongs to slot i + 1: y_axes[0] takes slot 1 and
// y_axes[3] slot 4, which is why the schema stops at four entries.
constexpr std::string_view scatter_y_axes_text =
    "One entry per Y axis, each with exactly one channel: channel slots 1\n"
    "to 4 in order. Each Y axis draws its points in its own shape: circle,\n"
    "square, triangle, diamond. Creation may omit them: one Y axis per Y\n"
    "channel. Afterwards the count is fixed here.";

// A scatter has at most four Y axes, one per Y channel.
constexpr std::size_t most_scatter_y_axes = 4;

// A list of scatter axes whose schema adds the limit of four. The entries are not counted on
// reading here: a list of five goes to kinds::List as it is.
struct ScatterYAxes {
    using Kind = kinds::List<ScatterAxis>;
    using Value = Kind::Value;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        return Kind::read(value, out, context);
    }
    static Json write(const Value& value) { return Kind::write(value); }
    static SchemaType schema_type() {
        return {"ScatterYAxes", "kelvanor_desk::widgets::ScatterYAxes", true,
                [](SchemaGenerator& generator) {
                    Json schema = Json::object();
                    schema["type"] = "array";
                    schema["maxItems"] = most_scatter_y_axes;
                    // Asks for ScatterAxis and not the bare axis record, so the entries are
                    // described just as x_axis is.
                    schema["items"] = generator.request_subschema(ScatterAxis::schema_type());
                    return schema;
                }};
    }
};

}  // namespace

// A scatter axis has exactly the JSON form of a plot axis. Reading and writing pass through the
// same record, and what this kind adds is a schema name and description.
ReadResult ScatterAxis::read(Json& value, Value& out, const ReadContext& context) {
    return Record<plot::AxisSettings>::read(value, out, context);
}

Json ScatterAxis::write(const Value& value) {
    return Record<plot::AxisSettings>::write(value);
}

SchemaType ScatterAxis::schema_type() {
    return {"ScatterAxisSettings", "kelvanor_desk::widgets::ScatterAxisSettings", false,
            [](SchemaGenerator& generator) {
                // Building on the plot axis schema means that a key added to that record shows up
                // here without a change.
                Json schema =
                    generator.request_subschema(Record<plot::AxisSettings>::schema_type());
                schema["description"] = scatter_axis_text;
                return schema;
            }};
}

// The members not set here keep the defaults of plot::AxisSettings. default_scatter_settings
// spells out the same axis itself instead of calling this function, so the two have to be changed
// together.
plot::AxisSettings default_scatter_x_axis() {
    plot::AxisSettings axis;
    axis.name = "";
    axis.show_grid = plot::ShowAxisGrid::ShowGrid;
    return axis;
}

namespace {

// A histogram's weight as the schema offers it: the two names written in place, not as a
// definition of their own.
struct InlineHistogramWeight : UnitEnum<HistogramWeight> {
    // Hides the schema_type of the UnitEnum base, while read and write are inherited. It takes
    // effect because the field below names this type as its kind; a field that names
    // UnitEnum<HistogramWeight> would get the base's schema.
    static SchemaType schema_type() {
        return {"HistogramWeight", "kelvanor_desk::widgets::InlineHistogramWeight", true,
                [](SchemaGenerator&) {
                    Json schema = Json::object();
                    schema["type"] = "string";
                    Json names = Json::array();
                    // The argument only picks the overload for the enum type. Taking the names
                    // from the spec keeps the schema in step with it: at present it lists
                    // sample_count and time_occupancy. The spec is a static, so the views stay
                    // valid, and each name is copied into the JSON.
                    for (std::string_view name : unit_enum_spec(HistogramWeight{}).names)
                        names.push_back(std::string(name));
                    schema["enum"] = std::move(names);
                    return schema;
                }};
    }
};

}  // namespace

// Each field ties a member to a key and to the kind that reads, writes and describes it. The
// quoted key is the JSON form, so a member can be renamed freely but a key cannot without losing
// settings already written under it. Only laps and color_by are marked defaulted.
const RecordSpec<HistogramSettings>& HistogramSettings::spec() {
    using S = HistogramSettings;
    static const auto spec = declare_record<S>(
        {.name = "HistogramSettings", .identity = "kelvanor_desk::widgets::HistogramSettings"},
        {field<&S::name, WidgetTitle>("name"), field<&S::mode, UnitEnum<HistogramMode>>("mode"),
         field<&S::weight, InlineHistogramWeight>("weight"),
         field<&S::value_min, kinds::F64>("value_min"),
         field<&S::value_max, kinds::F64>("value_max"),
         field<&S::value_min_auto, kinds::Bool>("value_min_auto"),
         field<&S::value_max_auto, kinds::Bool>("value_max_auto"),
         field<&S::buckets, BucketCount>("buckets"),
         field<&S::show_x_axis_values, kinds::Bool>("show_x_axis_values",
                                                    {.description = histogram_axis_values_text}),
         field<&S::logarithmic_count_axis, kinds::Bool>("logarithmic_count_axis"),
         field<&S::laps, UnitEnum<DrawnLaps>>(
             "laps", {.defaulted = true, .description = histogram_laps_text}),
         field<&S::color_by, UnitEnum<ColorBy>>(
             "color_by", {.defaulted = true, .description = histogram_color_by_text})});
    return spec;
}

// The ranges are held twice: x_min to y_max_auto at widget level, and again inside x_axis and
// y_axes[0]. Code that sets one form has to keep the other in agreement, as the descriptions
// promise that x_min is x_axis.min and y_min is y_axes[0].min. The later Y axes have their ranges
// in y_axes alone.
const RecordSpec<ScatterSettings>& ScatterSettings::spec() {
    using S = ScatterSettings;
    // Built once, on the first call, and safe to reach from several threads, as C++ guarantees for
    // a local static. Callers share this one object by reference.
    static const auto spec = declare_record<S>(
        {.name = "ScatterSettings", .identity = "kelvanor_desk::widgets::ScatterSettings"},
        {field<&S::name, WidgetTitle>("name"),
         field<&S::x_min, kinds::F64>("x_min",
                                      {.description = "The X axis's minimum (x_axis.min)."}),
         field<&S::x_max, kinds::F64>("x_max",
                                      {.description = "The X axis's maximum (x_axis.max)."}),
         field<&S::x_min_auto, kinds::Bool>("x_min_auto"),
         field<&S::x_max_auto, kinds::Bool>("x_max_auto"),
         field<&S::y_min, kinds::F64>(
             "y_min", {.description = "The first Y axis's minimum (y_axes[0].min)."}),
         field<&S::y_max, kinds::F64>(
             "y_max", {.description = "The first Y axis's maximum (y_axes[0].max)."}),
         field<&S::y_min_auto, kinds::Bool>("y_min_auto"),
         field<&S::y_max_auto, kinds::Bool>("y_max_auto"),
         field<&S::aspect_ratio, UnitEnum<ScatterAspectRatio>>("aspect_ratio"),
         field<&S::show_grid, kinds::Optional<UnitEnum<plot::ShowAxisGrid>>>(
             "show_grid", {.description = scatter_grid_text}),
         field<&S::point_opacity, PointOpacity>("point_opacity"),
         field<&S::point_radius, PointRadius>("point_radius"),
         field<&S::current_radius, CurrentRadius>("current_radius"),
         field<&S::axis_values, kinds::Bool>(
             "axis_values", {.defaulted = true, .description = scatter_axis_values_text}),
         field<&S::laps, UnitEnum<DrawnLaps>>(
             "laps", {.defaulted = true, .description = scatter_laps_text}),
         field<&S::color_by, UnitEnum<ColorBy>>(
             "color_by", {.defaulted = true, .description = scatter_color_by_text}),
         field<&S::x_axis, ScatterAxis>("x_axis",
                                        {.defaulted = true, .description = scatter_x_axis_text}),
         field<&S::y_axes, ScatterYAxes>("y_axes",
                                         {.defaulted = true, .description = scatter_y_axes_text})});
    return spec;
}

}  // namespace kelvanor::application::records::widgets
