/*
 * Checks how the rows, widgets, columns and event settings of a page are read from saved JSON and
 * written back. Most tests hand a list of cases to expect_record_cases for one record type; a case
 * pairs an input with its expected written form or its expected error. The row, widget and page
 * event lists are functions because the schema test at the end goes through them again. Much of
 * the detail lies in the order of tag and content, which decides whether a number may stand for a
 * name and how a wrong length is reported.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-application/uuid_text.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::workspace_document {
namespace {

using namespace kelvanor::application::testing;

// All the fields that are written back are already here, in written form, so the same text can be
// joined into both the input and the expected output. It uses $2 so that the widget around it can
// take $1.
const std::string trace =
    R"({"id":$2,"channel":{"Base":"Speed"},"display_unit_override":null,"fill_opacity":0.0,"smoothness":0.0,"line_style":"Solid","show_value":false})";

// Height is spelled 2.0 because that is how the number is written back, which lets this text serve
// as input and output alike. Drawn laps and colouring are absent because their default values are
// left out when writing.
const std::string plot = R"({"id":$1,"height":2.0,"axes":[]})";

// Goes with cases where the reader takes a number for a name, which a schema listing only the
// spellings would not allow.
constexpr const char* numbered_spelling = "the schema names the spellings only";

const std::vector<RecordCase>& row_cases() {
    // With the row ahead of its tag, laps 0 is written back as "all" and color_by 0 as "outing".
    // With laps 7 and color_by 1 both take their second spelling, which is the default and so is
    // not written: the expected row is the bare plot text. The length errors show the two roads as
    // well. The same six elements give "expected fewer elements in array" after the tag and
    // "expected 5 elements in sequence" before it, so the messages cannot be swapped.
    static const std::vector<RecordCase> cases = {
        reads(R"({"type":"plot","row":)" + plot + "}", R"({"type":"plot","row":)" + plot + "}"),
        reads(R"({"row":)" + plot + R"(,"type":"plot","x":1})",
              R"({"type":"plot","row":)" + plot + "}"),
        reads(R"(["plot",)" + plot + "]", R"({"type":"plot","row":)" + plot + "}", positional_form),
        reads(
            R"({"type":"plot","row":{"id":$1,"height":2,"axes":[],"laps":"all","color_by":"outing"}})",
            R"({"type":"plot","row":{"id":$1,"height":2.0,"axes":[],"laps":"all","color_by":"outing"}})"),
        // A row met before its tag is held, and held content names the drawn laps and the
        // colouring by number too: 0 the first spelling, any other number the second.
        reads(
            R"({"row":{"id":$1,"height":2,"axes":[],"laps":0,"color_by":0},"type":"plot"})",
            R"({"type":"plot","row":{"id":$1,"height":2.0,"axes":[],"laps":"all","color_by":"outing"}})",
            numbered_spelling),
        reads(R"({"row":{"id":$1,"height":2,"axes":[],"laps":7,"color_by":1},"type":"plot"})",
              R"({"type":"plot","row":)" + plot + "}", numbered_spelling),
        // A row after its tag, as written, is read directly: no numbers, and a long array
        // is too long for an array rather than for a held sequence.
        fails(R"({"type":"plot","row":{"id":$1,"height":2,"axes":[],"laps":0}})",
              "invalid type: integer `0`, expected string or map"),
        fails(R"(["plot",{"id":$1,"height":2,"axes":[],"color_by":1}])",
              "invalid type: integer `1`, expected string or map"),
        fails(R"({"type":"plot","row":[$1,2,[],"all","lap",0]})",
              "invalid length 6, expected fewer elements in array"),
        fails(R"({"row":[$1,2,[],"all","lap",0],"type":"plot"})",
              "invalid length 6, expected 5 elements in sequence"),
        reads(
            R"({"type":"widgets","row":{"id":$1,"height":1,"widgets":[{"type":"events","widget":{"id":$2,"width":1}}]}})",
            R"({"type":"widgets","row":{"id":$1,"height":1.0,"widgets":[{"type":"events","widget":{"id":$2,"width":1.0,"filter":{"event":[],"scope":"SelectedOutings","source":0}}}]}})"),
        reads(
            R"({"type":"widgets","row":{"id":$1,"height":1,"widgets":[{"type":"events","widget":{"id":$2,"width":1,"filter":{"event":[{"types":["lock"],"text":"","note":1}],"scope":"All","source":0}}}]}})",
            R"({"type":"widgets","row":{"id":$1,"height":1.0,"widgets":[{"type":"events","widget":{"id":$2,"width":1.0,"filter":{"event":[{"types":["lock"],"text":"","min_value":null,"max_value":null,"unit":null}],"scope":"All","source":0}}}]}})"),
        reads(R"(["widgets",{"id":$1,"height":1,"widgets":[]}])",
              R"({"type":"widgets","row":{"id":$1,"height":1.0,"widgets":[]}})", positional_form),
        fails(R"({"type":"plot"})", "missing field `row`"),
        fails(R"({"row":{}})", "missing field `type`"),
        fails(R"({"type":"chart","row":{}})",
              "unknown variant `chart`, expected `plot` or `widgets`"),
        fails(R"(["plot"])",
              "invalid length 1, expected adjacently tagged enum PersistedTelemetryRow"),
        fails("3",
              "invalid type: integer `3`, expected adjacently tagged enum PersistedTelemetryRow"),
        fails(R"({"type":"plot","row":{"id":$1,"axes":[]}})", "missing field `height`"),
    };
    return cases;
}

const std::vector<RecordCase>& widget_cases() {
    // Defaults fill in only what is absent: a metric without aggregations gets "current", while
    // one with an empty list keeps it empty. A default axis is named "Axis 1" wherever it stands,
    // so both stint axes carry that name. Unlike the drawn laps of a plot, where 7 is accepted,
    // the number for show is checked against its range: 1 is "per_lap" and 2 is refused. Some
    // failing cases leave out the id on purpose or not at all without effect, since a missing id
    // is no error; the one with source 256 fails because a u8 ends at 255.
    static const std::vector<RecordCase> cases = {
        reads(R"({"type":"value","widget":{"id":$1,"width":1,"name":"V","channel":)" + trace +
                  R"(,"aggregation":"max","pinned":true}})",
              R"({"type":"value","widget":{"id":$1,"width":1.0,"name":"V","channel":)" + trace +
                  R"(,"aggregation":"max"}})"),
        reads(
            R"({"type":"table","widget":{"id":$1,"width":1,"name":"T","metrics":[{"channel":)" +
                trace + R"(},{"channel":)" + trace +
                R"(,"aggregations":[]}],"sort":{"column":{"metric":{"metric_index":2,"aggregation":"mean"}},"direction":"ascending"}}})",
            R"({"type":"table","widget":{"id":$1,"width":1.0,"name":"T","scope":"selected","metrics":[{"channel":)" +
                trace + R"(,"aggregations":["current"]},{"channel":)" + trace +
                R"(,"aggregations":[]}],"sort":{"column":{"metric":{"metric_index":2,"aggregation":"mean"}},"direction":"ascending"}}})"),
        reads(
            R"({"type":"stint","widget":{"id":$1,"width":1,"name":"S","axes":[{},{"channels":[{"channel":)" +
                trace + "}]}]}}",
            R"({"type":"stint","widget":{"id":$1,"width":1.0,"name":"S","show":"trace","color_by":"outing","axes":[{"axis":{"name":"Axis 1","color_index":0,"show_grid":null,"logarithmic":false,"min":0.0,"min_auto":true,"max":1.0,"max_auto":true,"axis_values":false,"step":null,"reference_lines":[]},"channels":[]},{"axis":{"name":"Axis 1","color_index":0,"show_grid":null,"logarithmic":false,"min":0.0,"min_auto":true,"max":1.0,"max_auto":true,"axis_values":false,"step":null,"reference_lines":[]},"channels":[{"channel":)" +
                trace + R"(,"value":"mean"}]}]}})"),
        reads(
            R"({"type":"histogram","widget":{"id":$1,"width":1,"name":"H","channel":)" + trace +
                R"(,"mode":"multiple","weight":"sample_count","value_min":0,"value_max":300,"value_min_auto":true,"value_max_auto":true,"buckets":40}})",
            R"({"type":"histogram","widget":{"id":$1,"width":1.0,"name":"H","channel":)" + trace +
                R"(,"mode":"multiple","weight":"sample_count","value_min":0.0,"value_max":300.0,"value_min_auto":true,"value_max_auto":true,"buckets":40,"show_x_axis_values":true,"logarithmic_count_axis":false}})"),
        // A stint met before its tag is held: its `show` may then be a variant's number.
        reads(
            R"({"widget":{"id":$1,"width":1,"name":"S","show":1},"type":"stint"})",
            R"({"type":"stint","widget":{"id":$1,"width":1.0,"name":"S","show":"per_lap","color_by":"outing","axes":[]}})",
            numbered_spelling),
        fails(R"({"widget":{"id":$1,"width":1,"name":"S","show":2},"type":"stint"})",
              "invalid value: integer `2`, expected variant index 0 <= i < 2"),
        fails(R"({"type":"stint","widget":{"id":$1,"width":1,"name":"S","show":1}})",
              "invalid type: integer `1`, expected string or map"),
        fails(R"({"type":"stint","widget":[$1,1,"S","trace","outing",[],0]})",
              "invalid length 7, expected fewer elements in array"),
        fails(R"({"widget":[$1,1,"S","trace","outing",[],0],"type":"stint"})",
              "invalid length 7, expected 6 elements in sequence"),
        // An array's elements are taken in turn: the kind, then the widget, then the length.
        fails("[]", "invalid length 0, expected adjacently tagged enum PersistedTelemetryWidget"),
        fails("[3]", "invalid type: integer `3`, expected variant identifier"),
        fails(R"(["gauge"])",
              "unknown variant `gauge`, expected one of `events`, `value`, `table`, `histogram`, "
              "`scatter`, `track_map`, `stint`"),
        fails(R"(["gauge",{},1])",
              "unknown variant `gauge`, expected one of `events`, `value`, `table`, `histogram`, "
              "`scatter`, `track_map`, `stint`"),
        fails(R"(["value"])",
              "invalid length 1, expected adjacently tagged enum PersistedTelemetryWidget"),
        fails(R"(["value",5,1])",
              "invalid type: integer `5`, expected struct PersistedValueWidget"),
        fails(R"(["events",{"id":$1,"width":1},1])",
              "invalid length 3, expected fewer elements in array"),
        fails(R"({"type":"chart","widget":{}})",
              "unknown variant `chart`, expected one of `events`, `value`, `table`, `histogram`, "
              "`scatter`, `track_map`, `stint`"),
        fails(
            R"({"type":"events","widget":{"width":1,"filter":{"event":[],"scope":"All","source":256}}})",
            "invalid value: integer `256`, expected u8", integer_width),
        fails(R"({"type":"table","widget":{"width":1,"name":"T","metrics":[{"channel":)" + trace +
                  R"(,"aggregations":[{}]}]}})",
              "missing field `script`"),
        fails(
            R"({"type":"table","widget":{"width":1,"name":"T","sort":{"column":"metric","direction":"ascending"}}})",
            "invalid type: unit variant, expected struct variant"),
    };
    return cases;
}

// The type given here picks the reader, so each list must go with its own enum: the two report
// different names and different variants in their errors.
TEST(PageRowRecords, RowsAndWidgetsReadTheirTaggedFormsInEitherOrder) {
    expect_record_cases<AdjacentEnum<PersistedTelemetryRow>>(row_cases());
    expect_record_cases<AdjacentEnum<PersistedTelemetryWidget>>(widget_cases());
}

// No tag is involved here, so nothing has to be held, and the 0 that a row ahead of its tag
// accepts is refused.
TEST(PageRowRecords, APlotReadOnItsOwnRefusesADrawnLapsNumber) {
    expect_record_cases<Record<PersistedTelemetryPlot>>({
        fails(R"({"id":$1,"height":2,"axes":[],"laps":0})",
              "invalid type: integer `0`, expected string or map"),
    });
}

// The written form, tag first, is read from text on a faster road, which reads the content
// straight from the text: a number where a name belongs is no value the name can take.
TEST(PageRowRecords, TextInTheWrittenOrderTakesNoNumberForAName) {
    // with_ids has to run first, because a bare $1 is not JSON. It puts a quoted UUID there, 38
    // characters long, which the column numbers below depend on.
    const auto rows = read_text_value<AdjacentEnum<PersistedTelemetryRow>>(
        with_ids(R"({"type":"plot","row":{"id":$1,"height":2,"axes":[],"laps":0}})"));
    const auto widgets = read_text_value<AdjacentEnum<PersistedTelemetryWidget>>(
        with_ids(R"({"type":"stint","widget":{"id":$1,"width":1,"name":"S","show":1}})"));
    // Both reads must have failed before error() is asked for, so these checks stop the test
    // rather than let it go on.
    ASSERT_FALSE(rows);
    ASSERT_FALSE(widgets);
    // The column is that of the offending number. Here 27 characters come before the id, the id
    // takes 38, and the height, axes and laps key take 29 more, so the 0 stands at 95. Any change
    // to the input text moves it.
    EXPECT_EQ(rows.error(), "expected value at line 1 column 95");
    // The same count for the stint: 31 characters, then 38 for the id, then 29 up to the number,
    // which puts the 1 at column 99.
    EXPECT_EQ(widgets.error(), "expected value at line 1 column 99");
}

TEST(PageRowRecords, ColumnRowsReadTheOlderBareWidgetRowAndWriteTheTaggedOne) {
    // A row with neither tag nor widgets fits neither form, and the error then names only the enum
    // that was tried, not the field that was lacking. The stint case has its tags first
    // throughout, yet show 1 is read as "per_lap"; the same widget read outside a column is
    // refused.
    expect_record_cases<Record<PersistedPageColumn>>({
        reads("{}", R"({"video_height":1.0,"rows":[]})"),
        reads(
            R"({"rows":[{"id":$1,"height":1,"widgets":[]},{"type":"plot","row":)" + plot + "}]}",
            R"({"video_height":1.0,"rows":[{"type":"widgets","row":{"id":$1,"height":1.0,"widgets":[]}},{"type":"plot","row":)" +
                plot + "}]}"),
        // A column's rows are held before they are read, and so are the widgets in them.
        reads(
            R"({"rows":[{"type":"widgets","row":{"id":$1,"height":1,"widgets":[{"type":"stint","widget":{"id":$2,"width":1,"name":"S","show":1}}]}}]})",
            R"({"video_height":1.0,"rows":[{"type":"widgets","row":{"id":$1,"height":1.0,"widgets":[{"type":"stint","widget":{"id":$2,"width":1.0,"name":"S","show":"per_lap","color_by":"outing","axes":[]}}]}}]})"),
        fails(R"({"rows":[{"height":1}]})",
              "data did not match any variant of untagged enum Saved"),
    });
}

TEST(PageRowRecords, RowsWithoutAnIdentityGetANewOneEachRead) {
    // The plot has no id, which is allowed: the reader makes one up.
    const Json row = parse_input(R"({"type":"plot","row":{"height":1,"axes":[]}})");
    // Each read is given its own copy, so the second starts from the same input whatever the first
    // does with its argument.
    const auto first = read_value<AdjacentEnum<PersistedTelemetryRow>>(Json(row));
    const auto second = read_value<AdjacentEnum<PersistedTelemetryRow>>(Json(row));
    ASSERT_TRUE(first && second);
    // Were the made-up id a fixed value such as nil, two rows saved without one would clash;
    // std::get also throws if the row was not read as a plot.
    EXPECT_NE(std::get<PersistedTelemetryPlot>(first->value).id,
              std::get<PersistedTelemetryPlot>(second->value).id);
}

// A saved filter skips a key it does not know, in the list and alone.
const std::vector<RecordCase>& page_event_cases() {
    // A lone filter object is written back as a list of one. The value limits and the unit may be
    // missing and come back as null, but text is required: a filter with types alone fails, and
    // the error does not say which field was lacking.
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"detectors":[],"show_markers":true,"marker_filter":{"types":["lock"],"text":""}})",
            R"({"detectors":[],"show_markers":true,"marker_filter":[{"types":["lock"],"text":"","min_value":null,"max_value":null,"unit":null}]})"),
        reads(
            R"({"detectors":[],"show_markers":true,"marker_filter":[{"types":[],"text":"slide","note":{"by":"Ann"}}]})",
            R"({"detectors":[],"show_markers":true,"marker_filter":[{"types":[],"text":"slide","min_value":null,"max_value":null,"unit":null}]})"),
        reads(
            R"({"detectors":[],"show_markers":false,"marker_filter":{"types":[],"text":"","colour":3}})",
            R"({"detectors":[],"show_markers":false,"marker_filter":[{"types":[],"text":"","min_value":null,"max_value":null,"unit":null}]})"),
        fails(R"({"detectors":[],"show_markers":true,"marker_filter":"x"})",
              "data did not match any variant of untagged enum Saved"),
        fails(R"({"detectors":[],"show_markers":true,"marker_filter":[{"types":[]}]})",
              "data did not match any variant of untagged enum Saved"),
    };
    return cases;
}

TEST(PageRowRecords, PageEventsTakeOneFilterAsAListOfOne) {
    expect_record_cases<Record<PageEventConfig>>(page_event_cases());
}
TEST(PageRowRecords, SchemasAgreeWithTheReaders) {
    // These are the lists the reading tests use, so a case added to one of them is put to the
    // schema too.
    expect_schema_verdicts({probe<AdjacentEnum<PersistedTelemetryRow>>(row_cases()),
                            probe<AdjacentEnum<PersistedTelemetryWidget>>(widget_cases()),
                            probe<Record<PageEventConfig>>(page_event_cases())});
}

// A saved widget, row, plot or detector whose id is text but no UUID says what is wrong with
// the text; one whose id is no text says a UUID text was expected.
template <typename Declared>
std::string id_refusal(const Json& id) {
    // Only the id is given, though the records need other fields. The expected message is about
    // the id, so the id has to be refused before a missing field is reported.
    auto read = read_value<Record<Declared>>(Json{{"id", id}});
    auto from_text = read_text_value<Record<Declared>>(Json{{"id", id}}.dump());
    // The two roads must agree on whether the id is accepted; if just one of them fails, this is
    // the check that reports it, as the comparison below needs both errors.
    EXPECT_EQ(read.has_value(), from_text.has_value());
    if (!read && !from_text) {
        // Only the start is compared, because an error from text goes on to say where in the text
        // it arose.
        EXPECT_TRUE(from_text.error().starts_with(read.error())) << from_text.error();
    }
    // The marker equals neither of the messages the caller expects, so an id accepted by mistake
    // shows up as a plain mismatch.
    return read ? std::string("(read)") : read.error();
}

TEST(PageRowRecords, AnIdThatIsNoUuidIsRefusedWithTheUuidParsersReason) {
    // The reason is taken from the parser itself, so rewording it there does not break this test;
    // only the prefix is fixed here. The text must stay one that the parser refuses, since error()
    // is read without a check.
    const std::string parsed = "UUID parsing failed: " + parse_uuid_text("ab-cd").error();
    using Refusal = std::string (*)(const Json&);
    // Each instantiation reads a different record type, but they share one signature, which lets
    // plain function pointers hold them in one array.
    const Refusal refusals[] = {
        id_refusal<PersistedTelemetryWidgetRow>,    id_refusal<PersistedTelemetryPlot>,
        id_refusal<script_settings::SavedDetector>, id_refusal<PersistedTableWidget>,
        id_refusal<PersistedStintWidget>,           id_refusal<PersistedEventsWidget>,
        id_refusal<PersistedValueWidget>,           id_refusal<PersistedHistogramWidget>,
        id_refusal<PersistedTrackMapWidget>,        id_refusal<widgets::SavedScatterWidget>,
    };
    for (const Refusal refusal : refusals) {
        // The text and the number turn into Json at the call. A text that is no UUID gets the
        // parser's reason, while a number never reaches the parser and is refused by its type.
        EXPECT_EQ(refusal("ab-cd"), parsed);
        EXPECT_EQ(refusal(5), "invalid type: integer `5`, expected a formatted UUID string");
    }
}

}  // namespace
}  // namespace kelvanor::application::records::workspace_document
