/*
 * Checks how the telemetry argument types are read from JSON and written back, using tables that
 * pair an input text with either the text written after reading it or the exact error message.
 * Each table is a function-local static returned by reference. Two tests go through the same
 * tables, one with the readers and writers and one with the schema check, so a case added to a
 * table reaches both. A separate test covers the resolved aggregation, which can be written but
 * not read back. In the texts `$1`, `$2` and `$3` mark the places of UUIDs.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/telemetry/batch_arguments.hpp"
#include "kelvanor-application/records/telemetry/lap_channel_arguments.hpp"
#include "kelvanor-application/records/telemetry/optimal_export.hpp"
#include "kelvanor-application/records/telemetry/resample_export_arguments.hpp"
#include "kelvanor-application/records/telemetry/script_export.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::telemetry {
namespace {

using namespace kelvanor::application::testing;

// Arguments come back sorted by key and with integers as floating point: `k`, `m`, `a`, `c` are
// written as `a`, `c`, `k`, `m`, and 3 becomes 3.0. A channel argument is keyed by `system` and
// `channel`, so `system` with `name` matches no variant here, although the channel lists in
// raw_cases do use `name`.
const std::vector<RecordCase>& math_definition_cases() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and both table-driven tests see one set of cases. In positional input, trailing fields
    // with a default may be left out: two elements are enough, since `script_revision` becomes
    // null and `arguments` becomes {}. One element is too few because `script`, at index 1, has no
    // default, and that index is the length the message reports.
    static const std::vector<RecordCase> cases = {
        reads(R"({"name": "G", "script": "g.luau"})",
              R"({"name":"G","script":"g.luau","script_revision":null,"arguments":{}})"),
        reads(R"(["G", "g.luau"])",
              R"({"name":"G","script":"g.luau","script_revision":null,"arguments":{}})"),
        fails(R"(["G"])", "invalid length 1, expected struct MathDefinition with 4 elements"),
        reads(
            R"({"name": "G", "script": "g", "arguments": {"k": 3, "m": -1.5, "a": {"predefined": "throttle"},
                  "c": {"system": "Logger", "channel": "Brake Front"}}})",
            R"({"name":"G","script":"g","script_revision":null,"arguments":{"a":{"predefined":"throttle"},)"
            R"("c":{"system":"Logger","channel":"Brake Front"},"k":3.0,"m":-1.5}})"),
        fails(
            R"({"name": "G", "script": "g", "arguments": {"x": {"system": "Logger", "name": "B"}}})",
            "data did not match any variant of untagged enum MathArgument"),
        fails(
            R"({"name": "G", "script": "g", "arguments": {"x": {"predefined": "a", "channel": "b"}}})",
            "data did not match any variant of untagged enum MathArgument"),
        fails(R"({"name": "G", "script": "g", "arguments": {"x": "3"}})",
              "data did not match any variant of untagged enum MathArgument"),
        fails(R"({"name": "G", "script": "g", "unit": "g"})",
              "unknown field `unit`, expected one of `name`, `script`, `script_revision`, "
              "`arguments`"),
        fails(R"({"script": "g"})", "missing field `name`"),
    };
    return cases;
}

// An untagged enum has no key naming its variant, so when no variant fits, the error can't say
// which one was meant. An unknown name, a stray `name` key and an array as an argument value
// therefore end in the same message, and a reason found deeper down, such as the unknown key, is
// lost.
const std::vector<RecordCase>& aggregation_argument_cases() {
    // A built-in aggregation is a plain string, also accepted as an object with a null value, and
    // is written as the string. A script aggregation may be keyed or positional and is written
    // keyed, with its defaults filled in and its arguments sorted: `t`, `p`, `r` go out as `p`,
    // `r`, `t`.
    static const std::vector<RecordCase> cases = {
        reads(R"("mean")", R"("mean")"),
        reads(R"({"mean": null})", R"("mean")", unit_object_form),
        fails(R"("mode")", "data did not match any variant of untagged enum AggregationArgument"),
        reads(R"({"script": "agg.luau"})",
              R"({"script":"agg.luau","script_revision":null,"arguments":{}})"),
        reads(R"(["agg.luau"])", R"({"script":"agg.luau","script_revision":null,"arguments":{}})",
              positional_form),
        fails(R"({"script": "agg.luau", "name": "x"})",
              "data did not match any variant of untagged enum AggregationArgument"),
        reads(
            R"({"script": "a", "arguments": {"t": 0.05, "p": {"predefined": "throttle"}, "r": {"system": "L", "channel": "B"}}})",
            R"({"script":"a","script_revision":null,"arguments":{"p":{"predefined":"throttle"},)"
            R"("r":{"system":"L","channel":"B"},"t":0.05}})"),
        fails(R"({"script": "a", "arguments": {"t": []}})",
              "data did not match any variant of untagged enum AggregationArgument"),
    };
    return cases;
}

// A record without fields reads from both an empty object and an empty array, and is written as
// {}. Null is not taken as empty. With no field names to list, the unknown-field message gets its
// own ending, "there are no fields".
const std::vector<RecordCase>& empty_cases() {
    static const std::vector<RecordCase> cases = {
        reads("{}", "{}"),
        reads("[]", "{}"),
        fails(R"({"organization_id": "o"})",
              "unknown field `organization_id`, there are no fields"),
        fails("[1, 2]", "invalid length 2, expected fewer elements in array"),
        fails("null", "invalid type: null, expected struct Empty"),
    };
    return cases;
}

// The six positions are source, snapshot, offset, limit, channels, math. Five elements read,
// because `math` falls back to an empty list; four fail at index 4, because `channels` has no
// default. The positional form also works one level down: the channel ["math", "Combined G"] is
// written as an object with `system` and `name`.
const std::vector<RecordCase>& raw_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"source": $1, "offset": 0, "limit": 100, "channels": []})",
              R"({"source":$1,"snapshot":null,"offset":0,"limit":100,"channels":[],"math":[]})"),
        reads(
            R"([$1, null, 0, 1, [["math", "Combined G"]]])",
            R"({"source":$1,"snapshot":null,"offset":0,"limit":1,"channels":[{"system":"math","name":"Combined G"}],"math":[]})"),
        fails(R"([$1, null, 0, 1])",
              "invalid length 4, expected struct RawArguments with 6 elements"),
        fails(R"([$1, null, 0, 1, [], [], 7])",
              "invalid length 7, expected fewer elements in array"),
        // The elements a field takes are read first: a bad one among them is what is said.
        fails(R"([$1, null, -1, 1, [], [], 7])", "invalid value: integer `-1`, expected usize"),
        fails(R"({"source": $1, "offset": -1, "limit": 1, "channels": []})",
              "invalid value: integer `-1`, expected usize"),
        fails(
            R"({"source": $1, "offset": 0, "limit": 1, "channels": [{"system": "Logger", "name": "B", "unit": "bar"}]})",
            "unknown field `unit`, expected `system` or `name`"),
    };
    return cases;
}

// `max_points` has no default, so leaving it out is an error rather than a request for every
// point. The second case gives a snapshot id and shows that it is kept, where the raw cases cover
// the null one.
const std::vector<RecordCase>& plot_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"source": $1, "offset": 0, "count": 1, "channels": []})",
              "missing field `max_points`"),
        reads(
            R"({"source": $1, "snapshot": $2, "offset": 0, "count": 1, "max_points": 2, "channels": []})",
            R"({"source":$1,"snapshot":$2,"offset":0,"count":1,"max_points":2,"channels":[],"math":[]})"),
    };
    return cases;
}

// `sectors` must be stated in both forms: the keyed input without it fails by name, and the
// positional one fails at index 4. The number 1 is not converted to true.
const std::vector<RecordCase>& lap_arguments_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"source": $1, "offset": 0, "limit": 1})", "missing field `sectors`"),
        fails(R"({"source": $1, "offset": 0, "limit": 1, "sectors": 1})",
              "invalid type: integer `1`, expected a boolean"),
        reads(R"([$1, null, 0, 1, true])",
              R"({"source":$1,"snapshot":null,"offset":0,"limit":1,"sectors":true})"),
        fails(R"([$1, null, 0, 1])",
              "invalid length 4, expected struct LapArguments with 5 elements"),
    };
    return cases;
}

// Shared by selection_cases and lap_channel_cases, which splice it into larger texts. Their tables
// are built on the first call from a test body, after this string has been initialized. A
// namespace-scope table placed above it would copy it before it is built.
const std::string channels_selection =
    R"({"laps": [$1], "channels": [{"predefined": "speed"}], "axis": "time", "offset": 0, "limit": 10})";
// The written form of channels_selection. It differs in spacing and in the added
// `"reference":null`, which the input leaves out, so a change to one string needs the matching
// change in the other.
const std::string channels_written =
    R"({"laps":[$1],"reference":null,"channels":[{"predefined":"speed"}],"axis":"time","offset":0,"limit":10})";

// `query` names the variant. For lap_channels and compare_laps the data sits under `selection`, so
// a `laps` key directly beside `query` is unknown. For resampled, events and aggregate the fields
// stand next to `query` itself. In positional form the variant name comes first and the data
// follows.
const std::vector<RecordCase>& selection_cases() {
    // Positional lengths leave the variant name out: ["lap_channels"] alone is length 0, and two
    // elements after the name are length 2. Elements are read before the surplus is noticed, so
    // ["lap_channels", {}, {}] complains about the missing `laps` in the first object, not about
    // the second. Likewise the seven-element selection reports its length only when the six it
    // needs are good; with -1 as the offset, that value is reported instead.
    static const std::vector<RecordCase> cases = {
        reads(R"({"query": "inspect", "anything": [1]})", R"({"query":"inspect"})",
              "the schema closes the object of a variant without data"),
        reads(R"({"query": "lap_channels", "selection": )" + channels_selection + "}",
              R"({"query":"lap_channels","selection":)" + channels_written + "}"),
        reads(R"(["lap_channels", )" + channels_selection + "]",
              R"({"query":"lap_channels","selection":)" + channels_written + "}"),
        fails(R"(["lap_channels"])",
              "invalid length 0, expected struct variant Selection::LapChannels with 1 element"),
        fails(R"(["lap_channels", )" + channels_selection + ", {}]",
              "invalid length 2, expected 1 element in sequence"),
        fails(R"(["lap_channels", {}, {}])", "missing field `laps`"),
        fails(R"({"query": "lap_channels", "selection": [[$1], null, [], "time", 0, 1, 9]})",
              "invalid length 7, expected 6 elements in sequence"),
        fails(R"({"query": "lap_channels", "selection": [[$1], null, [], "time", -1, 1, 9]})",
              "invalid value: integer `-1`, expected usize"),
        fails(
            R"({"query": "lap_channels", "selection": {"laps": [], "channels": [], "offset": 0, "limit": 1}})",
            "missing field `axis`"),
        fails(R"({"query": "lap_channels", "laps": []})",
              "unknown field `laps`, expected `selection`"),
        reads(R"({"query": "compare_laps", "selection": {"laps": [$1], "reference": $2}})",
              R"({"query":"compare_laps","selection":{"laps":[$1],"reference":$2}})"),
        reads(
            R"({"query": "resampled", "start": 0, "step": 0.5, "count": 3, "interpolation": {"previous": {}}, "channels": []})",
            R"({"query":"resampled","start":0.0,"step":0.5,"count":3,"interpolation":"previous","channels":[]})",
            unit_object_form),
        fails(
            R"({"query": "resampled", "start": 0, "step": 0.5, "count": 3, "interpolation": "nearest", "channels": []})",
            "unknown variant `nearest`, expected `linear` or `previous`"),
        reads(
            R"({"query": "events", "start": 0, "end": 1, "offset": 0, "limit": 5, "filters": [{"types": [], "text": ""}]})",
            R"({"query":"events","start":0.0,"end":1.0,"offset":0,"limit":5,"filters":[{"types":[],"text":"","min_value":null,"max_value":null,"unit":null}]})"),
        fails(
            R"({"query": "aggregate", "offset": 0, "count": 1, "channels": [], "aggregations": ["nope"]})",
            "data did not match any variant of untagged enum AggregationArgument"),
    };
    return cases;
}

// `snapshot` may be left out of an object, where it is written as null, but not out of an array:
// [$1] is refused at index 1. This differs from MathDefinition, whose trailing `script_revision`
// may be missing in both forms, so the two kinds of optional field should not be swapped without
// checking these cases.
const std::vector<RecordCase>& source_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"source": $1})", R"({"source":$1,"snapshot":null})"),
        fails(R"({"source": $1, "extra": 1})",
              "unknown field `extra`, expected `source` or `snapshot`"),
        fails(R"([$1])", "invalid length 1, expected struct SourceArguments with 2 elements"),
    };
    return cases;
}

// Here `reference` is required inside the selection, while the lap channel selection takes it as
// optional and writes null. Missing fields are reported in declared order: an object holding just
// `snapshot` lacks both `source` and `selection`, and `source` is the one named.
const std::vector<RecordCase>& comparison_analysis_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"source": $1, "selection": {"laps": [$2], "reference": $3}})",
              R"({"source":$1,"snapshot":null,"selection":{"laps":[$2],"reference":$3}})"),
        fails(R"({"source": $1, "selection": {"laps": [$2]}})", "missing field `reference`"),
        fails(R"({"snapshot": null})", "missing field `source`"),
        fails(R"({"source": $1})", "missing field `selection`"),
    };
    return cases;
}

// A bad value is reported ahead of missing fields. The last input has no `count`, `channels` or
// `aggregations`, yet the message is about the offset of -1, because the values present are read
// before absent fields are looked for. Positionally, six of the seven elements suffice, as `math`
// has a default; with five, `aggregations` at index 5 is missing.
const std::vector<RecordCase>& aggregate_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"([$1, null, 0, 10, [], ["min", "max"]])",
            R"({"source":$1,"snapshot":null,"offset":0,"count":10,"channels":[],"aggregations":["min","max"],"math":[]})"),
        fails(R"([$1, null, 0, 10, []])",
              "invalid length 5, expected struct AggregateArguments with 7 elements"),
        fails(R"({"source": $1, "offset": -1})", "invalid value: integer `-1`, expected usize"),
    };
    return cases;
}

// `types` must be present and must be a list. An empty list reads, but null does not count as one.
// The limits and the unit are optional and are written as null when absent, so the output has all
// five keys whatever the input left out.
const std::vector<RecordCase>& event_filter_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"types": null, "text": ""})", "invalid type: null, expected a sequence"),
        reads(R"({"types": [], "text": "", "min_value": 3})",
              R"({"types":[],"text":"","min_value":3.0,"max_value":null,"unit":null})"),
        fails(R"({"text": ""})", "missing field `types`"),
    };
    return cases;
}

// `start` and `step` are floating point, so 0 and 1 are written as 0.0 and 1.0, while `count` is a
// whole number and refuses 1.5. That input also lacks `interpolation` and `channels`, but the bad
// value is found first. `interpolation` has no default, so a caller has to choose one.
const std::vector<RecordCase>& resampled_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"source": $1, "start": 0, "step": 1, "count": 2, "interpolation": "linear", "channels": []})",
            R"({"source":$1,"snapshot":null,"start":0.0,"step":1.0,"count":2,"interpolation":"linear","channels":[],"math":[]})"),
        fails(R"({"source": $1, "start": 0, "step": 1, "count": 2, "channels": []})",
              "missing field `interpolation`"),
        fails(R"({"source": $1, "start": 0, "step": 1, "count": 1.5})",
              "invalid type: floating point `1.5`, expected usize"),
    };
    return cases;
}

// Seven of the eight positions are given and `math` falls back to an empty list. The xml input
// also lacks `offset`, `count` and `channels`; the unknown format is still what gets reported,
// since it is met while reading the values.
const std::vector<RecordCase>& export_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"([$1, null, "/tmp/x.zip", "json", 0, 1, []])",
            R"({"source":$1,"snapshot":null,"destination":"/tmp/x.zip","format":"json","offset":0,"count":1,"channels":[],"math":[]})"),
        fails(R"({"source": $1, "destination": "/x", "format": "xml"})",
              "unknown variant `xml`, expected `csv` or `json`"),
    };
    return cases;
}

// A binding holds exactly one of its keys. A number given as text, two keys together and a bare
// number without a key all fit no variant and so share one message. `overrides` is required here,
// even if empty, whereas script_export_cases shows it defaulting to {}.
const std::vector<RecordCase>& preview_cases() {
    // `overrides` is a map with free key names, not a record, so it has no positional form and []
    // is refused. The records inside it do have one: {"channel": ["L", "B"]} is written with
    // `system` and `name`. The keys come out sorted, `c` before `k`, and 3 becomes 3.0. The
    // seven-element array stops at index 7, where `max_points` is missing.
    static const std::vector<RecordCase> cases = {
        fails(R"({"source": $1, "script": "s", "max_points": 1})", "missing field `overrides`"),
        fails(R"({"source": $1, "script": "s", "overrides": [], "max_points": 1})",
              "invalid type: sequence, expected a map"),
        reads(
            R"({"source": $1, "script": "s", "overrides": {"k": {"number": 3}, "c": {"channel": ["L", "B"]}}, "max_points": 1})",
            R"({"source":$1,"snapshot":null,"script":"s","path":null,"lap":null,"reference":null,)"
            R"("overrides":{"c":{"channel":{"system":"L","name":"B"}},"k":{"number":3.0}},"max_points":1})",
            positional_form),
        fails(
            R"({"source": $1, "script": "s", "overrides": {"k": {"number": "0.2"}}, "max_points": 1})",
            "data did not match any variant of untagged enum Binding"),
        fails(
            R"({"source": $1, "script": "s", "overrides": {"k": {"number": 1, "predefined": "t"}}, "max_points": 1})",
            "data did not match any variant of untagged enum Binding"),
        fails(R"({"source": $1, "script": "s", "overrides": {"k": 0.2}, "max_points": 1})",
              "data did not match any variant of untagged enum Binding"),
        fails(R"([$1, null, "s", null, null, null, {}])",
              "invalid length 7, expected struct PreviewArguments with 8 elements"),
    };
    return cases;
}

// The fields resemble those of PreviewArguments but are declared in another order: `reference`
// comes before `script` here and after `lap` there. A positional input for one therefore does not
// fit the other. A missing `overrides` becomes {}, yet an array in its place is still an error.
const std::vector<RecordCase>& script_export_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"source": $1, "script": "s", "destination": "/x.zip", "format": "csv"})",
            R"({"source":$1,"snapshot":null,"reference":null,"script":"s","path":null,"lap":null,"overrides":{},"destination":"/x.zip","format":"csv"})"),
        fails(R"({"source": $1, "script": "s", "destination": "/x.zip"})",
              "missing field `format`"),
        fails(
            R"({"source": $1, "script": "s", "overrides": [], "destination": "/x.zip", "format": "csv"})",
            "invalid type: sequence, expected a map"),
    };
    return cases;
}

// This selection has no `laps`; the outings take their place beside it. Its `reference` is written
// last, after `limit`, while channels_written has it right after `laps`, so the expected text
// can't be shared. Format names match by exact case, which is why `CSV` is refused, and an unknown
// key such as `overwrite` is an error rather than being dropped.
const std::vector<RecordCase>& optimal_export_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"([[], {"channels": [], "axis": "time", "offset": 0, "limit": 1}, "/x"])",
              "invalid length 3, expected struct OptimalExport with 4 elements"),
        fails(
            R"({"outings": [], "selection": {"channels": [], "axis": "time", "offset": 0, "limit": 1}, "destination": "/x", "format": "CSV"})",
            "unknown variant `CSV`, expected `csv` or `json`"),
        fails(
            R"({"outings": [], "selection": {"channels": [], "axis": "time", "offset": 0, "limit": 1}, "destination": "/x", "format": "csv", "overwrite": true})",
            "unknown field `overwrite`, expected one of `outings`, `selection`, `destination`, "
            "`format`"),
        reads(
            R"({"outings": [], "selection": {"channels": [], "axis": "time", "offset": 0, "limit": 1}, "destination": "/x", "format": "csv"})",
            R"({"outings":[],"selection":{"channels":[],"axis":"time","offset":0,"limit":1,"reference":null},"destination":"/x","format":"csv"})"),
    };
    return cases;
}

// The second position is `snapshot`, not `selection`. An array that goes straight from the source
// to the selection therefore has its map read as a snapshot id, which explains the message about a
// UUID. A null has to stand between them.
const std::vector<RecordCase>& lap_channel_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"source": $1, "selection": )" + channels_selection + "}",
              R"({"source":$1,"snapshot":null,"selection":)" + channels_written + R"(,"math":[]})"),
        fails(R"([$1, )" + channels_selection + "]",
              "invalid type: map, expected a formatted UUID string"),
        fails(R"({"source": $1, "limit": 1})",
              "unknown field `limit`, expected one of `source`, `snapshot`, `selection`, `math`"),
    };
    return cases;
}

// `snippet` must be given but may be empty: the reader accepts "" and puts no condition on the
// text. The nested selection is the tagged enum of selection_cases, here in its variant without
// data.
const std::vector<RecordCase>& evaluate_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"source": $1, "selection": {"query": "inspect"}, "snippet": ""})",
            R"({"source":$1,"snapshot":null,"selection":{"query":"inspect"},"snippet":"","math":[]})"),
        fails(R"({"source": $1, "selection": {"query": "inspect"}})", "missing field `snippet`"),
    };
    return cases;
}

// A default covers an absent field, not a null one: leaving out `math` gives an empty list, while
// `"math": null` is refused. Each query carries its own `source` and `snapshot`, and `math` is
// given once for the whole batch.
const std::vector<RecordCase>& batch_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"queries": []})", R"({"queries":[],"math":[]})",
              "the schema asks for one to sixteen queries; the batch operation refuses the rest"),
        fails(R"({"queries": [], "math": null})", "invalid type: null, expected a sequence"),
        reads(
            R"({"queries": [{"source": $1, "selection": {"query": "laps", "offset": 0, "limit": 1, "sectors": false}}]})",
            R"({"queries":[{"source":$1,"snapshot":null,"selection":{"query":"laps","offset":0,"limit":1,"sectors":false}}],"math":[]})"),
    };
    return cases;
}

// The reader refuses 2.0 as an offset because it is a floating point number, even though its value
// is whole. JSON Schema counts 2.0 as an integer, so this case carries the `whole_float` note. In
// the other direction there is no such strictness: the integers 10 and 20 are taken for `start`
// and `end` and written as 10.0 and 20.0.
const std::vector<RecordCase>& event_arguments_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"source": $1, "snapshot": null, "start": 10, "end": 20, "offset": 0, "limit": 1, "filters": []})",
            R"({"source":$1,"snapshot":null,"start":10.0,"end":20.0,"offset":0,"limit":1,"filters":[]})"),
        fails(R"({"source": $1, "start": 10, "end": 20, "offset": 2.0, "limit": 1, "filters": []})",
              "invalid type: floating point `2.0`, expected usize", whole_float),
    };
    return cases;
}

// The resolved form exists for output alone. It is written under the same `script` key that a
// script argument uses, but with an object as the value instead of a string, so reading the
// written text back has to fail rather than yield a different variant.
TEST(TelemetryRecordsTest, ResolvedAggregationIsWrittenUnderScriptAndNeverRead) {
    AggregationArgument resolved{
        ResolvedAggregation{Json{{"path", "agg.luau"}, {"inputs", Json::object()}}}};
    // The object keeps the order in which it was built, `path` before `inputs`, which is not
    // alphabetical, unlike the sorted argument maps in the tables.
    EXPECT_EQ(written_text(UntaggedEnum<AggregationArgument>::write(resolved)),
              R"({"script":{"path":"agg.luau","inputs":{}}})");
    // Read back, the same object is a script argument with an unknown key, which no variant takes.
    EXPECT_EQ(read_value<UntaggedEnum<AggregationArgument>>(
                  UntaggedEnum<AggregationArgument>::write(resolved))
                  .error(),
              "data did not match any variant of untagged enum AggregationArgument");
    const Json schema = root_schema_document<UntaggedEnum<AggregationArgument>>();
    // Two alternatives for the two forms that can be read, a plain name and a script with
    // arguments. A third one would mean that the schema offers callers the resolved form, which
    // the reader refuses.
    EXPECT_EQ(schema["anyOf"].size(), 2u);
}

// The wrapper chooses how a type is read: `Record` for structs with named fields, `TaggedEnum`
// when a key names the variant, `UntaggedEnum` when the shape alone decides. The error texts in a
// table depend on that choice, so table and wrapper have to change together.
TEST(TelemetryRecordsTest, ReadAndWriteByTheirTables) {
    expect_record_cases<Record<math::MathDefinition>>(math_definition_cases());
    expect_record_cases<UntaggedEnum<AggregationArgument>>(aggregation_argument_cases());
    expect_record_cases<Record<Empty>>(empty_cases());
    expect_record_cases<Record<RawArguments>>(raw_cases());
    expect_record_cases<Record<PlotArguments>>(plot_cases());
    expect_record_cases<Record<LapArguments>>(lap_arguments_cases());
    expect_record_cases<TaggedEnum<Selection>>(selection_cases());
    expect_record_cases<Record<SourceArguments>>(source_cases());
    expect_record_cases<Record<ComparisonAnalysis>>(comparison_analysis_cases());
    expect_record_cases<Record<AggregateArguments>>(aggregate_cases());
    expect_record_cases<Record<EventFilter>>(event_filter_cases());
    expect_record_cases<Record<ResampledArguments>>(resampled_cases());
    expect_record_cases<Record<ExportArguments>>(export_cases());
    expect_record_cases<Record<PreviewArguments>>(preview_cases());
    expect_record_cases<Record<script_exports::ScriptExport>>(script_export_cases());
    expect_record_cases<Record<optimal::OptimalExport>>(optimal_export_cases());
    expect_record_cases<Record<LapChannelArguments>>(lap_channel_cases());
    expect_record_cases<Record<EvaluateArguments>>(evaluate_cases());
    expect_record_cases<Record<BatchArguments>>(batch_cases());
    expect_record_cases<Record<EventArguments>>(event_arguments_cases());
}

// Runs the same tables, with the same wrappers, against the schemas. A case whose schema and
// reader differ on purpose has a note as its third argument, as with the object of a variant
// without data. The list repeats the one in the test above, so a new table has to be added to
// both.
TEST(TelemetryRecordsTest, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<Record<math::MathDefinition>>(math_definition_cases()),
        probe<UntaggedEnum<AggregationArgument>>(aggregation_argument_cases()),
        probe<Record<Empty>>(empty_cases()),
        probe<Record<RawArguments>>(raw_cases()),
        probe<Record<PlotArguments>>(plot_cases()),
        probe<Record<LapArguments>>(lap_arguments_cases()),
        probe<TaggedEnum<Selection>>(selection_cases()),
        probe<Record<SourceArguments>>(source_cases()),
        probe<Record<ComparisonAnalysis>>(comparison_analysis_cases()),
        probe<Record<AggregateArguments>>(aggregate_cases()),
        probe<Record<EventFilter>>(event_filter_cases()),
        probe<Record<ResampledArguments>>(resampled_cases()),
        probe<Record<ExportArguments>>(export_cases()),
        probe<Record<PreviewArguments>>(preview_cases()),
        probe<Record<script_exports::ScriptExport>>(script_export_cases()),
        probe<Record<optimal::OptimalExport>>(optimal_export_cases()),
        probe<Record<LapChannelArguments>>(lap_channel_cases()),
        probe<Record<EvaluateArguments>>(evaluate_cases()),
        probe<Record<BatchArguments>>(batch_cases()),
        probe<Record<EventArguments>>(event_arguments_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::telemetry
