/*
 * Checks how service records are read from JSON and written back: tables pair an input with the
 * text it is written as or the error it gives, and the tests at the end run each table against its
 * type. Input comes as an object with named fields or as an array with fields by position. An
 * object may omit a nullable field; in the array rows for records, leaving one off is an error,
 * while a field with its own default may be skipped. The tables are shared statics, and the schema
 * test uses only some of them.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/analysis/analysis_records.hpp"
#include "kelvanor-application/records/command_jobs/command_job_records.hpp"
#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-application/records/imports/import_records.hpp"
#include "kelvanor-application/records/lap_presentation/lap_presentation_records.hpp"
#include "kelvanor-application/records/mutations/mutation_records.hpp"
#include "kelvanor-application/records/playback/playback_records.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"
#include "kelvanor-application/records/settings_navigation/settings_navigation_records.hpp"
#include "kelvanor-application/records/state/state_records.hpp"
#include "kelvanor-application/records/track_library/track_library_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records {
namespace {

using namespace kelvanor::application::testing;

// A missing range and a null one give the same record. Whole numbers are accepted for the bounds
// and written as floats, so `[1, 2]` becomes `[1.0,2.0]`. The length in the error depends on the
// side: for `[1]` it is the position of the first missing element, 1, and for `[1, 2, 3]` it is
// the full count, 3.
const std::vector<RecordCase>& range_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 1, "range": null})",
              R"({"expected_revision":1,"range":null})"),
        reads(R"({"expected_revision": 1})", R"({"expected_revision":1,"range":null})"),
        reads(R"({"expected_revision": 1, "range": [1, 2]})",
              R"({"expected_revision":1,"range":[1.0,2.0]})"),
        fails(R"({"expected_revision": 1, "range": [1, 2, 3]})",
              "invalid length 3, expected fewer elements in array"),
        fails(R"({"expected_revision": 1, "range": [1]})",
              "invalid length 1, expected a tuple of size 2"),
        fails(R"({"expected_revision": 1, "range": 1})",
              "invalid type: integer `1`, expected a tuple of size 2"),
    };
    return cases;
}

// The two positions may use different shapes: `before` is an object whose extra key `x` is
// dropped, `after` an array in the order axis, value, explicit visible range, comparison range.
// `context` passes through untouched, so `b` stays ahead of `a` and its 1 does not turn into 1.0.
// In the failing row the bad axis is reported although `after` and the later fields are missing
// too, because it is met first.
const std::vector<RecordCase>& cursor_edit_cases() {
    // Neighbouring raw literals are joined into one string, so the comma that ends one piece
    // belongs to the expected JSON and must stay.
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"before": {"axis": "time", "value": 1, "x": 2}, "after": ["distance", 2, [0, 1], null], "field": "viewport", "context": {"b": 1, "a": [2]}})",
            R"({"before":{"axis":"time","value":1.0,"explicit_visible_range":null,"comparison_range":null},)"
            R"("after":{"axis":"distance","value":2.0,"explicit_visible_range":[0.0,1.0],"comparison_range":null},)"
            R"("field":"viewport","context":{"b":1,"a":[2]}})"),
        fails(R"({"before": {"axis": "lap", "value": 1}})",
              "unknown variant `lap`, expected one of `time`, `distance`, `track_distance`"),
    };
    return cases;
}

// `value` takes an integer and writes it as a float, 12 becoming `12.0`, but a number inside a
// string is not converted. `expected_revision` is unsigned, so -1 is refused for its value, not
// its type.
const std::vector<RecordCase>& seek_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 1, "value": 12})",
              R"({"expected_revision":1,"value":12.0})"),
        fails(R"({"expected_revision": 1, "value": "12"})",
              "invalid type: string \"12\", expected f64"),
        fails(R"({"expected_revision": -1, "value": 1})",
              "invalid value: integer `-1`, expected u64"),
    };
    return cases;
}

// The four settings may all be left out and are then written as null, which keeps "not given"
// distinct from false or zero. This record refuses unknown keys, so `rate` is an error that lists
// the known fields.
const std::vector<RecordCase>& playback_configure_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 1})",
              R"({"expected_revision":1,"playing":null,"speed":null,"volume":null,"muted":null})"),
        reads(R"({"expected_revision": 1, "speed": 0.25, "volume": 1})",
              R"({"expected_revision":1,"playing":null,"speed":0.25,"volume":1.0,"muted":null})"),
        fails(R"({"expected_revision": 1, "rate": 1})",
              "unknown field `rate`, expected one of `expected_revision`, `playing`, `speed`, "
              "`volume`, `muted`"),
    };
    return cases;
}

// A view drops keys it does not know: `future` is accepted and missing from the output, whereas
// the configure arguments refuse such a key. In the failing row the negative `selected_count` is
// reported ahead of the missing `clip_count`, since input is checked in the order it is met and
// missing fields come up afterwards.
const std::vector<RecordCase>& playback_view_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"revision": 1, "context_revision": 2, "playing": false, "speed": 1, "volume": 0.5, "muted": false,
                  "has_active_lap": true, "selected_count": 2, "clip_count": 0, "live_registered": false, "bounded": true, "future": 1})",
            R"({"revision":1,"context_revision":2,"playing":false,"speed":1.0,"volume":0.5,"muted":false,)"
            R"("has_active_lap":true,"selected_count":2,"clip_count":0,"live_registered":false,"bounded":true})"),
        fails(
            R"({"revision": 1, "context_revision": 2, "playing": false, "speed": 1, "volume": 0.5, "muted": false,
                  "has_active_lap": true, "selected_count": -1})",
            "invalid value: integer `-1`, expected usize"),
    };
    return cases;
}

// `dialog`, `page` and `tab` may be left out and are written as null. A tab can also arrive as an
// object with the variant as its key and null as its value: `{"page": null}` reads as the tab
// `page` and is written back as the plain string.
const std::vector<RecordCase>& settings_view_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"revision": 1, "window": $1, "blocked_by_other_modal": false, "page_controls_prepared": true})",
            R"({"revision":1,"window":$1,"dialog":null,"page":null,"tab":null,"blocked_by_other_modal":false,"page_controls_prepared":true})"),
        reads(
            R"({"revision": 1, "window": $1, "tab": {"page": null}, "blocked_by_other_modal": false, "page_controls_prepared": true})",
            R"({"revision":1,"window":$1,"dialog":null,"page":null,"tab":"page","blocked_by_other_modal":false,"page_controls_prepared":true})",
            unit_object_form),
        fails(R"({"revision": 1, "window": $1, "tab": "Page"})",
              "unknown variant `Page`, expected one of `general`, `satellite_view`, `assistants`, "
              "`script_settings`, `page`"),
    };
    return cases;
}

// The tab name must match in case, as in the view above: `page` reads, `Page` is refused with the
// list of known names.
const std::vector<RecordCase>& open_close_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 1, "tab": "page"})",
              R"({"expected_revision":1,"tab":"page"})"),
        fails(R"({"expected_revision": 1, "tab": "Page"})",
              "unknown variant `Page`, expected one of `general`, `satellite_view`, `assistants`, "
              "`script_settings`, `page`"),
    };
    return cases;
}

// A record with one field can be given as a one-element array, but its output has the object form.
// An extra element is an error, not ignored, and the message counts the whole array: 2 for `[3,
// 4]`.
const std::vector<RecordCase>& close_cases() {
    static const std::vector<RecordCase> cases = {
        reads("[3]", R"({"expected_revision":3})"),
        fails("[3, 4]", "invalid length 2, expected fewer elements in array"),
    };
    return cases;
}

// The shapes differ in what may be absent. `{}` reads as three nulls, but an array must fill all
// three places: `[null, 1.5]` stops at position 2, the first one with nothing in it, hence
// "invalid length 2". `color_index` is an unsigned integer, so 2.0 fails although it is whole,
// while the time offset takes the integer 2 and writes `2.0`.
const std::vector<RecordCase>& patch_cases() {
    static const std::vector<RecordCase> cases = {
        reads("{}",
              R"({"color_index":null,"time_offset_seconds":null,"distance_offset_meters":null})"),
        reads("[null, 1.5, null]",
              R"({"color_index":null,"time_offset_seconds":1.5,"distance_offset_meters":null})"),
        fails("[null, 1.5]", "invalid length 2, expected struct Patch with 3 elements"),
        fails(R"({"color_index": -1})", "invalid value: integer `-1`, expected usize"),
        fails(R"({"color_index": 2.0})", "invalid type: floating point `2.0`, expected usize",
              whole_float),
        reads(R"({"time_offset_seconds": 2})",
              R"({"color_index":null,"time_offset_seconds":2.0,"distance_offset_meters":null})"),
    };
    return cases;
}

// `patch` itself is required. `{}` is a valid patch that changes nothing, but leaving out the key
// is not taken to mean that.
const std::vector<RecordCase>& presentation_arguments_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"expected_revision": 1, "lap": $1})", "missing field `patch`"),
    };
    return cases;
}

// `before` and `after` are full states, in which null is refused for a number, while `patch` is
// partial and writes null for each value not given. The three are read independently: the patch
// sets only `color_index`, and the zero offsets in the output come from `after`. The extra key
// `color` is dropped, and the array form needs all five places, so four elements fail with length
// 4.
const std::vector<RecordCase>& presentation_edit_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"lap": $1, "before": {"color_index": 1, "time_offset_seconds": 2, "distance_offset_meters": 0, "color": 3},
                  "after": [2, 0, 0], "patch": {"color_index": 2}})",
            R"({"lap":$1,"source":null,"before":{"color_index":1,"time_offset_seconds":2.0,"distance_offset_meters":0.0},)"
            R"("after":{"color_index":2,"time_offset_seconds":0.0,"distance_offset_meters":0.0},)"
            R"("patch":{"color_index":2,"time_offset_seconds":null,"distance_offset_meters":null}})"),
        fails(
            R"({"lap": $1, "before": {"color_index": 1, "time_offset_seconds": 2, "distance_offset_meters": null}})",
            "invalid type: null, expected f64"),
        fails(R"([$1, null, [1, 0, 0], [1, 0, 0]])",
              "invalid length 4, expected struct Edit with 5 elements"),
    };
    return cases;
}

// `include_result` has a default of true, so it may be skipped in an array as well: `[$1]` gives
// the same record as the object with only an id.
const std::vector<RecordCase>& inspect_job_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"id": $1})", R"({"id":$1,"include_result":true})"),
        reads(R"([$1])", R"({"id":$1,"include_result":true})"),
    };
    return cases;
}

// The trailing default works by position here too, so `[$1, 100]` is complete. It covers absence
// only: an explicit null for `include_result` is refused.
const std::vector<RecordCase>& wait_job_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"id": $1, "timeout_ms": 100})",
              R"({"id":$1,"timeout_ms":100,"include_result":true})"),
        reads(R"([$1, 100])", R"({"id":$1,"timeout_ms":100,"include_result":true})"),
        fails(R"({"id": $1, "timeout_ms": 100, "include_result": null})",
              "invalid type: null, expected a boolean"),
    };
    return cases;
}

// With a single known field the message says "expected `id`", without "one of". The empty array
// fails at position 0, and two elements fail by their count.
const std::vector<RecordCase>& job_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"id": $1, "reason": "x"})", "unknown field `reason`, expected `id`"),
        fails("[]", "invalid length 0, expected struct JobArguments with 1 element"),
        fails(R"([$1, $2])", "invalid length 2, expected fewer elements in array"),
    };
    return cases;
}

// `snapshot_revision` may be null but has no default of its own, so the array form must spell the
// null out: one element fails with length 1, two elements read.
const std::vector<RecordCase>& analysis_evaluate_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"(["return 1"])",
              "invalid length 1, expected struct EvaluateArguments with 2 elements"),
        reads(R"(["return 1", null])", R"({"source":"return 1","snapshot_revision":null})"),
    };
    return cases;
}

// An extra key, here `input_boundary`, is passed over and not written back, and a missing
// `native_revision` is written as null. `source` and `through` are the fields taken from the
// input, and `through` must be an unsigned integer.
const std::vector<RecordCase>& input_ack_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"source": $1, "through": 4, "input_boundary": 2})",
              R"({"source":$1,"through":4,"native_revision":null})"),
        fails(R"({"source": $1, "through": -1})", "invalid value: integer `-1`, expected u64"),
        fails(R"({"source": $1})", "missing field `through`"),
    };
    return cases;
}

// 2.5 is refused rather than rounded. The output holds only the id and the timeout: this wait has
// no `include_result`, unlike the analysis job wait.
const std::vector<RecordCase>& command_wait_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"id": $1, "timeout_ms": 2.5})",
              "invalid type: floating point `2.5`, expected u64"),
        reads(R"({"id": $1, "timeout_ms": 20000})", R"({"id":$1,"timeout_ms":20000})"),
    };
    return cases;
}

// In `[3]` the missing timeout at position 1 is filled with 5000, but `features` at position 2 has
// no default, so the error says length 2 although the array holds one element. In the object form
// a missing `features` becomes null, and `[]` stays an empty list.
const std::vector<RecordCase>& state_wait_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"after_revision": 3})",
              R"({"after_revision":3,"timeout_ms":5000,"features":null})"),
        fails("[3]", "invalid length 2, expected struct Wait with 3 elements"),
        reads(R"({"after_revision": 3, "features": []})",
              R"({"after_revision":3,"timeout_ms":5000,"features":[]})"),
    };
    return cases;
}

// `allow_older` is false by default; `snapshot_id` and `features` have no default beyond null.
// That is why `[null]` reports length 2: position 1 is filled in and position 2 is the first real
// gap. The elements of `features` are checked too, so one number among the names fails the read.
const std::vector<RecordCase>& state_inspect_cases() {
    static const std::vector<RecordCase> cases = {
        reads("{}", R"({"snapshot_id":null,"allow_older":false,"features":null})"),
        reads(R"({"features": []})", R"({"snapshot_id":null,"allow_older":false,"features":[]})"),
        fails(R"({"features": ["pages", 3]})", "invalid type: integer `3`, expected a string"),
        reads("[null, true, null]", R"({"snapshot_id":null,"allow_older":true,"features":null})"),
        fails("[null]", "invalid length 2, expected struct Inspect with 3 elements"),
    };
    return cases;
}

// A record without fields still checks its input. Any key is unknown, and the message then says
// there are no fields; array elements are counted as surplus; and null does not pass for an empty
// object.
const std::vector<RecordCase>& mutations_empty_cases() {
    static const std::vector<RecordCase> cases = {
        reads("{}", "{}"),
        fails(R"({"steps": 1})", "unknown field `steps`, there are no fields"),
        fails("[1, 2]", "invalid length 2, expected fewer elements in array"),
        fails("null", "invalid type: null, expected struct Empty"),
    };
    return cases;
}

// `offset` and `limit` fall back to 0 and 64. For `[]` this fills positions 0 and 1, so the error
// names position 2, where `expected_revision` has to be given.
const std::vector<RecordCase>& track_list_cases() {
    static const std::vector<RecordCase> cases = {
        reads("{}", R"({"offset":0,"limit":64,"expected_revision":null})"),
        fails("[]", "invalid length 2, expected struct List with 3 elements"),
    };
    return cases;
}

// The array form must hold the path and the revision, even a null one; `offset` and `limit` may
// then be skipped and become 0 and 128. So `["/a.kln", null]` reads, while `["/a.kln"]` fails with
// length 1. The revision is a string here, so the number 5 is refused.
const std::vector<RecordCase>& import_inspect_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"path": "/a.kln"})",
              R"({"path":"/a.kln","expected_revision":null,"offset":0,"limit":128})"),
        reads(R"(["/a.kln", null])",
              R"({"path":"/a.kln","expected_revision":null,"offset":0,"limit":128})"),
        fails(R"(["/a.kln"])", "invalid length 1, expected struct InspectFile with 4 elements"),
        fails(R"({"path": "/a", "expected_revision": 5})",
              "invalid type: integer `5`, expected a string"),
        fails(R"({"path": "/a", "sha256": "x"})",
              "unknown field `sha256`, expected one of `path`, `expected_revision`, `offset`, "
              "`limit`"),
    };
    return cases;
}

// An explicit null revision is kept as null, and the output has no offset or limit, unlike the
// import inspection above.
const std::vector<RecordCase>& track_inspect_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"path": "a.ktrck", "expected_revision": null})",
              R"({"path":"a.ktrck","expected_revision":null})"),
    };
    return cases;
}

// More lenient than the records above: an unknown key such as `later` is dropped, and `[]` reads
// as empty because neither place has to be filled. Null or empty parts are left out of the output
// instead of being written as null. Sources are written in key order, so `z`, `a` comes out as
// `a`, `z`. The checks that remain are on types, with `sources` being a map of strings, and on
// length, where a third array element is one too many.
const std::vector<RecordCase>& script_modules_cases() {
    static const std::vector<RecordCase> cases = {
        reads("{}", "{}"),
        reads("[]", "{}"),
        reads(R"({"later": [1]})", "{}"),
        reads(R"({"main": null, "sources": {}})", "{}"),
        // A main module is kept only beside sources: alone it names nothing to require.
        reads(R"({"main": "m"})", "{}"),
        reads(R"({"main": "m", "sources": {"z": "1", "a": "2"}})",
              R"({"main":"m","sources":{"a":"2","z":"1"}})"),
        fails(R"({"sources": {"a": 1}})", "invalid type: integer `1`, expected a string"),
        fails(R"({"sources": []})", "invalid type: sequence, expected a map"),
        fails(R"([null, {}, 3])", "invalid length 3, expected fewer elements in array"),
    };
    return cases;
}

// Looks at the value that was read through its accessors, which the table rows, comparing written
// text, do not reach.
TEST(ServiceRecordsTest, ScriptModulesAreReadAsTheResolverTakesThem) {
    const auto modules = read_value<scripting::ScriptModules>(
        parse_input(R"({"main": "math/a.luau", "sources": {"lib/b.luau": "return 2"}})"));
    // A fatal assertion, because the lines below read through `modules` and need a value in it.
    // The error text is evaluated only when the check fails.
    ASSERT_TRUE(modules.has_value()) << modules.error();
    // `main()` gives a pointer, so it is tested for null with a fatal assertion before the next
    // line dereferences it.
    ASSERT_TRUE(modules->main() != nullptr);
    EXPECT_EQ(*modules->main(), "math/a.luau");
    // Sources are looked up by the same full path that served as the key in the input, folder and
    // extension included.
    EXPECT_TRUE(modules->contains("lib/b.luau"));
    EXPECT_EQ(*modules->source("lib/b.luau"), "return 2");
}

// Types are named by hand because every table has the same C++ type, so a wrong pairing would
// compile. Script modules are passed without the `Record` wrapper that the other types use.
TEST(ServiceRecordsTest, ReadAndWriteByTheirTables) {
    expect_record_cases<Record<cursor::Range>>(range_cases());
    expect_record_cases<Record<cursor::Edit>>(cursor_edit_cases());
    expect_record_cases<Record<cursor::Seek>>(seek_cases());
    expect_record_cases<Record<playback::Configure>>(playback_configure_cases());
    expect_record_cases<Record<playback::View>>(playback_view_cases());
    expect_record_cases<Record<settings_navigation::View>>(settings_view_cases());
    expect_record_cases<Record<settings_navigation::Open>>(open_close_cases());
    expect_record_cases<Record<settings_navigation::Close>>(close_cases());
    expect_record_cases<Record<lap_presentation::Patch>>(patch_cases());
    expect_record_cases<Record<lap_presentation::Arguments>>(presentation_arguments_cases());
    expect_record_cases<Record<lap_presentation::Edit>>(presentation_edit_cases());
    expect_record_cases<Record<analysis::InspectJobArguments>>(inspect_job_cases());
    expect_record_cases<Record<analysis::WaitJobArguments>>(wait_job_cases());
    expect_record_cases<Record<analysis::JobArguments>>(job_cases());
    expect_record_cases<Record<analysis::EvaluateArguments>>(analysis_evaluate_cases());
    expect_record_cases<Record<analysis::InputAck>>(input_ack_cases());
    expect_record_cases<Record<command_jobs::Wait>>(command_wait_cases());
    expect_record_cases<Record<state::Wait>>(state_wait_cases());
    expect_record_cases<Record<state::Inspect>>(state_inspect_cases());
    expect_record_cases<Record<mutations::Empty>>(mutations_empty_cases());
    expect_record_cases<Record<track_library::List>>(track_list_cases());
    expect_record_cases<Record<imports::InspectFile>>(import_inspect_cases());
    expect_record_cases<Record<track_library::InspectFile>>(track_inspect_cases());
    expect_record_cases<scripting::ScriptModules>(script_modules_cases());
}

// Covers a subset of the tables. The cursor and presentation edits, the two views, the input
// acknowledgement and the script modules are checked by the reader test alone, so a new row in one
// of those tables has no effect here. A row added to any other table is judged by the schema as
// well as by the reader.
TEST(ServiceRecordsTest, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<Record<cursor::Range>>(range_cases()),
        probe<Record<cursor::Seek>>(seek_cases()),
        probe<Record<playback::Configure>>(playback_configure_cases()),
        probe<Record<settings_navigation::Open>>(open_close_cases()),
        probe<Record<settings_navigation::Close>>(close_cases()),
        probe<Record<lap_presentation::Patch>>(patch_cases()),
        probe<Record<lap_presentation::Arguments>>(presentation_arguments_cases()),
        probe<Record<analysis::InspectJobArguments>>(inspect_job_cases()),
        probe<Record<analysis::WaitJobArguments>>(wait_job_cases()),
        probe<Record<analysis::JobArguments>>(job_cases()),
        probe<Record<analysis::EvaluateArguments>>(analysis_evaluate_cases()),
        probe<Record<command_jobs::Wait>>(command_wait_cases()),
        probe<Record<state::Wait>>(state_wait_cases()),
        probe<Record<state::Inspect>>(state_inspect_cases()),
        probe<Record<mutations::Empty>>(mutations_empty_cases()),
        probe<Record<track_library::List>>(track_list_cases()),
        probe<Record<imports::InspectFile>>(import_inspect_cases()),
        probe<Record<track_library::InspectFile>>(track_inspect_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records
