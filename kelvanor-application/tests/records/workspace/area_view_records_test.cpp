// The published views of the cursor, playback, live controls and lap
// presentation areas as they are read back, and the commands that change them.
#include <gtest/gtest.h>

#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-application/records/lap_presentation/lap_presentation_records.hpp"
#include "kelvanor-application/records/live_controls/live_control_records.hpp"
#include "kelvanor-application/records/playback/playback_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records {
namespace {

using namespace kelvanor::application::testing;

// Given as the third argument to rows whose input has keys the view does not write back, such as
// `generation` or `available_range`.
const char* const read_back = "the schema describes the view's own keys";

// The view drops keys it does not know but still insists on its own: without `following` the read
// fails, and 1 is no substitute for a boolean. "c-1" splits at its hyphen into two groups where a
// UUID has five, hence "expected 5, found 2".
const std::vector<RecordCase>& live_outing_cases() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // and repeated calls hand out the same rows.
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"connection": $1, "state": "draining", "reception_stopped": false, "enabled": true, "following": true,
                "generation": 4, "committed_frames": 10})",
            R"({"connection":$1,"state":"draining","reception_stopped":false,"enabled":true,"following":true})",
            read_back),
        fails(R"({"connection": $1, "state": "live", "reception_stopped": false, "enabled": true})",
              "missing field `following`"),
        fails(
            R"({"connection": $1, "state": "live", "reception_stopped": false, "enabled": 1, "following": true})",
            "invalid type: integer `1`, expected a boolean"),
        fails(
            R"({"connection": "c-1", "state": "live", "reception_stopped": false, "enabled": true, "following": true})",
            "UUID parsing failed: invalid group count: expected 5, found 2", uuid_text),
    };
    return cases;
}

// The revision stays an integer while the position becomes floating point: 7 is written as 7, but
// 12 as 12.0. Unlike the views, this command refuses a key it does not know, even `axis`, which a
// cursor view does have.
const std::vector<RecordCase>& seek_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 7, "value": 12})",
              R"({"expected_revision":7,"value":12.0})"),
        fails(R"({"expected_revision": 7, "value": 3, "axis": "time"})",
              "unknown field `axis`, expected `expected_revision` or `value`"),
    };
    return cases;
}

// Leaving `range` out and sending null give the same record, written with an explicit null. The
// reader takes the two bounds in the order given: [20.5, 10] comes back as [20.5,10.0], so reading
// a range does not establish that its start lies below its end.
const std::vector<RecordCase>& viewport_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 7})", R"({"expected_revision":7,"range":null})"),
        reads(R"({"expected_revision": 7, "range": null})",
              R"({"expected_revision":7,"range":null})"),
        reads(R"({"expected_revision": 7, "range": [10, 20.5]})",
              R"({"expected_revision":7,"range":[10.0,20.5]})"),
        reads(R"({"expected_revision": 7, "range": [20.5, 10]})",
              R"({"expected_revision":7,"range":[20.5,10.0]})"),
    };
    return cases;
}

// The input has `available_range`, which is dropped, and lacks `comparison_range`, which is
// written as null. The output therefore has the view's own four keys whatever arrived.
const std::vector<RecordCase>& cursor_view_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"axis": "distance", "value": 4, "explicit_visible_range": null, "available_range": [0, 1]})",
            R"({"axis":"distance","value":4.0,"explicit_visible_range":null,"comparison_range":null})",
            read_back),
    };
    return cases;
}

// Input fragments shared by the edit rows, each paired with its written form below. They are
// namespace-scope strings, initialised before the tests call the function that joins them into its
// table.
const std::string view_one = R"({"axis": "time", "value": 1})";
const std::string view_two = R"({"axis": "time", "value": 2, "explicit_visible_range": [0, 5]})";
// The written form fills in what the input left out: `view_one` has no ranges, so both appear here
// as null, and its value 1 becomes 1.0.
const std::string one_written =
    R"({"axis":"time","value":1.0,"explicit_visible_range":null,"comparison_range":null})";
// The given range [0, 5] comes out as [0.0,5.0], while the absent comparison range is still
// written as null.
const std::string two_written =
    R"({"axis":"time","value":2.0,"explicit_visible_range":[0.0,5.0],"comparison_range":null})";

