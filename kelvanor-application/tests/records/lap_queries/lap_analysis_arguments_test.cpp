// Lap selections (laps, references, channel choices, sample pages), the lap
// analysis, aggregate, export, event and lap list arguments that hold them.
#include <gtest/gtest.h>

#include "kelvanor-application/records/lap_queries/lap_references.hpp"
#include "kelvanor-application/records/telemetry/batch_arguments.hpp"
#include "kelvanor-application/records/telemetry/lap_channel_arguments.hpp"
#include "kelvanor-application/records/telemetry/resample_export_arguments.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records {
namespace {

using namespace kelvanor::application::testing;

// Serves both as a case of its own and as a piece of a longer channels input. The spaces after the
// colons and the comma are deliberate: the expected output has none, which shows that the text was
// written anew.
const std::string speed = R"({"system": "Logger", "name": "Speed"})";

// The table is a function-local static, built on the first call and returned by reference, so the
// reader test and the schema test go through the same cases; the other tables here work alike. An
// empty lap list reads, so having at least one lap is not a condition of reading.
const std::vector<RecordCase>& lap_selection_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"laps": []})", R"({"laps":[]})"),
    };
    return cases;
}

// A comparison needs its reference, whereas Channels below fills an absent one with null. The
// second case gives reference first and expects laps first, so the output follows the record's own
// field order and not that of the input. The marks $1 and $2 are not JSON and are filled in before
// reading; using the same mark on both sides demands that an id comes back unchanged.
const std::vector<RecordCase>& comparison_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"laps": [$1]})", "missing field `reference`"),
        reads(R"({"reference": $2, "laps": [$1]})", R"({"laps":[$1],"reference":$2})"),
    };
    return cases;
}

// An absent reference is written as null. The text "lap-1" splits at its hyphen into 2 groups
// where a UUID has 5, which gives "expected 5, found 2". An offset of -1 is an integer with a bad
// value, while a limit of 10.0 is already the wrong type: the reader goes by how the number is
// spelled, though later JSON Schema drafts count 10.0 as an integer. Axis names are case
// sensitive, so "Time" is as unknown as "lap".
const std::vector<RecordCase>& channels_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"laps": [$1], "reference": null, "channels": [{"predefined": "throttle"}, )" +
                speed + R"(], "axis": "distance", "offset": 0, "limit": 10})",
            R"({"laps":[$1],"reference":null,"channels":[{"predefined":"throttle"},{"system":"Logger","name":"Speed"}],"axis":"distance","offset":0,"limit":10})"),
        reads(
            R"({"laps": [$1], "channels": [], "axis": "time", "offset": 0, "limit": 10})",
            R"({"laps":[$1],"reference":null,"channels":[],"axis":"time","offset":0,"limit":10})"),
        fails(
            R"({"laps": [$1], "reference": "lap-1", "channels": [], "axis": "time", "offset": 0, "limit": 1})",
            "UUID parsing failed: invalid group count: expected 5, found 2", uuid_text),
        fails(R"({"laps": [$1], "channels": []})", "missing field `axis`"),
        fails(R"({"laps": [], "channels": [], "axis": "time", "offset": -1, "limit": 1})",
              "invalid value: integer `-1`, expected usize"),
        fails(R"({"laps": [], "channels": [], "axis": "time", "offset": 0, "limit": 10.0})",
              "invalid type: floating point `10.0`, expected usize", whole_float),
        fails(R"({"laps": [], "channels": [], "axis": "lap", "offset": 0, "limit": 1})",
              "unknown variant `lap`, expected one of `time`, `distance`, `track_distance`"),
        fails(R"({"laps": [], "channels": [], "axis": "Time", "offset": 0, "limit": 1})",
              "unknown variant `Time`, expected one of `time`, `distance`, `track_distance`"),
    };
    return cases;
}

// The two accepted shapes are told apart by their keys alone: predefined on its own, or system
// together with name. No tag names the shape.
const std::vector<RecordCase>& channel_selection_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"predefined": "throttle"})", R"({"predefined":"throttle"})"),
        reads(speed, R"({"system":"Logger","name":"Speed"})"),
    };
    return cases;
}

