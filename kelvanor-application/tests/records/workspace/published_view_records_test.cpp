// Published views that revision-checked commands read back before they act,
// the small page and dialog targets, and optimal laps across outings.
#include <gtest/gtest.h>

#include "kelvanor-application/records/lap_presentation/lap_presentation_records.hpp"
#include "kelvanor-application/records/lap_queries/lap_references.hpp"
#include "kelvanor-application/records/layout/layout_records.hpp"
#include "kelvanor-application/records/live_controls/live_control_records.hpp"
#include "kelvanor-application/records/navigation/navigation_records.hpp"
#include "kelvanor-application/records/playback/playback_records.hpp"
#include "kelvanor-application/records/script_navigation/script_navigation_records.hpp"
#include "kelvanor-application/records/settings_navigation/settings_navigation_records.hpp"
#include "kelvanor-application/records/telemetry/optimal_export.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records {
namespace {

using namespace kelvanor::application::testing;

// The note for the settings view row below, whose input has a `title` that the view does not keep.
const char* const read_back = "the schema describes the view's own keys";

// `page` and `tab` are missing from the input and come out as null, just like `dialog`, which was
// sent as null. After reading, an absent key and a null one can no longer be told apart here.
const std::vector<RecordCase>& settings_view_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"revision": 1, "window": $1, "dialog": null, "blocked_by_other_modal": false,
                  "page_controls_prepared": true, "title": "Settings"})",
            R"({"revision":1,"window":$1,"dialog":null,"page":null,"tab":null,"blocked_by_other_modal":false,"page_controls_prepared":true})",
            read_back),
    };
    return cases;
}

// An object body without its braces, and without `speed` and `bounded`, so that each row can add
// what it needs and close the object. The line break inside the raw string is plain whitespace to
// the JSON parser.
const std::string playback_keys =
    R"("revision": 1, "context_revision": 2, "playing": false, "volume": 0.5, "muted": false,
       "has_active_lap": true, "selected_count": 1, "clip_count": 0, "live_registered": false)";

// The two rows differ only in `bounded`, which pins the refusal on that key. `speed` arrives near
// the end but is written straight after `playing`: output follows the record's own order, not the
// order of the input.
const std::vector<RecordCase>& playback_view_cases() {
    static const std::vector<RecordCase> cases = {
        fails("{" + playback_keys + R"(, "speed": 1})", "missing field `bounded`"),
        reads(
            "{" + playback_keys + R"(, "speed": 1, "bounded": true})",
            R"({"revision":1,"context_revision":2,"playing":false,"speed":1.0,"volume":0.5,"muted":false,)"
            R"("has_active_lap":true,"selected_count":1,"clip_count":0,"live_registered":false,"bounded":true})"),
    };
    return cases;
}

// Leaves out `search`, which the rows add or withhold, and also `window` and `tab`, which no row
// supplies.
const std::string script_view_keys =
    R"("revision": 3, "library_visible": true, "filtering": false, "visible_results": 2,
       "search_truncated": false, "selected": null, "editor": null, "dirty": false, "saving": false,
       "validating": false, "changed_on_disk": false)";

// Two kinds of absence meet here. `window` and `tab` are missing from both rows and are merely
// written as null, while a missing `search` refuses the view. The appended `search` is written
// between `visible_results` and `search_truncated`, its place in the record.
const std::vector<RecordCase>& script_view_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            "{" + script_view_keys + R"(, "search": ""})",
            R"({"revision":3,"window":null,"tab":null,"library_visible":true,"filtering":false,)"
            R"("visible_results":2,"search":"","search_truncated":false,"selected":null,"editor":null,)"
            R"("dirty":false,"saving":false,"validating":false,"changed_on_disk":false})"),
        fails("{" + script_view_keys + "}", "missing field `search`"),
    };
    return cases;
}

// A view without outings has to send an empty list; null is refused because a sequence is
// expected.
const std::vector<RecordCase>& live_view_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"control_revision": 1, "registered_count": 0, "outings": []})",
              R"({"control_revision":1,"registered_count":0,"outings":[]})"),
        fails(R"({"control_revision": 1, "registered_count": 0, "outings": null})",
              "invalid type: null, expected a sequence"),
    };
    return cases;
}

// `active_page` may be missing and is then written as null, so a state with no pages at all still
// reads.
const std::vector<RecordCase>& navigation_state_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"revision": 1, "pages": []})", R"({"revision":1,"pages":[],"active_page":null})"),
    };
    return cases;
}

// Only `page` has to be given. The two sides of the change and the active pages around it are all
// written as null when absent, so a reader of this record must be ready for any of the four to be
// unset.
const std::vector<RecordCase>& view_change_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"page": $1})",
              R"({"page":$1,"before":null,"after":null,"before_active":null,"after_active":null})"),
    };
    return cases;
}

// The refused row also lacks both offsets, yet the message is about 2.5: a wrong value stops the
// read before missing keys are reported. In the second row the index 1 stays an integer while the
// zero offsets are written as 0.0.
const std::vector<RecordCase>& lap_state_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"color_index": 2.5})", "invalid type: floating point `2.5`, expected usize"),
        reads(R"({"color_index": 1, "time_offset_seconds": 0, "distance_offset_meters": 0})",
              R"({"color_index":1,"time_offset_seconds":0.0,"distance_offset_meters":0.0})"),
    };
    return cases;
}

