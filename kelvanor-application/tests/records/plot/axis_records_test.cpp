/*
 * Checks how plot axes, their traces and their reference lines are read from JSON, written back,
 * validated and described by a schema. Each case table sits in a function, so the same inputs can
 * drive both a reader test and, for three of the four tables, the schema test at the end. Reading
 * and validating are separate steps: a reader settles types, required members and defaults, while
 * validate_axis_settings judges ranges and the relation between limits. AxisSettings and
 * TraceSettings refuse unknown keys, whereas saved axes and reference lines skip them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/plot/axis_settings_checks.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::plot {
namespace {

using namespace kelvanor::application::testing;

// The tail of the unknown-field message, listing the eleven members in the order in which they are
// written. Adding or moving a member of AxisSettings changes this text as well as the expected
// outputs.
const std::string axis_keys =
    "one of `name`, `color_index`, `show_grid`, `logarithmic`, `min`, `min_auto`, `max`, "
    "`max_auto`, `axis_values`, `step`, `reference_lines`";

const std::vector<RecordCase>& axis_settings_cases() {
    // All eleven keys are written even when the input leaves some out, so an absent show_grid
    // appears as null and absent reference_lines as an empty array. A grid choice may arrive as a
    // string or as an object with a null value, and is written as the string. In the array form
    // the first eight elements are needed: with seven, max_auto is the first one missing, at index
    // 7, and that index is the length in the message. Null is accepted for step but not for min.
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"name":"Speed","color_index":2,"logarithmic":false,"min":0,"min_auto":true,"max":5,"max_auto":false})",
            R"({"name":"Speed","color_index":2,"show_grid":null,"logarithmic":false,"min":0.0,"min_auto":true,"max":5.0,"max_auto":false,"axis_values":false,"step":null,"reference_lines":[]})"),
        reads(
            R"({"name":"","color_index":0,"show_grid":{"ShowGrid":null},"logarithmic":true,"min":1,"min_auto":false,"max":2,"max_auto":false,"axis_values":true,"step":50,"reference_lines":[{"value":100}]})",
            R"({"name":"","color_index":0,"show_grid":"ShowGrid","logarithmic":true,"min":1.0,"min_auto":false,"max":2.0,"max_auto":false,"axis_values":true,"step":50.0,"reference_lines":[{"value":100.0,"unit":null,"label":"","color_index":null}]})",
            unit_object_form),
        reads(
            R"(["A",1,"ShowZeroline",false,0,true,1,true,false,null])",
            R"({"name":"A","color_index":1,"show_grid":"ShowZeroline","logarithmic":false,"min":0.0,"min_auto":true,"max":1.0,"max_auto":true,"axis_values":false,"step":null,"reference_lines":[]})"),
        // The three trailing members have defaults: eight elements read with them.
        reads(
            R"(["A",1,"ShowZeroline",false,0,true,1,true])",
            R"({"name":"A","color_index":1,"show_grid":"ShowZeroline","logarithmic":false,"min":0.0,"min_auto":true,"max":1.0,"max_auto":true,"axis_values":false,"step":null,"reference_lines":[]})"),
        fails(R"(["A",1,"ShowZeroline",false,0,true,1])",
              "invalid length 7, expected struct AxisSettings with 11 elements"),
        fails(R"(["A",1])", "invalid length 2, expected struct AxisSettings with 11 elements"),
        fails(
            R"({"name":"A","color_index":1,"color":3,"logarithmic":false,"min":0,"min_auto":true,"max":1,"max_auto":true})",
            "unknown field `color`, expected " + axis_keys),
        fails(
            R"({"name":"A","color_index":1,"show_grid":"Grid","logarithmic":false,"min":0,"min_auto":true,"max":1,"max_auto":true})",
            "unknown variant `Grid`, expected `ShowZeroline` or `ShowGrid`"),
        fails(
            R"({"name":"A","color_index":-1,"logarithmic":false,"min":0,"min_auto":true,"max":1,"max_auto":true})",
            "invalid value: integer `-1`, expected usize"),
        fails(
            R"({"name":"A","color_index":1.5,"logarithmic":false,"min":0,"min_auto":true,"max":1,"max_auto":true})",
            "invalid type: floating point `1.5`, expected usize"),
        fails(
            R"({"name":"A","color_index":1,"logarithmic":false,"min":null,"min_auto":true,"max":1,"max_auto":true})",
            "invalid type: null, expected f64"),
    };
    return cases;
}

const std::string axis_minimal =
    R"({"name": "Speed", "color_index": 0, "min": 0, "min_auto": true, "max": 1, "max_auto": true, "channels": []})";

// `count` copies of the element, comma-separated.
std::string repeated(const std::string& element, int count) {
    std::string list;
    // The comma goes in front of every element except the first, so three copies of x give x,x,x
    // and a count of zero gives an empty string.
    for (int i = 0; i < count; ++i)
        list += (i == 0 ? "" : ",") + element;
    return list;
}

const std::vector<RecordCase>& persisted_axis_cases() {
    // A saved axis is more lenient than AxisSettings: logarithmic defaults to false, and a minimum
    // of 5 above a maximum of 1 still reads. On writing, axis_values, step and reference_lines are
    // left out when false, null or empty, but channels is written even when empty, since reading
    // requires it. The length in an array error is the index of the first missing element without
    // a default. An empty array therefore reports 1, because id can be generated and name cannot,
    // and three elements report 5, the place of min. A radius of 1.49 shows single-precision
    // storage.
    static const std::vector<RecordCase> cases = {
        // A saved axis is read as its document holds it: past the grid palette and with more
        // lines than an axis shows (the restored axis keeps sixteen).
        reads(
            R"({"id":$1,"name":"A","color_index":256,"min":0,"min_auto":true,"max":1,"max_auto":true,"reference_lines":[)" +
                repeated(R"({"value":1,"color_index":8})", 17) + R"(],"channels":[]})",
            R"({"id":$1,"name":"A","color_index":256,"show_grid":null,"logarithmic":false,"min":0.0,"min_auto":true,"max":1.0,"max_auto":true,"reference_lines":[)" +
                repeated(R"({"value":1.0,"unit":null,"label":"","color_index":8})", 17) +
                R"(],"channels":[]})"),
        reads(
            R"({"id":$1,"name":"Speed","color_index":0,"color":[1],"min":5,"min_auto":true,"max":1,"max_auto":true,"channels":[]})",
            R"({"id":$1,"name":"Speed","color_index":0,"show_grid":null,"logarithmic":false,"min":5.0,"min_auto":true,"max":1.0,"max_auto":true,"channels":[]})"),
        reads(
            R"({"id":$U,"name":"S","color_index":0,"min":0,"min_auto":true,"max":1,"max_auto":true,"axis_values":true,"step":50,"reference_lines":[{"value":1},[2,"km/h","x",3]],"channels":[{"id":$2,"channel":{"Base":"Speed"},"display_unit_override":null,"fill_opacity":0,"smoothness":0.5,"line_style":"Dashed","point_radius":1.49,"show_value":true}]})",
            R"({"id":$1,"name":"S","color_index":0,"show_grid":null,"logarithmic":false,"min":0.0,"min_auto":true,"max":1.0,"max_auto":true,"axis_values":true,"step":50.0,"reference_lines":[{"value":1.0,"unit":null,"label":"","color_index":null},{"value":2.0,"unit":"km/h","label":"x","color_index":3}],"channels":[{"id":$2,"channel":{"Base":"Speed"},"display_unit_override":null,"fill_opacity":0.0,"smoothness":0.5,"line_style":"Dashed","point_radius":1.4900000095367432,"show_value":true}]})",
            positional_form),
        reads(
            R"([$1,"A",0,null,false,0,true,1,true,false,null,[],[]])",
            R"({"id":$1,"name":"A","color_index":0,"show_grid":null,"logarithmic":false,"min":0.0,"min_auto":true,"max":1.0,"max_auto":true,"channels":[]})"),
        fails(R"([$1,"A",0,null,false,0,true,1,true,false,null,[]])",
              "invalid length 12, expected struct PersistedTelemetryPlotAxis with 13 elements"),
        fails("[]",
              "invalid length 1, expected struct PersistedTelemetryPlotAxis with 13 elements"),
        // The grid and the scale have defaults, so a short array first misses the lower limit.
        fails(R"([$1,"A",0])",
              "invalid length 5, expected struct PersistedTelemetryPlotAxis with 13 elements"),
        fails(R"([$1,"A",0,"ShowGrid"])",
              "invalid length 5, expected struct PersistedTelemetryPlotAxis with 13 elements"),
        fails(R"({"name":"A","color_index":0,"min_auto":true,"max":1,"max_auto":true})",
              "missing field `min`"),
        fails(R"({"name":"A","color_index":0,"min":0,"min_auto":true,"max":1,"max_auto":true})",
              "missing field `channels`"),
        fails(
            R"({"id":"abc","name":"A","color_index":0,"min":0,"min_auto":true,"max":1,"max_auto":true,"channels":[]})",
            "UUID parsing failed: invalid length: found 3", uuid_text),
        fails(
            R"({"name":"A","color_index":0,"min":0,"min_auto":true,"max":1,"max_auto":true,"channels":[{"fill_opacity":0,"smoothness":0,"line_style":"Solid"}]})",
            "missing field `show_value`"),
    };
    return cases;
}

const std::vector<RecordCase>& trace_cases() {
    // Here point_radius is required, unlike in a saved channel, where it has a default. The name
    // of a line style has to match one of the four listed variants exactly, and an unknown key
    // such as x fails the whole trace.
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"fill_opacity":0.25,"line_style":"Points","point_radius":2,"show_value":true})",
            R"({"fill_opacity":0.25,"line_style":"Points","point_radius":2.0,"show_value":true})"),
        fails(R"({"fill_opacity":0.25,"line_style":"Points","show_value":true})",
              "missing field `point_radius`"),
        fails(
            R"({"fill_opacity":0.25,"line_style":"Points","point_radius":2,"show_value":true,"x":1})",
            "unknown field `x`, expected one of `fill_opacity`, `line_style`, `point_radius`, "
            "`show_value`"),
        fails(R"({"fill_opacity":0.25,"line_style":"dotted","point_radius":2,"show_value":true})",
              "unknown variant `dotted`, expected one of `Solid`, `Dashed`, `Points`, "
              "`Invisible`"),
    };
    return cases;
}

// A line's unit and colour are optional: none when null or absent, but in the
// positional form they need their element.
const std::vector<RecordCase>& reference_line_cases() {
    // A null unit or colour means none, but a null label is an error, because the label is a plain
    // string whose default is empty. The reader takes a colour of 8 and rejects -1 for its type
    // alone; the upper limit is left to validate_axis_settings and the schema.
    static const std::vector<RecordCase> cases = {
        reads(R"({"value":100})", R"({"value":100.0,"unit":null,"label":"","color_index":null})"),
        reads(R"({"value":1,"unit":"km/h","label":"Apex","color_index":8,"width":2})",
              R"({"value":1.0,"unit":"km/h","label":"Apex","color_index":8})"),
        reads(R"([2,null,"x",null])", R"({"value":2.0,"unit":null,"label":"x","color_index":null})",
              positional_form),
        fails(R"({"value":100,"label":null})", "invalid type: null, expected a string"),
        fails(R"({"label":"x"})", "missing field `value`"),
        // Only the value is required; the unit, label and colour have their defaults.
        reads("[100]", R"({"value":100.0,"unit":null,"label":"","color_index":null})",
              positional_form),
        reads("[100,null]", R"({"value":100.0,"unit":null,"label":"","color_index":null})",
              positional_form),
        fails("[]", "invalid length 0, expected struct AxisReferenceLine with 4 elements"),
        fails(R"({"value":1,"color_index":-1})", "invalid value: integer `-1`, expected usize"),
    };
    return cases;
}

TEST(AxisRecords, ReferenceLinesTakeNoneForAbsentUnitAndColour) {
    expect_record_cases<Record<AxisReferenceLine>>(reference_line_cases());
}

TEST(AxisRecords, AxisSettingsReadTheirFormsAndAlwaysWriteElevenKeys) {
    expect_record_cases<Record<AxisSettings>>(axis_settings_cases());
    expect_record_cases<Record<TraceSettings>>(trace_cases());
}

TEST(AxisRecords, SavedAxesSkipUnknownKeysAndLeaveOutEmptyParts) {
    // This table covers both leniency and omission, so it expects written text that is often
    // shorter than what was read.
    expect_record_cases<Record<PersistedTelemetryPlotAxis>>(persisted_axis_cases());
}

TEST(AxisRecords, SavedAxesAndTracesWithoutAnIdentityGetANewOneEachRead) {
    // Neither the axis nor its channel carries an id, so a single input shows that both levels
    // generate their own.
    const Json axis = parse_input(
        R"({"name":"S","color_index":0,"min":0,"min_auto":true,"max":1,"max_auto":true,"channels":[{"fill_opacity":0,"smoothness":0,"line_style":"Solid","point_radius":1.5,"show_value":false}]})");
    // Each read is handed its own copy, so the second one starts from the same document as the
    // first and a difference in ids can come only from the reading.
    const auto first = read_value<Record<PersistedTelemetryPlotAxis>>(Json(axis));
    const auto second = read_value<Record<PersistedTelemetryPlotAxis>>(Json(axis));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    EXPECT_NE(first->channels[0].id, second->channels[0].id);
    // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(first->id.to_string().size(), 36U);
    const Json written = write_value<Record<PersistedTelemetryPlotAxis>>(*first);
    EXPECT_EQ(written["id"], first->id.to_string());
    // The radius of 1.5 given above is left out on writing. The second read below has to restore
    // it from default_point_radius, so changing that default alters what files without the key
    // mean.
    EXPECT_FALSE(written["channels"][0].contains("point_radius"));
    const auto again = read_value<Record<PersistedTelemetryPlotAxis>>(Json(written));
    ASSERT_TRUE(again.has_value());
    // Once an id has been written it is kept, in contrast to the fresh ids of the first two reads.
    EXPECT_EQ(again->channels[0].id, first->channels[0].id);
    EXPECT_EQ(again->channels[0].point_radius, default_point_radius);
}

TEST(AxisRecords, AxisSettingsChecksReportTheFirstFailure) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything. Each one
        // edits a default AxisSettings in place and sets just the members that its rule looks at.
        void (*change)(AxisSettings&);
        const char* message;  // nullptr: passes
    };
    // The cases come in pairs around a limit: 256 bytes pass and 257 fail, colour 255 passes and
    // 256 fails. The next-line case is U+0085, a control character encoded as two bytes, so a test
    // for bytes below 32 would miss it. An infinite limit is refused even while that limit is
    // automatic.
    const Case cases[] = {
        {"default", [](AxisSettings&) {}, nullptr},
        {"256-byte name", [](AxisSettings& a) { a.name = std::string(256, 'x'); }, nullptr},
        {"257-byte name", [](AxisSettings& a) { a.name = std::string(257, 'x'); },
         "Axis labels must be at most 256 bytes without control characters."},
        {"tab", [](AxisSettings& a) { a.name = "a\tb"; },
         "Axis labels must be at most 256 bytes without control characters."},
        {"next line", [](AxisSettings& a) { a.name = "a\xC2\x85"; },
         "Axis labels must be at most 256 bytes without control characters."},
        {"colour 255", [](AxisSettings& a) { a.color_index = 255; }, nullptr},
        {"colour 256", [](AxisSettings& a) { a.color_index = 256; },
         "Color index exceeds palette capacity."},
        {"infinite automatic min",
         [](AxisSettings& a) { a.min = std::numeric_limits<double>::infinity(); },
         "Axis limits must be finite."},
        {"equal manual limits",
         [](AxisSettings& a) {
             // The limits are compared with each other when both are manual. Equal values then
             // fail, because the maximum has to be strictly greater.
             a.min_auto = a.max_auto = false;
             a.max = a.min;
         },
         "The maximum must exceed the minimum."},
        {"equal limits, automatic min",
         [](AxisSettings& a) {
             // With min_auto left on, the stored minimum does not take part in the comparison, so
             // the same equal values pass.
             a.max_auto = false;
             a.max = a.min;
         },
         nullptr},
        {"logarithmic manual zero",
         [](AxisSettings& a) {
             // The default minimum of zero becomes a manual limit here, and a logarithmic scale
             // has no place for zero. The following case keeps it automatic and passes.
             a.logarithmic = true;
             a.min_auto = false;
         },
         "Manual logarithmic limits must be positive."},
        {"logarithmic automatic zero", [](AxisSettings& a) { a.logarithmic = true; }, nullptr},
        {"zero step", [](AxisSettings& a) { a.step = 0.0; },
         "A grid step must be a positive number, or null for automatic spacing."},
        {"17 lines", [](AxisSettings& a) { a.reference_lines.resize(17); },
         "An axis has at most 16 reference lines."},
        {"33-character label",
         [](AxisSettings& a) { a.reference_lines = {{.label = std::string(33, 'x')}}; },
         "A reference line's label must be at most 32 characters without control characters."},
        {"32 two-byte characters",
         [](AxisSettings& a) {
             // Shows that a label is measured in characters and not in bytes: 32 copies of a
             // two-byte letter take 64 bytes and still fit the limit of 32.
             std::string label;
             for (int i = 0; i < 32; ++i) {
                 label += "\xC3\xA9";
             }
             a.reference_lines = {{.label = label}};
         },
         nullptr},
        {"colour 9", [](AxisSettings& a) { a.reference_lines = {{.color_index = 9}}; },
         "A reference line's color is one of the nine lap colors (0-8), or null for grey."},
        {"unknown unit", [](AxisSettings& a) { a.reference_lines = {{.unit = "furlong"}}; },
         "Unknown reference line unit. Inspect plot_channels.units."},
        {"known unit", [](AxisSettings& a) { a.reference_lines = {{.unit = "km/h"}}; }, nullptr},
    };
    for (const auto& c : cases) {
        // Every case starts from fresh defaults, so an edit made by one cannot leak into the next.
        AxisSettings settings;
        c.change(settings);
        const auto valid = validate_axis_settings(settings);
        if (c.message == nullptr) {
            // The streamed text is evaluated only when the expectation fails, which is exactly
            // when an error exists to be read.
            EXPECT_TRUE(valid.has_value()) << c.name << ": " << valid.error().message;
        } else {
            // Ends the test at the first case that wrongly passes, since the lines below read an
            // error that would not be there.
            ASSERT_FALSE(valid.has_value()) << c.name;
            EXPECT_EQ(valid.error().code, ErrorCode::invalid_arguments) << c.name;
            EXPECT_EQ(valid.error().message, c.message) << c.name;
        }
    }
}

// The limits the assistant is told to keep to, each on the one property it bounds.
TEST(AxisRecords, TheSchemasCarryTheLimitsOfTheirProperties) {
    const Json axis = root_schema_document(Record<AxisSettings>::schema_type());
    const Json& properties = axis["properties"];
    EXPECT_EQ(properties["name"]["maxLength"], 256);
    // In JSON Schema maxLength bounds strings and maxItems bounds arrays. The negative checks here
    // and on reference_lines make sure that a limit is not written under the wrong keyword.
    EXPECT_FALSE(properties["name"].contains("maxItems"));
    EXPECT_EQ(properties["color_index"]["maximum"], 255);
    EXPECT_EQ(properties["color_index"]["minimum"], 0);
    EXPECT_EQ(properties["reference_lines"]["maxItems"], 16);
    EXPECT_FALSE(properties["reference_lines"].contains("maxLength"));
    EXPECT_EQ(properties["reference_lines"]["default"], Json::array());
    // The four members left out of this list are show_grid, axis_values, step and reference_lines,
    // the ones an object may omit. Arrays compare in order, so the names have to follow the order
    // of the members.
    EXPECT_EQ(axis["required"], Json::array({"name", "color_index", "logarithmic", "min",
                                             "min_auto", "max", "max_auto"}));

    const Json line = root_schema_document(Record<AxisReferenceLine>::schema_type());
    EXPECT_EQ(line["properties"]["label"]["maxLength"], 32);
    EXPECT_EQ(line["properties"]["label"]["default"], "");
    // A line picks from nine lap colours, 0 to 8, while the axis above allows indices up to 255.
    // Both members are called color_index, so each schema has to carry its own maximum.
    EXPECT_EQ(line["properties"]["color_index"]["maximum"], 8);
    EXPECT_EQ(line["properties"]["color_index"]["default"], nullptr);
    EXPECT_FALSE(line["properties"]["value"].contains("maximum"));
}

TEST(AxisRecords, SchemasAgreeWithTheReaders) {
    // The tables are the ones used by the reader tests, so a member made optional or stricter in a
    // reader without the same change in its schema should show up here.
    expect_schema_verdicts({probe<Record<AxisSettings>>(axis_settings_cases()),
                            probe<Record<TraceSettings>>(trace_cases()),
                            probe<Record<PersistedTelemetryPlotAxis>>(persisted_axis_cases())});
}

}  // namespace
}  // namespace kelvanor::application::records::plot