// Kept apart from the accepted shapes because the schema test passes an extra argument for this
// table. The message is the same for a missing name, a surplus key, an array and a bare string,
// since it reports only that no variant matched and not why each one failed.
const std::vector<RecordCase>& channel_selection_refusals() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"system": "Logger"})",
              "data did not match any variant of untagged enum ChannelSelection"),
        fails(R"({"predefined": "throttle", "name": "x"})",
              "data did not match any variant of untagged enum ChannelSelection"),
        fails(R"(["Logger", "Speed"])",
              "data did not match any variant of untagged enum ChannelSelection"),
        fails(R"("Speed")", "data did not match any variant of untagged enum ChannelSelection"),
    };
    return cases;
}

// The second case spells out a null snapshot and gets it back as null; the missing lap is an error
// and is not filled in.
const std::vector<RecordCase>& reference_source_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"source": $1})", "missing field `lap`"),
        reads(R"({"source": $1, "snapshot": null, "lap": $2})",
              R"({"source":$1,"snapshot":null,"lap":$2})"),
    };
    return cases;
}

// Source and laps are both present, so the surplus reference is the only thing wrong with this
// input. The message lists the allowed fields in declared order, and adding or renaming a field
// changes this text.
const std::vector<RecordCase>& outing_laps_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"source": $1, "laps": [], "reference": $2})",
              "unknown field `reference`, expected one of `source`, `snapshot`, `laps`"),
    };
    return cases;
}

// The absent snapshot appears in the output as null between source and selection. A null selection
// is refused as a wrong type, not treated as absent. The input holding only a snapshot lacks both
// source and selection, and the error names source, the first of the two.
const std::vector<RecordCase>& lap_analysis_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"source": $1, "selection": {"laps": [$2], "reference": $3}})",
              R"({"source":$1,"snapshot":null,"selection":{"laps":[$2],"reference":$3}})"),
        fails(R"({"source": $1, "selection": null})",
              "invalid type: null, expected struct Comparison"),
        fails(R"({"snapshot": null})", "missing field `source`"),
        fails(R"({"source": $1})", "missing field `selection`"),
    };
    return cases;
}

// The same selection that a comparison accepts is refused here. The message offers only laps, so
// it comes from the nested selection and not from the outer record, whose source is accepted.
// Nested errors carry no path to say so.
const std::vector<RecordCase>& optimal_analysis_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"source": $1, "selection": {"laps": [$2], "reference": $2}})",
              "unknown field `reference`, expected `laps`"),
    };
    return cases;
}

// Uses $2 for the lap because the inputs that embed this text already use $1 for their source. It
// leaves out reference, so the expected outputs must contain a null one.
const std::string lap_channels_selection =
    R"({"laps": [$2], "channels": [], "axis": "time", "offset": 0, "limit": 5})";

// The first input lacks both destination and format, and the error names destination. In the
// second, three values absent from the input turn up in the output: a null snapshot, a null
// reference inside the selection and an empty math list.
const std::vector<RecordCase>& lap_export_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"source": $1, "selection": )" + lap_channels_selection + "}",
              "missing field `destination`"),
        reads(
            R"({"source": $1, "destination": "/tmp/a.zip", "format": "json", "selection": )" +
                lap_channels_selection + "}",
            R"({"source":$1,"snapshot":null,"destination":"/tmp/a.zip","format":"json","selection":{"laps":[$2],"reference":null,"channels":[],"axis":"time","offset":0,"limit":5},"math":[]})"),
    };
    return cases;
}

// Here math is given as an empty list and comes back as one, while the lap export above gets the
// same output value by leaving it out.
const std::vector<RecordCase>& lap_channel_query_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"source": $1, "selection": )" + lap_channels_selection + R"(, "math": []})",
            R"({"source":$1,"snapshot":null,"selection":{"laps":[$2],"reference":null,"channels":[],"axis":"time","offset":0,"limit":5},"math":[]})"),
    };
    return cases;
}