// The revision must be a JSON number. The text "3" is refused, not converted, and the message
// names the unsigned 64-bit type it was meant for.
const std::vector<RecordCase>& page_target_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 3, "target": $1})",
              R"({"expected_revision":3,"target":$1})"),
        fails(R"({"expected_revision": "3", "target": $1})",
              R"(invalid type: string "3", expected u64)"),
    };
    return cases;
}

// A tab without data has two accepted spellings, the name itself or an object with that name as
// its key and null as its value. Both read as the same tab and are written as the plain name.
const std::vector<RecordCase>& settings_open_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 0, "tab": "page"})",
              R"({"expected_revision":0,"tab":"page"})"),
        reads(R"({"expected_revision": 0, "tab": {"page": null}})",
              R"({"expected_revision":0,"tab":"page"})", unit_object_form),
    };
    return cases;
}

// The revision is required even though the command has no other key. Zero is an ordinary revision
// and does not count as missing.
const std::vector<RecordCase>& settings_close_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 0})", R"({"expected_revision":0})"),
        fails(R"({})", "missing field `expected_revision`"),
    };
    return cases;
}

// The page is optional, so an empty object is a complete request and equals one that sends null.
const std::vector<RecordCase>& layout_inspect_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({})", R"({"page":null})"),
        reads(R"({"page": null})", R"({"page":null})"),
    };
    return cases;
}

// The second row leaves out both `snapshot` and `laps`, and the refusal names only `laps`: a
// snapshot may be absent, the lap list may not. The last row shows that this record has no
// `selection`, unlike the channel request below.
const std::vector<RecordCase>& combined_optimal_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"outings": [{"source": $1, "snapshot": null, "laps": [$2]}]})",
              R"({"outings":[{"source":$1,"snapshot":null,"laps":[$2]}]})"),
        fails(R"({"outings": [{"source": $1}]})", "missing field `laps`"),
        fails(R"({"outings": [], "selection": {}})",
              "unknown field `selection`, expected `outings`"),
    };
    return cases;
}

// An empty list of outings gets past the reader, and what stops this request is the missing
// `selection`, which it requires and the plain optimal request refuses.
const std::vector<RecordCase>& combined_channels_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"outings": []})", "missing field `selection`"),
    };
    return cases;
}

// `destination` stands beside `outings` and `selection`, not inside the selection. The first row
// has no `format` either, but only the destination is reported. In the second row the destination
// is present, so the read gets as far as rejecting `xml`.
const std::vector<RecordCase>& optimal_export_cases() {
    static const std::vector<RecordCase> cases = {
        fails(
            R"({"outings": [], "selection": {"channels": [], "axis": "time", "offset": 0, "limit": 1, "reference": null}})",
            "missing field `destination`"),
        fails(
            R"({"outings": [], "selection": {"channels": [], "axis": "time", "offset": 0, "limit": 1, "reference": null},
                "destination": "/o/a.zip", "format": "xml"})",
            "unknown variant `xml`, expected `csv` or `json`"),
    };
    return cases;
}

// Several areas have a type named `View` or `State`, so the namespace in each template argument
// decides which record a table tests. Pairing a table with another area's type would compare it
// with the wrong keys.
TEST(PublishedViewRecordsTest, ReadAndWriteByTheirTables) {
    expect_record_cases<Record<settings_navigation::View>>(settings_view_cases());
    expect_record_cases<Record<playback::View>>(playback_view_cases());
    expect_record_cases<Record<script_navigation::View>>(script_view_cases());
    expect_record_cases<Record<live_controls::View>>(live_view_cases());
    expect_record_cases<Record<navigation::State>>(navigation_state_cases());
    expect_record_cases<Record<navigation::ViewChange>>(view_change_cases());
    expect_record_cases<Record<lap_presentation::State>>(lap_state_cases());
    expect_record_cases<Record<navigation::Target>>(page_target_cases());
    expect_record_cases<Record<settings_navigation::Open>>(settings_open_cases());
    expect_record_cases<Record<settings_navigation::Close>>(settings_close_cases());
    expect_record_cases<Record<layout::Inspect>>(layout_inspect_cases());
    expect_record_cases<Record<lap_queries::CombinedOptimal>>(combined_optimal_cases());
    expect_record_cases<Record<lap_queries::CombinedOptimalChannels>>(combined_channels_cases());
    expect_record_cases<Record<telemetry::optimal::OptimalExport>>(optimal_export_cases());
}

// Takes the seven tables of targets and requests. The seven of published views, states and changes
// are left to the reader test above, including the settings view row that has the schema note.
TEST(PublishedViewRecordsTest, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<Record<navigation::Target>>(page_target_cases()),
        probe<Record<settings_navigation::Open>>(settings_open_cases()),
        probe<Record<settings_navigation::Close>>(settings_close_cases()),
        probe<Record<layout::Inspect>>(layout_inspect_cases()),
        probe<Record<lap_queries::CombinedOptimal>>(combined_optimal_cases()),
        probe<Record<lap_queries::CombinedOptimalChannels>>(combined_channels_cases()),
        probe<Record<telemetry::optimal::OptimalExport>>(optimal_export_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records
