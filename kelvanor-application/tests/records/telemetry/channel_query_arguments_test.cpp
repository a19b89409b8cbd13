// Channel queries of one outing, script previews, exports and evaluations: the
// shared keys (source, snapshot, channels, math), their presence rules, and the
// refusals a malformed request meets before any work starts.
#include <gtest/gtest.h>

#include "kelvanor-application/records/analysis/analysis_records.hpp"
#include "kelvanor-application/records/telemetry/lap_channel_arguments.hpp"
#include "kelvanor-application/records/telemetry/resample_export_arguments.hpp"
#include "kelvanor-application/records/telemetry/script_export.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::telemetry {
namespace {

using namespace kelvanor::application::testing;

// The first two cases give the same members in a different order and are written alike, so key
// order does not matter in an object. `snapshot` may be absent or null, but `math` may only be
// absent: it then becomes an empty list, and an explicit null is refused. An offset of -1 is
// reported as a wrong value and 2.5 as a wrong type. A channel is an object with `system` and
// `name`, so neither a bare name nor an extra `unit` is accepted.
const std::vector<RecordCase>& raw_query_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"source": $1, "offset": 0, "limit": 100, "channels": []})",
              R"({"source":$1,"snapshot":null,"offset":0,"limit":100,"channels":[],"math":[]})"),
        reads(R"({"channels": [], "limit": 100, "snapshot": null, "offset": 0, "source": $1})",
              R"({"source":$1,"snapshot":null,"offset":0,"limit":100,"channels":[],"math":[]})"),
        fails(R"({"source": $1, "offset": 0, "limit": 100, "channels": [], "math": null})",
              "invalid type: null, expected a sequence"),
        fails(R"({"source": $1, "offset": -1, "limit": 100, "channels": []})",
              "invalid value: integer `-1`, expected usize"),
        fails(R"({"source": $1, "offset": 2.5, "limit": 100, "channels": []})",
              "invalid type: floating point `2.5`, expected usize"),
        fails(
            R"({"source": $1, "offset": 0, "limit": 1, "channels": [{"system": "Logger", "name": "Speed", "unit": "km/h"}]})",
            "unknown field `unit`, expected `system` or `name`"),
        fails(R"({"source": $1, "offset": 0, "limit": 1, "channels": ["Speed"]})",
              R"(invalid type: string "Speed", expected struct ChannelName)"),
        fails(R"({"source": 7, "offset": 0, "limit": 1, "channels": []})",
              "invalid type: integer `7`, expected a formatted UUID string"),
        fails(R"({"source": "not-a-uuid", "offset": 0, "limit": 1, "channels": []})",
              "UUID parsing failed: invalid group count: expected 5, found 3", uuid_text),
    };
    return cases;
}

// The record has seven members. Six elements fill all but `math`, which becomes an empty list;
// five also leave out `channels` and are refused. With only `source` given, the message names
// `offset` and not `snapshot`, although `snapshot` comes before it, because a missing snapshot is
// allowed in the object form.
const std::vector<RecordCase>& plot_query_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"source": $1, "offset": 0, "count": 10, "channels": []})",
              "missing field `max_points`"),
        fails(R"({"source": $1})", "missing field `offset`"),
        // The trailing math list may be left out of the array form; the snapshot may not.
        reads(
            R"([$1, null, 0, 10, 5, []])",
            R"({"source":$1,"snapshot":null,"offset":0,"count":10,"max_points":5,"channels":[],"math":[]})",
            positional_form),
        fails(R"([$1, null, 0, 10, 5])",
              "invalid length 5, expected struct PlotArguments with 7 elements"),
    };
    return cases;
}