// Names and script objects may stand side by side in one aggregations list. A script given by path
// alone is written with a null script_revision and empty arguments. A wrongly cased "Mean" gets no
// list of known names, because an entry is an untagged choice and the error only says that no
// variant matched. An unknown key such as window is refused in the same way.
const std::vector<RecordCase>& aggregate_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"source": $1, "offset": 0, "count": 9, "channels": [], "aggregations": ["mean", "max", {"script": "a.luau"}]})",
            R"({"source":$1,"snapshot":null,"offset":0,"count":9,"channels":[],"aggregations":["mean","max",{"script":"a.luau","script_revision":null,"arguments":{}}],"math":[]})"),
        reads(
            R"({"source": $1, "offset": 0, "count": 9, "channels": [], "aggregations": []})",
            R"({"source":$1,"snapshot":null,"offset":0,"count":9,"channels":[],"aggregations":[],"math":[]})"),
        fails(
            R"({"source": $1, "offset": 0, "count": 9, "channels": [], "aggregations": ["Mean"]})",
            "data did not match any variant of untagged enum AggregationArgument"),
        fails(
            R"({"source": $1, "offset": 0, "count": 9, "channels": [], "aggregations": [{"script": "a", "window": 3}]})",
            "data did not match any variant of untagged enum AggregationArgument"),
    };
    return cases;
}

// A format may be a plain name or an object with the name as its single key and null as its value;
// {"csv": null} is written back as "csv". The remaining cases break that form one way at a time:
// true in place of null, no key at all, and null in place of the whole format.
const std::vector<RecordCase>& export_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"source": $1, "destination": "/tmp/a.zip"})", "missing field `format`"),
        fails(
            R"({"source": $1, "destination": "/tmp/a.zip", "format": "xml", "offset": 0, "count": 1, "channels": []})",
            "unknown variant `xml`, expected `csv` or `json`"),
        reads(
            R"({"source": $1, "destination": "/tmp/a.zip", "format": {"csv": null}, "offset": 0, "count": 1, "channels": []})",
            R"({"source":$1,"snapshot":null,"destination":"/tmp/a.zip","format":"csv","offset":0,"count":1,"channels":[],"math":[]})",
            unit_object_form),
        fails(
            R"({"source": $1, "destination": "/tmp/a.zip", "format": {"csv": true}, "offset": 0, "count": 1, "channels": []})",
            "invalid type: boolean `true`, expected unit"),
        fails(
            R"({"source": $1, "destination": "/tmp/a.zip", "format": {}, "offset": 0, "count": 1, "channels": []})",
            "invalid value: map, expected map with a single key"),
        fails(
            R"({"source": $1, "destination": "/tmp/a.zip", "format": null, "offset": 0, "count": 1, "channels": []})",
            "invalid type: null, expected string or map"),
    };
    return cases;
}

// A start of 20 with an end of 10 reads, so the order of the two is not a condition of reading.
// The whole numbers come back as 20.0 and 10.0 because both fields hold floating point values. The
// filters list may be empty but not absent.
const std::vector<RecordCase>& event_query_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"source": $1, "start": 20, "end": 10, "offset": 0, "limit": 5, "filters": []})",
            R"({"source":$1,"snapshot":null,"start":20.0,"end":10.0,"offset":0,"limit":5,"filters":[]})"),
        fails(R"({"source": $1, "start": 0, "end": 1, "offset": 0, "limit": 5})",
              "missing field `filters`"),
    };
    return cases;
}

// Text is required even when empty, while min_value, max_value and unit are written as null when
// absent. Values are not converted: the number 3 is no type name, and the string "12" is no
// min_value.
const std::vector<RecordCase>& event_filter_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"types": ["lap"], "text": "", "min_value": null})",
              R"({"types":["lap"],"text":"","min_value":null,"max_value":null,"unit":null})"),
        fails(R"({"type": ["lap"], "text": ""})",
              "unknown field `type`, expected one of `types`, `text`, `min_value`, `max_value`, "
              "`unit`"),
        fails(R"({"types": ["lap"]})", "missing field `text`"),
        fails(R"({"types": ["lap", 3], "text": ""})",
              "invalid type: integer `3`, expected a string"),
        fails(R"({"types": [], "text": "", "min_value": "12"})",
              R"(invalid type: string "12", expected f64)"),
    };
    return cases;
}

