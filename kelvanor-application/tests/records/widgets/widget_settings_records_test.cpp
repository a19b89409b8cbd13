/*
 * Pins down the JSON form of the widget settings: what the readers accept, what the writers give
 * back, which message a refused text produces and what the published schemas say. Each settings
 * type has a table of cases, built once and returned by reference; the reader tests run it and the
 * schema test probes the same table, so a case added there is checked on both sides. Other tests
 * build a schema document and compare its limits, defaults, required keys and descriptions, using
 * resolved to step through references. Messages and descriptions are compared as text, so
 * rewording them in the records breaks tests here.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/widgets/widget_settings_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::widgets {
namespace {

using namespace kelvanor::application::testing;

// An unknown string is no error for these enums but falls back to a fixed choice: laps given as
// recent reads as selected, and color_by given as Outing, with a capital, reads as lap. The
// fallback does not cover null or a missing color_by, which the stint cases see refused.
constexpr const char* lenient_enum = "the reader takes any string for this enum";

// The ten required members without braces, so that a case can append further members before
// closing the object.
const std::string histogram =
    R"("name":"H","mode":"multiple","weight":"sample_count","value_min":0,"value_max":1,"value_min_auto":true,"value_max_auto":true,"buckets":10,"show_x_axis_values":true,"logarithmic_count_axis":false)";
// The bounds are floating point and come back as 0.0 and 1.0, while buckets is a count and stays
// 10. The text opens the object and ends in a comma, so laps and color_by have to follow; they are
// written even when the input left them out.
const std::string histogram_written =
    R"({"name":"H","mode":"multiple","weight":"sample_count","value_min":0.0,"value_max":1.0,"value_min_auto":true,"value_max_auto":true,"buckets":10,"show_x_axis_values":true,"logarithmic_count_axis":false,)";

// The table is built on the first call and lives to the end of the run, so callers can hold the
// reference. A failing text may stop at its bad member: {"name":"H","mode":"stacked"} is refused
// for stacked, before the missing weight is reported.
const std::vector<RecordCase>& histogram_cases() {
    static const std::vector<RecordCase> cases = {
        reads("{" + histogram + "}", histogram_written + R"("laps":"selected","color_by":"lap"})"),
        reads("{" + histogram + R"(,"laps":"all","color_by":"outing"})",
              histogram_written + R"("laps":"all","color_by":"outing"})"),
        reads("{" + histogram + R"(,"laps":"recent","color_by":"Outing"})",
              histogram_written + R"("laps":"selected","color_by":"lap"})", lenient_enum),
        fails("{" + histogram + R"(,"note":1})",
              "unknown field `note`, expected one of `name`, `mode`, `weight`, `value_min`, "
              "`value_max`, `value_min_auto`, `value_max_auto`, `buckets`, `show_x_axis_values`, "
              "`logarithmic_count_axis`, `laps`, `color_by`"),
        // A count is a whole number of its own width.
        fails(
            R"({"name":"H","mode":"multiple","weight":"sample_count","value_min":0,"value_max":1,"value_min_auto":true,"value_max_auto":true,"buckets":-2})",
            "invalid value: integer `-2`, expected usize"),
        fails(
            R"({"name":"H","mode":"multiple","weight":"sample_count","value_min":0,"value_max":1,"value_min_auto":true,"value_max_auto":true,"buckets":2.5})",
            "invalid type: floating point `2.5`, expected usize"),
        fails(R"({"name":"H","mode":"stacked"})",
              "unknown variant `stacked`, expected `multiple` or `interleaved`"),
    };
    return cases;
}

// The fourteen required members. The palette is given by its older name, red_gray_green, which is
// written as green_gray_red with palette_inverted still false.
const std::string track_map =
    R"("name":"T","color_mode":"channel","channel_layout":"nested","palette":"red_gray_green","palette_inverted":false,"logarithmic":false,"value_min":0,"value_max":1,"value_min_auto":true,"value_max_auto":true,"following_car":false,"satellite_visible":true,"show_legend":true,"channel_line_width":2)";

const std::vector<RecordCase>& track_map_cases() {
    // The members not in track_map get defaults when left out: track, car_width, null and false.
    // orientation takes two spellings of each choice and writes the lower-case one, so NorthUp
    // comes back as north_up; up is neither and is refused with the accepted spellings listed.
    static const std::vector<RecordCase> cases = {
        reads(
            "{" + track_map + "}",
            R"({"name":"T","color_mode":"channel","channel_layout":"nested","palette":"green_gray_red","palette_inverted":false,"logarithmic":false,"value_min":0.0,"value_max":1.0,"value_min_auto":true,"value_max_auto":true,"following_car":false,"satellite_visible":true,"show_legend":true,"channel_line_width":2.0,"orientation":"track","lap_line_width":"car_width","band_opacity":null,"offset_to_reference":false})",
            older_spelling),
        reads(
            "{" + track_map + R"(,"orientation":"NorthUp","band_opacity":0.5})",
            R"({"name":"T","color_mode":"channel","channel_layout":"nested","palette":"green_gray_red","palette_inverted":false,"logarithmic":false,"value_min":0.0,"value_max":1.0,"value_min_auto":true,"value_max_auto":true,"following_car":false,"satellite_visible":true,"show_legend":true,"channel_line_width":2.0,"orientation":"north_up","lap_line_width":"car_width","band_opacity":0.5,"offset_to_reference":false})",
            older_spelling),
        fails("{" + track_map + R"(,"orientation":"up"})",
              "unknown variant `up`, expected one of `Track`, `track`, `NorthUp`, `north_up`"),
        fails(
            R"({"name":"T","color_mode":"channel","channel_layout":"nested","palette":"rainbow"})",
            "unknown variant `rainbow`, expected one of `sequential`, `diverging`, "
            "`green_gray_red`, `red_gray_green`, `viridis`, `plasma`"),
    };
    return cases;
}

// Fills seventeen of the nineteen places in record order, ending with axis_values, laps and
// color_by. x_axis and y_axes come last and are left out.
const std::string scatter_array =
    R"(["S",0,1,true,true,0,1,true,true,"square",null,0.5,1.5,3,false,"all","outing"])";

const std::vector<RecordCase>& scatter_cases() {
    // The absent x_axis is written as a default axis and takes nothing from show_grid: its grid is
    // ShowGrid although the widget's is null. The ten-element array stops at place 10, which is
    // show_grid; that key may be left out of an object, yet an array has to hold its place.
    static const std::vector<RecordCase> cases = {
        reads(
            scatter_array,
            R"({"name":"S","x_min":0.0,"x_max":1.0,"x_min_auto":true,"x_max_auto":true,"y_min":0.0,"y_max":1.0,"y_min_auto":true,"y_max_auto":true,"aspect_ratio":"square","show_grid":null,"point_opacity":0.5,"point_radius":1.5,"current_radius":3.0,"axis_values":false,"laps":"all","color_by":"outing","x_axis":{"name":"","color_index":0,"show_grid":"ShowGrid","logarithmic":false,"min":0.0,"min_auto":true,"max":1.0,"max_auto":true,"axis_values":false,"step":null,"reference_lines":[]},"y_axes":[]})"),
        fails(R"(["S",0,1,true,true,0,1,true,true,"square"])",
              "invalid length 10, expected struct ScatterSettings with 19 elements"),
    };
    return cases;
}

const std::vector<RecordCase>& events_cases() {
    // filters takes a list of rules or one bare rule, which becomes a list of one. A rule may
    // itself be an array in the order types, text, min_value, max_value, unit; a sixth element
    // fits no form, and the message then does not say which element was at fault. Scope choices
    // are capitalised and source choices are lower case, so all is a source but not a scope.
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"scope":"All","source":"scripts","filters":{"types":[],"text":""}})",
            R"({"scope":"All","source":"scripts","filters":[{"types":[],"text":"","min_value":null,"max_value":null,"unit":null}]})",
            single_filter_form),
        reads(R"({"scope":"VisibleRange","source":"all","filters":[]})",
              R"({"scope":"VisibleRange","source":"all","filters":[]})"),
        reads(
            R"({"scope":"All","source":"all","filters":[["Lap"],"pit",1,null,"km/h"]})",
            R"({"scope":"All","source":"all","filters":[{"types":["Lap"],"text":"pit","min_value":1.0,"max_value":null,"unit":"km/h"}]})",
            positional_form),
        fails(R"({"scope":"All","source":"all","filters":[["Lap"],"pit",1,null,"km/h",7]})",
              "data did not match any variant of untagged enum Saved"),
        fails(R"({"scope":"All","source":"all","filters":5})",
              "data did not match any variant of untagged enum Saved"),
        fails(R"({"scope":"all","source":"all","filters":[]})",
              "unknown variant `all`, expected one of `SelectedOutings`, `SelectedLaps`, "
              "`VisibleRange`, `All`"),
    };
    return cases;
}

const std::vector<RecordCase>& table_cases() {
    // Unknown keys are treated by level: x is passed over inside sort and inside its metric, while
    // a script aggregation refuses revision. An array may end before columns, but not before sort,
    // which has to hold its place even as null. A script given by path alone is written with a
    // null script_revision, empty arguments and a null name. time carries no data and can stand as
    // a string; metric needs its index and aggregation, so the bare string is refused.
    static const std::vector<RecordCase> cases = {
        reads(R"({"name":"L"})", R"({"name":"L","scope":"selected","sort":null,"columns":[]})"),
        reads(R"(["L","all",null])", R"({"name":"L","scope":"all","sort":null,"columns":[]})"),
        reads(
            R"({"name":"L","sort":{"column":{"metric":{"metric_index":0,"aggregation":"max"}},"direction":"descending","x":1},"columns":[{"name":null,"aggregations":["mean",{"script":"agg/a.luau"}],"better":"lower"}]})",
            R"({"name":"L","scope":"selected","sort":{"column":{"metric":{"metric_index":0,"aggregation":"max"}},"direction":"descending"},"columns":[{"name":null,"aggregations":["mean",{"script":"agg/a.luau","script_revision":null,"arguments":{},"name":null}],"better":"lower"}]})"),
        reads(
            R"({"name":"L","sort":{"column":{"metric":{"metric_index":1,"aggregation":"max","x":1}},"direction":"ascending"}})",
            R"({"name":"L","scope":"selected","sort":{"column":{"metric":{"metric_index":1,"aggregation":"max"}},"direction":"ascending"},"columns":[]})"),
        reads(
            R"({"name":"L","sort":{"column":"time","direction":"ascending"}})",
            R"({"name":"L","scope":"selected","sort":{"column":"time","direction":"ascending"},"columns":[]})"),
        fails(R"(["L","all"])",
              "invalid length 2, expected struct TableConfiguration with 4 elements"),
        fails(R"({"name":"L","sort":{"column":"metric","direction":"ascending"}})",
              "invalid type: unit variant, expected struct variant"),
        fails(R"({"name":"L","columns":[{"aggregations":"mean"}]})",
              R"(invalid type: string "mean", expected a sequence)"),
        fails(
            R"({"name":"L","columns":[{"aggregations":[null]}]})",
            R"(invalid type: null, expected an aggregation name or {"script": "<library path>", "arguments": {...}})"),
        fails(R"({"name":"L","columns":[{"aggregations":[{"script":"a","revision":"r"}]}]})",
              "unknown field `revision`, expected one of `script`, `script_revision`, "
              "`arguments`, `name`"),
        fails(
            R"({"name":"L","sort":{"column":{"metric":{"metric_index":-1,"aggregation":"max"}},"direction":"ascending"}})",
            "invalid value: integer `-1`, expected usize"),
        fails(
            R"({"name":"L","sort":{"column":{"metric":{"metric_index":1.0,"aggregation":"max"}},"direction":"ascending"}})",
            "invalid type: floating point `1.0`, expected usize", whole_float),
    };
    return cases;
}

const std::vector<RecordCase>& stint_cases() {
    // An axis without show_grid, axis_values, step and reference_lines; the first case shows them
    // written as null, false, null and an empty list. It must be declared ahead of cases, whose
    // texts are joined from it.
    static const std::string axis =
        R"({"name":"A","color_index":0,"logarithmic":false,"min":0,"min_auto":true,"max":1,"max_auto":true})";
    // color_by is lenient about strings only: team reads as lap, but null is refused. axes can be
    // left out, in array form too, so ["Stint","trace","outing"] is complete while two elements
    // fail for want of color_by. An entry of axes needs both axis and values and takes no other
    // key.
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"name":"St","show":"per_lap","color_by":"lap","axes":[{"axis":)" + axis +
                R"(,"values":["max"]}]})",
            R"({"name":"St","show":"per_lap","color_by":"lap","axes":[{"axis":{"name":"A","color_index":0,"show_grid":null,"logarithmic":false,"min":0.0,"min_auto":true,"max":1.0,"max_auto":true,"axis_values":false,"step":null,"reference_lines":[]},"values":["max"]}]})"),
        fails(R"({"name":"St","show":"trace","color_by":"lap","axes":[{"axis":)" + axis +
                  R"(,"values":"max"}]})",
              R"(invalid type: string "max", expected a sequence)"),
        fails(R"({"name":"St","show":"trace","color_by":"lap","axes":[{"axis":)" + axis + "}]}",
              "missing field `values`"),
        reads(R"({"name":"Stint","show":"per_lap","color_by":"team","axes":[]})",
              R"({"name":"Stint","show":"per_lap","color_by":"lap","axes":[]})", lenient_enum),
        reads(R"(["Stint","trace","outing"])",
              R"({"name":"Stint","show":"trace","color_by":"outing","axes":[]})", positional_form),
        fails(R"(["Stint","trace"])",
              "invalid length 2, expected struct StintSettings with 4 elements"),
        fails(R"({"name":"Stint","show":"bars","color_by":"lap"})",
              "unknown variant `bars`, expected `trace` or `per_lap`"),
        fails(R"({"name":"Stint","show":"trace"})", "missing field `color_by`"),
        fails("{}", "missing field `name`"),
        fails(R"({"name":"Stint","show":"trace","color_by":null})",
              "invalid type: null, expected string or map"),
        fails(R"({"name":"Stint","show":"trace","color_by":"lap","width":1})",
              "unknown field `width`, expected one of `name`, `show`, `color_by`, `axes`"),
        fails(R"({"name":"St","show":"trace","color_by":"lap","axes":[{"axis":)" + axis +
                  R"(,"values":[],"name":"x"}]})",
              "unknown field `name`, expected `axis` or `values`"),
        fails(R"({"name":"St","show":"trace","color_by":"lap","axes":[{"values":["mean"]}]})",
              "missing field `axis`"),
    };
    return cases;
}

TEST(WidgetSettingsRecords, HistogramAndTrackMapSettingsReadOlderSpellingsAndWriteEveryKey) {
    expect_record_cases<Record<HistogramSettings>>(histogram_cases());
    expect_record_cases<Record<TrackMapSettings>>(track_map_cases());
    expect_record_cases<Record<ScatterSettings>>(scatter_cases());
}

TEST(WidgetSettingsRecords, EventTableAndStintSettingsReadTheirNestedForms) {
    expect_record_cases<Record<EventsSettings>>(events_cases());
    expect_record_cases<Record<TableConfiguration>>(table_cases());
    expect_record_cases<Record<StintSettings>>(stint_cases());
}

// The change record and the settings inside it follow different rules. note beside target is
// dropped from the written text, while x within before fails the whole change, with a message
// listing the table's own keys.
TEST(WidgetSettingsRecords, SettingsChangesSkipUnknownKeysButTheirSettingsDoNot) {
    // Already in full written form, so the expected output differs from the input only by the
    // dropped note.
    const std::string settings = R"({"name":"L","scope":"selected","sort":null,"columns":[]})";
    expect_record_cases<Record<SettingsChange<TableConfiguration>>>(
        {reads(R"({"target":$1,"before":)" + settings + R"(,"after":)" + settings +
                   R"(,"fields":["name"],"note":1})",
               R"({"target":$1,"before":)" + settings + R"(,"after":)" + settings +
                   R"(,"fields":["name"]})"),
         fails(
             R"({"target":$1,"before":{"name":"L","x":1},"after":)" + settings + R"(,"fields":[]})",
             "unknown field `x`, expected one of `name`, `scope`, `sort`, `columns`")});
}

TEST(WidgetSettingsRecords, SchemasAgreeWithTheReaders) {
    // Each probe pairs a record type with its own table. Reader and schema can part on some
    // inputs: JSON Schema counts 1.0 as an integer, whereas the reader refuses it for
    // metric_index, in the case marked whole_float.
    expect_schema_verdicts({probe<Record<HistogramSettings>>(histogram_cases()),
                            probe<Record<TrackMapSettings>>(track_map_cases()),
                            probe<Record<ScatterSettings>>(scatter_cases()),
                            probe<Record<EventsSettings>>(events_cases()),
                            probe<Record<TableConfiguration>>(table_cases()),
                            probe<Record<StintSettings>>(stint_cases())});
}

// The definition a schema refers to, or the schema itself when it refers to none.
const Json& resolved(const Json& document, const Json& schema) {
    // Follows one reference and no further. Only the part after the last slash is used, so
    // #/$defs/Column looks up Column under $defs. The result refers into document or is schema
    // itself, so whatever was passed in has to outlive it.
    if (!schema.contains("$ref"))
        return schema;
    const std::string ref = schema["$ref"].get<std::string>();
    return document["$defs"][ref.substr(ref.rfind('/') + 1)];
}

TEST(WidgetSettingsRecords, TheTableSchemaCarriesItsLimitsDefaultsAndDescriptions) {
    const Json document = root_schema_document(Record<TableConfiguration>::schema_type());
    EXPECT_EQ(document["additionalProperties"], false);
    const Json& properties = document["properties"];
    EXPECT_EQ(properties["name"]["maxLength"], 256);
    // Only name is required, in line with the reader, which takes {"name":"L"} as a whole table.
    EXPECT_EQ(document["required"], Json::array({"name"}));
    EXPECT_EQ(properties["scope"]["default"], "selected");
    EXPECT_EQ(properties["scope"]["description"],
              "Selected laps or all enabled outing laps (including materialized optimal laps).");
    // sort may be left out although no default is published for it, unlike band_opacity in the
    // track map, whose null default is stated.
    EXPECT_FALSE(properties["sort"].contains("default"));
    EXPECT_EQ(properties["sort"]["description"],
              "Null restores source order. Metric indices follow the persisted table columns.");
    EXPECT_EQ(properties["columns"]["default"], Json::array());
    EXPECT_EQ(properties["columns"]["description"],
              "One entry per channel, in channel order. Creation may omit these to use Current.");

    // items may be a reference, so the column's own schema is fetched before its keys are looked
    // up.
    const Json& column = resolved(document, properties["columns"]["items"]);
    EXPECT_EQ(column["additionalProperties"], false);
    const Json& aggregations = column["properties"]["aggregations"];
    EXPECT_EQ(aggregations["type"], "array");
    EXPECT_EQ(aggregations["maxItems"], 16);
    EXPECT_EQ(aggregations["description"],
              "Built-in names or library aggregation scripts, each at most once.");
    EXPECT_EQ(
        column["properties"]["better"],
        Json::parse(R"({"anyOf":[{"type":"null"},{"type":"string","enum":["lower","higher"]}]})"));
    // The direction is always said, null included; the label may be left out.
    EXPECT_EQ(column["required"], Json::array({"aggregations", "better"}));
    EXPECT_EQ(column["properties"]["name"], Json::parse(R"({"type":["string","null"]})"));

    // Picks the sort by its place among the alternatives, as oneOf[1] below picks the metric
    // choice; reordering either list breaks the lookup.
    const Json& sort = resolved(document, properties["sort"]["anyOf"][0]);
    EXPECT_EQ(sort["description"],
              "Assistant form of the table sort: script aggregations by library path.");
    // The metric variant's content: its index and its aggregation, other keys passed over.
    const Json& by_metric = resolved(document, sort["properties"]["column"])["oneOf"][1];
    EXPECT_EQ(by_metric["additionalProperties"], false);
    // The object around metric is closed, while the metric body is open, which matches the reader
    // case where x beside metric_index is passed over.
    const Json& metric = resolved(document, by_metric["properties"]["metric"]);
    EXPECT_FALSE(metric.contains("additionalProperties"));
    EXPECT_EQ(metric["required"], Json::array({"metric_index", "aggregation"}));
    // The minimum of 0 is the schema's side of the reader refusing -1 as a usize.
    EXPECT_EQ(metric["properties"]["metric_index"],
              Json::parse(R"({"type":"integer","format":"uint","minimum":0})"));
    EXPECT_EQ(metric["properties"]["aggregation"]["description"],
              "One of the column's aggregations.");
}

TEST(WidgetSettingsRecords, TheStintSchemaCarriesItsLimitsAndDescriptions) {
    const Json document = root_schema_document(Record<StintSettings>::schema_type());
    const Json& properties = document["properties"];
    EXPECT_EQ(resolved(document, properties["name"])["maxLength"], 256);
    // Read from the member, not from what it refers to: the definition resolved further down has a
    // description of its own, about the choice in general.
    EXPECT_TRUE(properties["show"]["description"].get<std::string>().starts_with(
        "trace: the channels across each outing"));
    EXPECT_EQ(properties["color_by"]["description"], "outing (the default) or lap.");
    const Json& axes = resolved(document, properties["axes"]);
    EXPECT_EQ(axes["maxItems"], 4);
    EXPECT_EQ(axes["default"], Json::array());
    EXPECT_TRUE(
        properties["axes"]["description"].get<std::string>().starts_with("One entry per axis;"));

    const Json& show = resolved(document, properties["show"]);
    EXPECT_EQ(show["description"], "What a stint shows.");
    // Fatal, because the checks after it index both entries.
    ASSERT_EQ(show["oneOf"].size(), 2U);
    EXPECT_EQ(show["oneOf"][0]["const"], "trace");
    EXPECT_EQ(show["oneOf"][0]["description"],
              "The channel across each outing, its laps end to end.");
    EXPECT_EQ(show["oneOf"][1]["const"], "per_lap");
    EXPECT_EQ(show["oneOf"][1]["description"],
              "One value per complete lap against the lap number.");

    const Json& axis = resolved(document, axes["items"]);
    EXPECT_TRUE(axis["properties"]["axis"]["description"].get<std::string>().starts_with(
        "The plot axis settings:"));
    const Json& values = resolved(document, axis["properties"]["values"]);
    EXPECT_EQ(values["maxItems"], 8);
    // The built-in names are the first alternative for a value. Their number, eight, is a separate
    // matter from the limit of eight values per axis. current must not be among them, and the list
    // starts with first.
    const Json& builtins = values["items"]["anyOf"][0]["enum"];
    EXPECT_EQ(builtins.front(), "first") << "a lap has no single current value";
    EXPECT_EQ(std::ranges::count(builtins, Json("current")), 0);
    EXPECT_EQ(builtins.size(), 8U);
}

TEST(WidgetSettingsRecords, TheTrackMapSchemaCarriesItsRangesDefaultsAndDescriptions) {
    const Json document = root_schema_document(Record<TrackMapSettings>::schema_type());
    EXPECT_EQ(document["additionalProperties"], false);
    const Json& properties = document["properties"];
    EXPECT_EQ(properties["name"]["maxLength"], 256);
    // Eighteen members less orientation, lap_line_width, band_opacity and offset_to_reference,
    // which the reader fills with defaults.
    EXPECT_EQ(document["required"].size(), 14U) << "the four later members are optional";
    const Json& width = properties["channel_line_width"];
    EXPECT_EQ(width["format"], "float");
    // The format is float, but the comparison is with the double 0.2. The float 0.2F widened to
    // double is about 0.200000003 and would not be equal, so the bound has to be published from a
    // double.
    EXPECT_EQ(width["minimum"], 0.2);
    EXPECT_EQ(width["maximum"], 16.0);
    EXPECT_EQ(width["description"],
              "Line width: any value from 0.2 to 16 (the app's slider stops at round widths).\n"
              "Channel mode and Best sectors draw it 4 units wider from 1 up and a fifth as wide\n"
              "at 0.2.");
    EXPECT_EQ(properties["orientation"]["default"], "track");
    EXPECT_EQ(properties["orientation"]["description"],
              "`track` turns the map by the track's display rotation; `north_up` does not.");
    EXPECT_EQ(properties["lap_line_width"]["default"], "car_width");
    EXPECT_EQ(properties["lap_line_width"]["description"],
              "Lap colors mode: each lap's band as wide as the car (`car_width`) or\n"
              "`channel_line_width` wide (`fixed`).");
    const Json& opacity = properties["band_opacity"];
    // null has a meaning of its own here: by the description it stands for 0.6 on the plain map
    // and 0.35 over satellite imagery, so no single number could serve as the default.
    EXPECT_EQ(opacity["default"], nullptr);
    EXPECT_EQ(opacity["minimum"], 0.0);
    EXPECT_EQ(opacity["maximum"], 1.0);
    EXPECT_EQ(opacity["description"],
              "Lap colors mode: the opacity of each lap's band, 0 to 1; null for 0.6\n"
              "on the plain map and 0.35 over satellite imagery.");
    EXPECT_EQ(properties["offset_to_reference"]["default"], false);
    EXPECT_EQ(properties["offset_to_reference"]["description"],
              "Lap colors mode: a line from each lap's car to the reference lap's car\n"
              "at the cursor, tagged with its Lateral Offset.");
    // A member without a description must have no such key at all, not an empty one.
    EXPECT_FALSE(properties["logarithmic"].contains("description"));
}

TEST(WidgetSettingsRecords, TheHistogramSchemaCarriesItsLimitsAndDescriptions) {
    const Json document = root_schema_document(Record<HistogramSettings>::schema_type());
    const Json& properties = document["properties"];
    // Compares the whole member, so a further key, a description for instance, would fail the
    // test.
    EXPECT_EQ(properties["name"], Json::parse(R"({"type":"string","maxLength":256})"));
    // Compared as text: a whole-number count's bounds are written 1 and 512, never 1.0.
    EXPECT_EQ(properties["buckets"].dump(),
              R"({"type":"integer","format":"uint","minimum":1,"maximum":512})");
    EXPECT_EQ(properties["show_x_axis_values"]["description"],
              "Axis values: the values under the bars and the count or time beside them.");
    EXPECT_EQ(properties["laps"]["description"],
              "selected: the shown laps; all: every lap of the enabled outings as well,\n"
              "together one distribution behind the shown laps.");
    EXPECT_EQ(properties["laps"]["default"], "selected");
    EXPECT_EQ(properties["color_by"]["description"],
              "lap: shown laps in their own colors, the other laps grey; outing: every\n"
              "lap in its outing's color, the other laps one distribution per outing.");
    EXPECT_EQ(properties["color_by"]["default"], "lap");
    // Twelve members less two leaves the ten that the histogram text holds.
    EXPECT_EQ(document["required"].size(), 10U) << "laps and color_by may be left out";
}

TEST(WidgetSettingsRecords, TheScatterSchemaCarriesItsLimitsDefaultsAndDescriptions) {
    const Json document = root_schema_document(Record<ScatterSettings>::schema_type());
    EXPECT_EQ(document["additionalProperties"], false);
    const Json& properties = document["properties"];
    EXPECT_EQ(properties["name"]["maxLength"], 256);
    // The single range members stand beside the axes, and each description names the axis value it
    // speaks for. show_grid and axis_values are described as showing the first Y axis but setting
    // every axis.
    const std::vector<std::pair<std::string, std::string>> described = {
        {"x_min", "The X axis's minimum (x_axis.min)."},
        {"x_max", "The X axis's maximum (x_axis.max)."},
        {"y_min", "The first Y axis's minimum (y_axes[0].min)."},
        {"y_max", "The first Y axis's maximum (y_axes[0].max)."},
        {"show_grid", "The grid of the first Y axis; setting it sets every axis's grid."},
        {"axis_values",
         "Grid values of the first Y axis; setting it sets every axis's: numbers\n"
         "along the axes, each axis named after its channel with the unit."},
        {"laps",
         "selected: the shown laps; all: every lap of the enabled outings as\n"
         "well, smaller and fainter behind the shown laps."},
        {"color_by",
         "lap: shown laps in their own colors, the other laps grey; outing:\n"
         "every lap in its outing's color."},
    };
    for (const auto& [key, text] : described)
        EXPECT_EQ(properties[key]["description"], text) << key;
    // Each entry is a member with its least and greatest value. The sizes in scatter_array, 0.5,
    // 1.5 and 3, lie within these ranges.
    const std::vector<std::tuple<std::string, double, double>> ranges = {
        {"point_opacity", 0.02, 1.0}, {"point_radius", 0.5, 3.25}, {"current_radius", 1.5, 6.5}};
    for (const auto& [key, least, most] : ranges) {
        EXPECT_EQ(properties[key]["minimum"], least) << key;
        EXPECT_EQ(properties[key]["maximum"], most) << key;
    }
    EXPECT_TRUE(properties["x_axis"]["description"].get<std::string>().starts_with(
        "The X axis (channel slot 0), the plot's axis model: limits, grid,\n"));
    // A left-out X axis becomes a whole default axis, whereas left-out Y axes become an empty
    // list, just as the array case in scatter_cases is written.
    EXPECT_TRUE(properties["x_axis"]["default"].is_object());
    const Json& y_axes = properties["y_axes"];
    EXPECT_EQ(y_axes["maxItems"], 4);
    EXPECT_EQ(y_axes["default"], Json::array());
    EXPECT_TRUE(y_axes["description"].get<std::string>().ends_with(
        "channel. Afterwards the count is fixed here."));
    EXPECT_EQ(properties["axis_values"]["default"], false);
    // Nineteen members less six: show_grid, axis_values, laps, color_by, x_axis and y_axes.
    EXPECT_EQ(document["required"].size(), 13U) << "show_grid and the five later keys are optional";
}

TEST(WidgetSettingsRecords, AnEventsViewsFiltersArePublishedAsAtMost32Rules) {
    const Json document = root_schema_document(Record<EventsSettings>::schema_type());
    // The reader also takes a single bare rule, but the schema publishes the list form alone,
    // hence no anyOf. The limit of 32 counts rules, so it belongs in maxItems and not in
    // maxLength, which limits text.
    const Json& filters = document["properties"]["filters"];
    EXPECT_EQ(filters["type"], "array");
    EXPECT_EQ(filters["maxItems"], 32);
    EXPECT_FALSE(filters.contains("maxLength"));
    EXPECT_FALSE(filters.contains("anyOf"));
    EXPECT_EQ(filters["description"],
              "Empty means all events. Nonempty rules are alternatives (OR).");
    // Only the end of the reference is fixed, leaving the path and any prefix of the definition's
    // name free.
    EXPECT_EQ(filters["items"]["$ref"].get<std::string>().ends_with("RuleSchema"), true);
    EXPECT_EQ(document["required"], Json::array({"scope", "source", "filters"}));
}

TEST(WidgetSettingsRecords, ATableWithoutSortOrLabelsWritesNullsAndAMetricSortByIndex) {
    // Built in memory with sort, the column's name and better left unset; the writer must give
    // each of them as null instead of dropping the key.
    TableConfiguration table;
    table.name = "Laps";
    table.columns.resize(1);
    table.columns[0].aggregations.push_back(*read_value<AggregationSettingKind>(Json("mean")));
    EXPECT_EQ(write_value<Record<TableConfiguration>>(table).dump(),
              R"({"name":"Laps","scope":"selected","sort":null,"columns":[{"name":null,)"
              R"("aggregations":["mean"],"better":null}]})");
    // Reads a sort on its own, with no table and no columns at hand, so index 2 is kept as given
    // and written back unchanged.
    const auto sort = read_value<Record<TableSortSetting>>(Json::parse(
        R"({"column":{"metric":{"metric_index":2,"aggregation":"mean"}},"direction":"descending"})"));
    ASSERT_TRUE(sort) << sort.error();
    EXPECT_EQ(write_value<Record<TableSortSetting>>(*sort).dump(),
              R"({"column":{"metric":{"metric_index":2,"aggregation":"mean"}},)"
              R"("direction":"descending"})");
}

}  // namespace
}  // namespace kelvanor::application::records::widgets

namespace kelvanor::application::records::widgets {
namespace {

// A choice given as an object names its variant by its one key; a variant
// without data takes only null, one with a record body only an object.
TEST(WidgetSettingsRecords, ChoicesReadFromOneKeyObjects) {
    // Follows source in the inputs although the record writes scope first: the written text keeps
    // the record's order, not the input's.
    const std::string rest = R"("scope":"All","filters":[])";
    // Exactly one key is needed, so an empty object and one naming two known choices get the same
    // message.
    expect_record_cases<Record<EventsSettings>>({
        reads(R"({"source":{"recorded":null},)" + rest + "}",
              R"({"scope":"All","source":"recorded","filters":[]})", unit_object_form),
        fails(R"({"source":{"recorded":true},)" + rest + "}",
              "invalid type: boolean `true`, expected unit"),
        fails(R"({"source":{},)" + rest + "}",
              "invalid value: map, expected map with a single key"),
        fails(R"({"source":{"all":null,"recorded":null},)" + rest + "}",
              "invalid value: map, expected map with a single key"),
    });
    // The leniency covers the key of such an object too: SELECTED in capitals is accepted and
    // written as selected, while all is a known choice and is kept.
    expect_record_cases<Record<HistogramSettings>>({
        reads("{" + histogram + R"(,"laps":{"SELECTED":null}})",
              histogram_written + R"("laps":"selected","color_by":"lap"})", lenient_enum),
        reads("{" + histogram + R"(,"laps":{"all":null}})",
              histogram_written + R"("laps":"all","color_by":"lap"})", unit_object_form),
    });
    // lap has no data and is written back as a plain string. metric wants named members, so
    // [0,"max"] is refused even though the table around it can itself be read from an array.
    expect_record_cases<Record<TableConfiguration>>({
        reads(
            R"({"name":"L","sort":{"column":{"lap":null},"direction":"ascending"}})",
            R"({"name":"L","scope":"selected","sort":{"column":"lap","direction":"ascending"},"columns":[]})",
            unit_object_form),
        fails(R"({"name":"L","sort":{"column":{"metric":null},"direction":"ascending"}})",
              "invalid type: null, expected struct variant"),
        fails(R"({"name":"L","sort":{"column":{"metric":[0,"max"]},"direction":"ascending"}})",
              "invalid type: sequence, expected struct variant"),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::widgets