// `start` is a floating point member, so 10 is written as 10.0, while `count` stays the integer 3.
// Of the interpolation names only `linear` and `previous` are known.
const std::vector<RecordCase>& resampled_query_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"source": $1, "start": 10, "step": 0.1, "count": 3, "interpolation": "previous", "channels": []})",
            R"({"source":$1,"snapshot":null,"start":10.0,"step":0.1,"count":3,"interpolation":"previous","channels":[],"math":[]})"),
        fails(
            R"({"source": $1, "start": 0, "step": 1, "count": 3, "interpolation": "cubic", "channels": []})",
            "unknown variant `cubic`, expected `linear` or `previous`"),
    };
    return cases;
}

// Arguments are written sorted by name: `gain`, `trim`, `pedal` go in and `gain`, `pedal`, `trim`
// come out. A bare number is a valid argument here, unlike in the overrides of a preview. The
// string `"2"` is not converted, and `{"system": "Logger"}` fails for want of its channel; both
// get the same general message, which does not say which shape came closest. An absent `arguments`
// is an empty map, but null is refused.
const std::vector<RecordCase>& math_channel_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"name": "G", "script": "g.luau", "script_revision": null})",
              R"({"name":"G","script":"g.luau","script_revision":null,"arguments":{}})"),
        fails(R"({"name": "G", "script": "g.luau", "arguments": null})",
              "invalid type: null, expected a map"),
        reads(
            R"({"name": "G", "script": "g", "arguments": {"gain": 2, "trim": 2.5, "pedal": {"predefined": "brake"}}})",
            R"({"name":"G","script":"g","script_revision":null,"arguments":{"gain":2.0,"pedal":{"predefined":"brake"},"trim":2.5}})"),
        fails(R"({"name": "G", "script": "g", "arguments": {"gain": "2"}})",
              "data did not match any variant of untagged enum MathArgument"),
        fails(R"({"name": "G", "script": "g", "arguments": {"front": {"system": "Logger"}}})",
              "data did not match any variant of untagged enum MathArgument"),
        fails(R"({"name": "G"})", "missing field `script`"),
        fails(R"({})", "missing field `name`"),
    };
    return cases;
}

// Unlike the preview selection of a batch, this record writes `path` back, as null when it is
// absent. `reference` is a plain UUID, so an object with a source and a lap is refused. An
// override nests its channel, as in `{"channel": {"system": ..., "name": ...}}`; the flat form
// with `system` and `channel` side by side matches no binding, and neither does a bare 2.
// `overrides` must be present even when it is empty.
const std::vector<RecordCase>& preview_script_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"source": $1, "script": "s", "overrides": {}, "max_points": 10})",
            R"({"source":$1,"snapshot":null,"script":"s","path":null,"lap":null,"reference":null,"overrides":{},"max_points":10})"),
        fails(R"({"source": $1, "script": "s", "max_points": 10})", "missing field `overrides`"),
        fails(R"({"source": $1, "script": "s", "overrides": {}})", "missing field `max_points`"),
        fails(
            R"({"source": $1, "script": "s", "overrides": {}, "max_points": 10, "reference": {"source": $1, "lap": $2}})",
            "invalid type: map, expected a formatted UUID string"),
        reads(
            R"({"source": $1, "script": "s", "overrides": {"front": {"channel": {"system": "Logger", "name": "Brake Front"}}}, "max_points": 1})",
            R"({"source":$1,"snapshot":null,"script":"s","path":null,"lap":null,"reference":null,"overrides":{"front":{"channel":{"system":"Logger","name":"Brake Front"}}},"max_points":1})"),
        fails(
            R"({"source": $1, "script": "s", "overrides": {"front": {"system": "Logger", "channel": "Brake Front"}}, "max_points": 1})",
            "data did not match any variant of untagged enum Binding"),
        fails(R"({"source": $1, "script": "s", "overrides": {"gain": 2}, "max_points": 1})",
              "data did not match any variant of untagged enum Binding"),
        fails(R"({"x": 1})",
              "unknown field `x`, expected one of `source`, `snapshot`, `script`, "
              "`path`, `lap`, `reference`, `overrides`, `max_points`"),
    };
    return cases;
}