// `context` must be present even when it is null, unlike the optional ranges inside the views. The
// row with only `after` also lacks `field` and `context`, yet the refusal names `before`, the
// first of the missing keys in written order. Inside `context` numbers are left alone: 1 stays 1,
// whereas the value 1 of a view turns into 1.0.
const std::vector<RecordCase>& cursor_edit_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"before": )" + view_one + R"(, "after": )" + view_two +
                  R"(, "field": "value", "context": null, "note": "x"})",
              R"({"before":)" + one_written + R"(,"after":)" + two_written +
                  R"(,"field":"value","context":null})"),
        fails(R"({"before": )" + view_one + R"(, "after": )" + view_two + R"(, "field": "value"})",
              "missing field `context`"),
        fails(R"({"before": )" + view_one + R"(, "after": )" + view_two +
                  R"(, "field": "range", "context": null})",
              "unknown variant `range`, expected one of `value`, `viewport`, `comparison`"),
        fails(R"({"after": )" + view_two + "}", "missing field `before`"),
        // The selection context is kept exactly, so two built alike compare equal.
        reads(R"({"before": )" + view_one + R"(, "after": )" + view_two +
                  R"(, "field": "viewport", "context": {"laps": [1, {"b": null}], "offset": 0.5}})",
              R"({"before":)" + one_written + R"(,"after":)" + two_written +
                  R"(,"field":"viewport","context":{"laps":[1,{"b":null}],"offset":0.5}})"),
    };
    return cases;
}

// Everything but the revision is optional, and an absent setting and a null one are both written
// as null. So {"expected_revision": 3} is a readable command that names no change. A given setting
// must still have the right type: the text "2" is not converted to a speed.
const std::vector<RecordCase>& playback_configure_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 3})",
              R"({"expected_revision":3,"playing":null,"speed":null,"volume":null,"muted":null})"),
        reads(R"({"expected_revision": 3, "speed": 2, "volume": null, "muted": true})",
              R"({"expected_revision":3,"playing":null,"speed":2.0,"volume":null,"muted":true})"),
        fails(R"({"expected_revision": 3, "speed": "2"})",
              R"(invalid type: string "2", expected f32)"),
        fails(R"({"expected_revision": 3, "rate": 1.5})",
              "unknown field `rate`, expected one of `expected_revision`, `playing`, `speed`, "
              "`volume`, `muted`"),
        fails(R"({"expected_revision": 3, "playing": 1})",
              "invalid type: integer `1`, expected a boolean"),
    };
    return cases;
}

// `patch` itself is required, but it may be empty, and its three members are then written as null.
// The colour index is judged by how the number is spelled: 2.0 is refused as floating point
// although its value is whole. Offsets go the other way, with 3 accepted and written as 3.0.
const std::vector<RecordCase>& lap_presentation_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"expected_revision": 1, "lap": $1, "patch": {}})",
            R"({"expected_revision":1,"lap":$1,"patch":{"color_index":null,"time_offset_seconds":null,"distance_offset_meters":null}})"),
        fails(R"({"expected_revision": 1, "lap": $1, "patch": {"color_index": 2.0}})",
              "invalid type: floating point `2.0`, expected usize", whole_float),
        reads(
            R"({"expected_revision": 1, "lap": $1, "patch": {"color_index": null, "time_offset_seconds": 3}})",
            R"({"expected_revision":1,"lap":$1,"patch":{"color_index":null,"time_offset_seconds":3.0,"distance_offset_meters":null}})"),
        fails(R"({"expected_revision": 1, "lap": $1, "patch": {"colour_index": 1}})",
              "unknown field `colour_index`, expected one of `color_index`, "
              "`time_offset_seconds`, `distance_offset_meters`"),
        fails(R"({"expected_revision": 1, "lap": $1})", "missing field `patch`"),
    };
    return cases;
}

// The template argument picks the record whose reader and writer the table is run against, so a
// table passed with the wrong type would fail on its messages or key names.
TEST(AreaViewRecordsTest, ReadAndWriteByTheirTables) {
    expect_record_cases<Record<live_controls::Outing>>(live_outing_cases());
    expect_record_cases<Record<cursor::Seek>>(seek_cases());
    expect_record_cases<Record<cursor::Range>>(viewport_cases());
    expect_record_cases<Record<cursor::View>>(cursor_view_cases());
    expect_record_cases<Record<cursor::Edit>>(cursor_edit_cases());
    expect_record_cases<Record<playback::Configure>>(playback_configure_cases());
    expect_record_cases<Record<lap_presentation::Arguments>>(lap_presentation_cases());
}

// Reuses four of the command tables, so a row added to one of them is checked against the schema
// as well as the reader. The view and edit tables are run only through the reader test above.
TEST(AreaViewRecordsTest, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<Record<cursor::Seek>>(seek_cases()),
        probe<Record<cursor::Range>>(viewport_cases()),
        probe<Record<playback::Configure>>(playback_configure_cases()),
        probe<Record<lap_presentation::Arguments>>(lap_presentation_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records