// Only a JSON boolean will do for sectors; neither 1 nor the string "true" is converted.
const std::vector<RecordCase>& lap_list_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"source": $1, "offset": 0, "limit": 5, "sectors": false})",
              R"({"source":$1,"snapshot":null,"offset":0,"limit":5,"sectors":false})"),
        fails(R"({"source": $1, "offset": 0, "limit": 5, "sectors": 1})",
              "invalid type: integer `1`, expected a boolean"),
        fails(R"({"source": $1, "offset": 0, "limit": 5, "sectors": "true"})",
              R"(invalid type: string "true", expected a boolean)"),
    };
    return cases;
}

using lap_queries::Channels;
using lap_queries::ChannelSelection;
using lap_queries::Comparison;
using lap_queries::Optimal;
using lap_queries::OutingLaps;
using lap_queries::ReferenceSource;

// The template argument must name the codec kind that fits the type: Record for plain records,
// UntaggedEnum for the channel choice. Both channel choice tables go through the same reader, so a
// case could sit in either one as far as this test goes.
TEST(LapAnalysisArgumentsTest, ReadAndWriteByTheirTables) {
    expect_record_cases<Record<Optimal>>(lap_selection_cases());
    expect_record_cases<Record<Comparison>>(comparison_cases());
    expect_record_cases<Record<Channels>>(channels_cases());
    expect_record_cases<UntaggedEnum<ChannelSelection>>(channel_selection_cases());
    expect_record_cases<UntaggedEnum<ChannelSelection>>(channel_selection_refusals());
    expect_record_cases<Record<ReferenceSource>>(reference_source_cases());
    expect_record_cases<Record<OutingLaps>>(outing_laps_cases());
    expect_record_cases<Record<telemetry::ComparisonAnalysis>>(lap_analysis_cases());
    expect_record_cases<Record<telemetry::OptimalAnalysis>>(optimal_analysis_cases());
    expect_record_cases<Record<telemetry::LapExportArguments>>(lap_export_cases());
    expect_record_cases<Record<telemetry::LapChannelArguments>>(lap_channel_query_cases());
    expect_record_cases<Record<telemetry::AggregateArguments>>(aggregate_cases());
    expect_record_cases<Record<telemetry::ExportArguments>>(export_cases());
    expect_record_cases<Record<telemetry::EventArguments>>(event_query_cases());
    expect_record_cases<Record<telemetry::EventFilter>>(event_filter_cases());
    expect_record_cases<Record<telemetry::LapArguments>>(lap_list_cases());
}

// Uses the tables of the test above with the same codec kinds, so a case added to a table is put
// to the schema as well. A new table has to be listed in both tests.
TEST(LapAnalysisArgumentsTest, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<Record<Optimal>>(lap_selection_cases()),
        probe<Record<Comparison>>(comparison_cases()),
        probe<Record<Channels>>(channels_cases()),
        probe<UntaggedEnum<ChannelSelection>>(channel_selection_cases()),
        // An array is never a channel choice, and the schema says so too.
        probe<UntaggedEnum<ChannelSelection>>(channel_selection_refusals(), false),
        probe<Record<ReferenceSource>>(reference_source_cases()),
        probe<Record<OutingLaps>>(outing_laps_cases()),
        probe<Record<telemetry::ComparisonAnalysis>>(lap_analysis_cases()),
        probe<Record<telemetry::OptimalAnalysis>>(optimal_analysis_cases()),
        probe<Record<telemetry::LapExportArguments>>(lap_export_cases()),
        probe<Record<telemetry::LapChannelArguments>>(lap_channel_query_cases()),
        probe<Record<telemetry::AggregateArguments>>(aggregate_cases()),
        probe<Record<telemetry::ExportArguments>>(export_cases()),
        probe<Record<telemetry::EventArguments>>(event_query_cases()),
        probe<Record<telemetry::EventFilter>>(event_filter_cases()),
        probe<Record<telemetry::LapArguments>>(lap_list_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records