// `reference` is the reverse of the preview's: here it is a structure, so a bare UUID string is
// refused. The second case leaves out both `overrides` and `destination`, and the message names
// `destination`, although the list of known keys puts `overrides` before it. An export may
// therefore omit its overrides where a preview may not.
const std::vector<RecordCase>& export_script_cases() {
    static const std::vector<RecordCase> cases = {
        fails(
            R"({"source": $1, "script": "s", "reference": $2, "destination": "/t/a.zip", "format": "csv"})",
            R"(invalid type: string $2, expected struct ReferenceSource)"),
        fails(R"({"source": $1, "script": "s"})", "missing field `destination`"),
        fails(R"({"x": 1})",
              "unknown field `x`, expected one of `source`, `snapshot`, "
              "`reference`, `script`, `path`, `lap`, `overrides`, `destination`, "
              "`format`"),
    };
    return cases;
}

// The second case lacks both `selection` and `snippet` and reports `selection`, the one that comes
// first in the list of known keys. Only one missing member is named at a time.
const std::vector<RecordCase>& evaluate_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"source": $1, "selection": {"query": "inspect"}})", "missing field `snippet`"),
        fails(R"({"source": $1})", "missing field `selection`"),
        fails(R"({"x": 1})",
              "unknown field `x`, expected one of `source`, `snapshot`, "
              "`selection`, `snippet`, `math`"),
    };
    return cases;
}

// `source` is script text in this record, not the UUID of an outing, so the integer 1 is refused
// with a message about strings. A missing `snapshot_revision` is written as null, and a negative
// one is refused because the member is unsigned.
const std::vector<RecordCase>& evaluate_context_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"source": "return 1"})", R"({"source":"return 1","snapshot_revision":null})"),
        fails(R"({"source": "return 1", "snapshot_revision": -1})",
              "invalid value: integer `-1`, expected u64"),
        fails(R"({"source": 1})", "invalid type: integer `1`, expected a string"),
        fails(R"({"x": 1})", "unknown field `x`, expected `source` or `snapshot_revision`"),
    };
    return cases;
}

TEST(ChannelQueryArgumentsTest, ReadAndWriteByTheirTables) {
    expect_record_cases<Record<RawArguments>>(raw_query_cases());
    expect_record_cases<Record<PlotArguments>>(plot_query_cases());
    expect_record_cases<Record<ResampledArguments>>(resampled_query_cases());
    expect_record_cases<Record<math::MathDefinition>>(math_channel_cases());
    expect_record_cases<Record<PreviewArguments>>(preview_script_cases());
    expect_record_cases<Record<script_exports::ScriptExport>>(export_script_cases());
    // Two records share this name. Unqualified, it is the telemetry one that takes a `selection`
    // and a `snippet`; the `analysis::` one on the next line takes only a source text and a
    // revision. Each must stay with its own table.
    expect_record_cases<Record<EvaluateArguments>>(evaluate_cases());
    expect_record_cases<Record<analysis::EvaluateArguments>>(evaluate_context_cases());
}

TEST(ChannelQueryArgumentsTest, SchemasAgreeWithTheReaders) {
    // Lists the same eight pairs of record and table as the reading test. A new table has to be
    // entered in both places to have its schema checked as well.
    expect_schema_verdicts({
        probe<Record<RawArguments>>(raw_query_cases()),
        probe<Record<PlotArguments>>(plot_query_cases()),
        probe<Record<ResampledArguments>>(resampled_query_cases()),
        probe<Record<math::MathDefinition>>(math_channel_cases()),
        probe<Record<PreviewArguments>>(preview_script_cases()),
        probe<Record<script_exports::ScriptExport>>(export_script_cases()),
        probe<Record<EvaluateArguments>>(evaluate_cases()),
        probe<Record<analysis::EvaluateArguments>>(evaluate_context_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::telemetry
