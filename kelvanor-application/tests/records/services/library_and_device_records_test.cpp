/*
 * Checks how script, device, cloud catalog and live control records are read from JSON and written
 * back. Each table function returns a list of cases that pair an input either with its expected
 * written form or with the exact error text. The first test runs every table against its record
 * type, and the second hands most of the same tables to a schema comparison. The tables are
 * constant and shared by both tests, which need no particular order. The anonymous namespace keeps
 * the functions local, so names such as connect_cases can also be used in another test source.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/cloud_catalog/cloud_catalog_records.hpp"
#include "kelvanor-application/records/device/device_records.hpp"
#include "kelvanor-application/records/live_controls/live_control_records.hpp"
#include "kelvanor-application/records/script_navigation/script_navigation_records.hpp"
#include "kelvanor-application/records/scripts/script_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records {
namespace {

using namespace kelvanor::application::testing;

// path must be a string: an explicit null is refused rather than treated as absent.
const std::vector<RecordCase>& read_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"path": "a.luau"})", R"({"path":"a.luau"})"),
        fails(R"({"path": null})", "invalid type: null, expected a string"),
    };
    return cases;
}

// One array element is enough, because path may be missing at the end and then becomes null. The
// empty array fails for want of source, and the message still counts both fields.
const std::vector<RecordCase>& validate_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"(["return 1"])", R"({"source":"return 1","path":null})"),
        fails("[]", "invalid length 0, expected struct Validate with 2 elements"),
    };
    return cases;
}

// replace_all defaults to false in the object form and also when the array stops after two
// elements. A number is not taken as a boolean. The unknown count key fails the read even though
// both required texts are present.
const std::vector<RecordCase>& text_edit_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"old_text": "a", "new_text": "b"})",
              R"({"old_text":"a","new_text":"b","replace_all":false})"),
        reads(R"(["a", "b"])", R"({"old_text":"a","new_text":"b","replace_all":false})"),
        fails(R"({"old_text": "a", "new_text": "b", "replace_all": 1})",
              "invalid type: integer `1`, expected a boolean"),
        fails(R"({"old_text": "a", "new_text": "b", "count": 1})",
              "unknown field `count`, expected one of `old_text`, `new_text`, `replace_all`"),
        fails(R"({"new_text": "b"})", "missing field `old_text`"),
    };
    return cases;
}

// source and edits are each optional, and reading alone does not demand one of them. An empty
// edits list is written as [], distinct from the null of an absent one, while an object in its
// place is refused.
const std::vector<RecordCase>& edit_cases() {
    // The array form has expected_revision last, and it is required, so three elements are one too
    // few. Where path is missing, source and edits are absent as well but go unmentioned, because
    // they are optional.
    static const std::vector<RecordCase> cases = {
        reads(R"({"path": "a", "source": "x", "expected_revision": "r"})",
              R"({"path":"a","source":"x","edits":null,"expected_revision":"r"})"),
        reads(R"({"path": "a", "edits": [], "expected_revision": "r"})",
              R"({"path":"a","source":null,"edits":[],"expected_revision":"r"})"),
        fails(R"({"path": "a", "expected_revision": 4})",
              "invalid type: integer `4`, expected a string"),
        fails(R"(["a", null, null])", "invalid length 3, expected struct Edit with 4 elements"),
        fails(R"({"expected_revision": "r"})", "missing field `path`"),
        fails(R"({"path": "a", "edits": {}, "expected_revision": "r"})",
              "invalid type: map, expected a sequence"),
    };
    return cases;
}

// Despite the name, only scripts::Create is tested with this table; scripts::Delete has its own
// below. Create takes a full source text and has no edits key, so even an empty edits list is an
// error.
const std::vector<RecordCase>& script_create_delete_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"(["a.luau", "return 1"])", R"({"path":"a.luau","source":"return 1"})"),
        fails(R"({"path": "a", "source": "s", "edits": []})",
              "unknown field `edits`, expected `path` or `source`"),
    };
    return cases;
}

// The revision is a string for scripts, unlike the numeric expected_revision of the tab selection
// and live control records. The number 3 is therefore refused instead of being converted.
const std::vector<RecordCase>& script_delete_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"path": "a", "expected_revision": 3})",
              "invalid type: integer `3`, expected a string"),
    };
    return cases;
}

// The eight required view keys that lie between revision and changed_on_disk, without braces.
// Keeping changed_on_disk out lets one case add it and another leave it out to get the
// missing-field error.
const std::string view_fields =
    R"("library_visible": true, "filtering": false, "visible_results": 3, "search": "", "search_truncated": false,
       "dirty": false, "saving": false, "validating": false)";

// Unlike the argument records, a view ignores keys it does not know: paged is read without error
// and does not reappear in the output. window, tab, selected and editor may be absent and are then
// written as null.
const std::vector<RecordCase>& script_view_cases() {
    // The last two failing inputs also lack most required keys, but the bad tab or negative count
    // is reported first. Adding an unrelated valid key to them would not change the message;
    // fixing the bad value would.
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"revision": 1, )" + view_fields + R"(, "changed_on_disk": false, "paged": 1})",
            R"({"revision":1,"window":null,"tab":null,"library_visible":true,"filtering":false,"visible_results":3,)"
            R"("search":"","search_truncated":false,"selected":null,"editor":null,"dirty":false,"saving":false,)"
            R"("validating":false,"changed_on_disk":false})"),
        fails(R"({"revision": 1, )" + view_fields + "}", "missing field `changed_on_disk`"),
        fails(R"({"revision": 1, "tab": "scripts"})",
              "unknown variant `scripts`, expected one of `math`, `events`, `aggregations`, "
              "`modules`"),
        fails(R"({"revision": 1, "visible_results": -1})",
              "invalid value: integer `-1`, expected usize"),
    };
    return cases;
}

// The tab name must match in lower case, so "Aggregations" is refused while "aggregations" is read
// and written unchanged. The message lists the tabs in declared order, and reordering them would
// break the expected text.
const std::vector<RecordCase>& select_tab_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 4, "tab": "aggregations"})",
              R"({"expected_revision":4,"tab":"aggregations"})"),
        fails(R"({"expected_revision": 4, "tab": "Aggregations"})",
              "unknown variant `Aggregations`, expected one of `math`, `events`, `aggregations`, "
              "`modules`"),
    };
    return cases;
}

const std::vector<RecordCase>& address_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"rpc_origin": "http://10.0.0.2:8080"})",
            R"({"rpc_origin":"http://10.0.0.2:8080","export_origin":null,"expected_device_id":null})"),
        fails(R"(["http://x"])", "invalid length 1, expected struct Address with 3 elements"),
        reads(R"(["http://x", null, null])",
              R"({"rpc_origin":"http://x","export_origin":null,"expected_device_id":null})"),
    };
    return cases;
}

// device must be an address object, so a bare origin string is refused even though the origin is
// the only part an address requires. In the second case the unknown key is reported ahead of the
// missing device and outing.
const std::vector<RecordCase>& device_inspect_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"device": "http://x", "outing": "o"})",
              "invalid type: string \"http://x\", expected struct Address"),
        fails(R"({"address": {}})", "unknown field `address`, expected `device` or `outing`"),
    };
    return cases;
}

// Defaults are offset 0 and limit 20, with null for the remaining optional keys. A limit of 0 is
// kept and not replaced by the default, and start_after is signed, so -5 is accepted.
const std::vector<RecordCase>& device_list_cases() {
    // 9223372036854775808 is one more than the largest i64, 9223372036854775807, so it fails on
    // range, while 1.5 fails on type. The array form needs all eight fields, although device is
    // the only one the object form requires.
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"device": {"rpc_origin": "http://x"}})",
            R"({"device":{"rpc_origin":"http://x","export_origin":null,"expected_device_id":null},"offset":0,"limit":20,)"
            R"("search":null,"complete":null,"start_after":null,"start_before":null,"expected_catalog_revision":null})"),
        reads(
            R"({"device": {"rpc_origin": "http://x"}, "limit": 0, "start_after": -5, "complete": null})",
            R"({"device":{"rpc_origin":"http://x","export_origin":null,"expected_device_id":null},"offset":0,"limit":0,)"
            R"("search":null,"complete":null,"start_after":-5,"start_before":null,"expected_catalog_revision":null})"),
        fails(R"({"device": {"rpc_origin": "http://x"}, "start_after": 1.5})",
              "invalid type: floating point `1.5`, expected i64"),
        fails(R"({"device": {"rpc_origin": "http://x"}, "start_after": 9223372036854775808})",
              "invalid value: integer `9223372036854775808`, expected i64", integer_width),
        fails(R"({"device": {"rpc_origin": "http://x"}, "complete": "yes"})",
              "invalid type: string \"yes\", expected a boolean"),
        fails(R"([{"rpc_origin": "http://x"}, 0, 1])",
              "invalid length 3, expected struct List with 8 elements"),
        fails(R"({"offset": 1})", "missing field `device`"),
    };
    return cases;
}

// An empty object is a valid filter set. tags defaults to an empty list and is never null, so an
// explicit null is refused, unlike for cursor, q or sort. 5000000000 exceeds the u32 maximum of
// 4294967295.
const std::vector<RecordCase>& filters_cases() {
    // The unknown-field message lists all sixteen filter names in declared order, the same order
    // the written form uses. Adding, renaming or moving a filter means changing both texts.
    static const std::vector<RecordCase> cases = {
        reads(
            "{}",
            R"({"cursor":null,"limit":null,"q":null,"tags":[],"track_id":null,"event_id":null,"session_id":null,)"
            R"("driver":null,"assignment":null,"organization_id":null,"from":null,"to":null,"updated_after":null,)"
            R"("include_archived":null,"sort":null,"order":null})"),
        fails(R"({"tags": null})", "invalid type: null, expected a sequence"),
        fails(R"({"limit": 5000000000})", "invalid value: integer `5000000000`, expected u32",
              integer_width),
        fails(R"({"page": 1})",
              "unknown field `page`, expected one of `cursor`, `limit`, `q`, `tags`, `track_id`, "
              "`event_id`, "
              "`session_id`, `driver`, `assignment`, `organization_id`, `from`, `to`, "
              "`updated_after`, "
              "`include_archived`, `sort`, `order`"),
    };
    return cases;
}

// With filters left out, a complete default filter object is written, not null and not an omitted
// key. The nested output must therefore stay in step with the defaults in the filters table above.
const std::vector<RecordCase>& cloud_list_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"resource": "laps"})",
            R"({"resource":"laps","filters":{"cursor":null,"limit":null,"q":null,"tags":[],"track_id":null,"event_id":null,)"
            R"("session_id":null,"driver":null,"assignment":null,"organization_id":null,"from":null,"to":null,)"
            R"("updated_after":null,"include_archived":null,"sort":null,"order":null}})"),
        fails(R"({"resource": "sessions"})",
              "unknown variant `sessions`, expected one of `events`, `outings`, `laps`, "
              "`track_definitions`"),
    };
    return cases;
}

// resource accepts a string or a one-key object, which is why the number 7 yields "expected string
// or map". For {} both keys are missing and the first declared, resource, is the one named. The
// array form needs both elements.
const std::vector<RecordCase>& filter_options_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"resource": {"outings": null}, "organization_id": "o"})",
              R"({"resource":"outings","organization_id":"o"})", unit_object_form),
        fails(R"({"resource": "outings"})", "missing field `organization_id`"),
        fails("{}", "missing field `resource`"),
        fails(R"(["outings"])", "invalid length 1, expected struct FilterOptions with 2 elements"),
        fails(R"({"resource": 7, "organization_id": "o"})",
              "invalid type: integer `7`, expected string or map"),
    };
    return cases;
}

// An empty id passes, so reading checks that it is a string and not that it has content. Variant
// names must match in full: the singular track_definition is refused.
const std::vector<RecordCase>& cloud_download_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"resource": "laps", "id": "", "artifact_id": "a", "destination": "/d"})",
              R"({"resource":"laps","id":"","artifact_id":"a","destination":"/d"})"),
        fails(
            R"({"resource": "track_definition", "id": "", "artifact_id": "a", "destination": "/d"})",
            "unknown variant `track_definition`, expected one of `events`, `outings`, `laps`, "
            "`track_definitions`"),
    };
    return cases;
}

// With a single field, the array form is a list of one string, and it is written back as an object
// like any other input.
const std::vector<RecordCase>& live_devices_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"organization_id": 3})", "invalid type: integer `3`, expected a string"),
        reads(R"(["org"])", R"({"organization_id":"org"})"),
    };
    return cases;
}

// Views drop unknown keys at both levels: observation_revision disappears from the outer object
// and owns_cursor from the nested outing. A revision of 1.0 is still refused, because u64 fields
// take integers only.
const std::vector<RecordCase>& live_view_cases() {
    // An outing inside the list may itself be written as an array, but it needs all five fields.
    // The one here stops after following's neighbour enabled, giving four elements and the nested
    // struct's own length error.
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"control_revision": 2, "registered_count": 0, "outings": [], "observation_revision": 9})",
            R"({"control_revision":2,"registered_count":0,"outings":[]})"),
        fails(R"({"control_revision": 1.0})", "invalid type: floating point `1.0`, expected u64"),
        reads(
            R"({"control_revision": 2, "registered_count": 1, "outings": [{"connection": $1, "state": "receiving",
                  "reception_stopped": false, "enabled": true, "following": true, "owns_cursor": false}]})",
            R"({"control_revision":2,"registered_count":1,"outings":[{"connection":$1,"state":"receiving",)"
            R"("reception_stopped":false,"enabled":true,"following":true}]})"),
        fails(
            R"({"control_revision": 2, "registered_count": 1, "outings": [[$1, "x", false, true]]})",
            "invalid length 4, expected struct Outing with 5 elements"),
    };
    return cases;
}

// An unknown key is reported before any missing one: {"enabled": true} lacks all three required
// keys, yet the message is about enabled. The string "true" is not accepted as a boolean.
const std::vector<RecordCase>& set_following_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"expected_revision": 1, "connection": $1})", "missing field `following`"),
        fails(R"({"expected_revision": 1, "connection": $1, "following": "true"})",
              "invalid type: string \"true\", expected a boolean"),
        fails(R"({"enabled": true})",
              "unknown field `enabled`, expected one of `expected_revision`, `connection`, "
              "`following`"),
    };
    return cases;
}

// The array form carries eight values in declared order, and the track context inside it may still
// be the object {"selected": null}, written back as "selected". Seven elements fail because
// following has no default.
const std::vector<RecordCase>& connect_cases() {
    // The "Selected" case also lacks following, but the misspelt variant is met first and wins.
    // The last case has a valid "stream", so the absent key is what remains to be reported.
    static const std::vector<RecordCase> cases = {
        reads(
            R"([1, 2, 3, "o", "d", "s", {"selected": null}, true])",
            R"({"expected_revision":1,"expected_track_revision":2,"expected_authorization_generation":3,)"
            R"("organization_id":"o","device_id":"d","logical_session_id":"s","track_context":"selected","following":true})"),
        fails(R"([1, 2, 3, "o", "d", "s", "stream"])",
              "invalid length 7, expected struct Connect with 8 elements"),
        fails(
            R"({"expected_revision": 1, "expected_track_revision": 2, "expected_authorization_generation": 3,
                  "organization_id": "o", "device_id": "d", "logical_session_id": "s", "track_context": "Selected"})",
            "unknown variant `Selected`, expected `selected` or `stream`"),
        fails(
            R"({"expected_revision": 1, "expected_track_revision": 2, "expected_authorization_generation": 3,
                  "organization_id": "o", "device_id": "d", "logical_session_id": "s", "track_context": "stream"})",
            "missing field `following`"),
    };
    return cases;
}

// Disconnecting takes only the revision and the connection. following belongs to the neighbouring
// SetFollowing record and is refused here, so arguments for one command cannot be passed unchanged
// to the other.
const std::vector<RecordCase>& disconnect_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 1, "connection": $U})",
              R"({"expected_revision":1,"connection":$1})"),
        fails(R"({"expected_revision": 1, "connection": $1, "following": false})",
              "unknown field `following`, expected `expected_revision` or `connection`"),
    };
    return cases;
}

// Every table in this source is used here once, including those for nested records such as
// TextEdit and Address, which are also exercised through the records that contain them or on their
// own.
TEST(LibraryAndDeviceRecordsTest, ReadAndWriteByTheirTables) {
    expect_record_cases<Record<scripts::Read>>(read_cases());
    expect_record_cases<Record<scripts::Validate>>(validate_cases());
    expect_record_cases<Record<script_edits::TextEdit>>(text_edit_cases());
    expect_record_cases<Record<scripts::Edit>>(edit_cases());
    expect_record_cases<Record<scripts::Create>>(script_create_delete_cases());
    expect_record_cases<Record<scripts::Delete>>(script_delete_cases());
    expect_record_cases<Record<script_navigation::View>>(script_view_cases());
    expect_record_cases<Record<script_navigation::SelectTab>>(select_tab_cases());
    expect_record_cases<Record<device::catalog::Address>>(address_cases());
    expect_record_cases<Record<device::catalog::Inspect>>(device_inspect_cases());
    expect_record_cases<Record<device::catalog::List>>(device_list_cases());
    expect_record_cases<Record<cloud_catalog::Filters>>(filters_cases());
    expect_record_cases<Record<cloud_catalog::List>>(cloud_list_cases());
    expect_record_cases<Record<cloud_catalog::FilterOptions>>(filter_options_cases());
    expect_record_cases<Record<cloud_catalog::Download>>(cloud_download_cases());
    expect_record_cases<Record<cloud_catalog::live_devices::ListLiveDevices>>(live_devices_cases());
    expect_record_cases<Record<live_controls::View>>(live_view_cases());
    expect_record_cases<Record<live_controls::SetFollowing>>(set_following_cases());
    expect_record_cases<Record<live_controls::connect::Connect>>(connect_cases());
    expect_record_cases<Record<live_controls::Disconnect>>(disconnect_cases());
}

// Covers fifteen of the twenty records above. TextEdit, Address, Filters and the two View records
// are left to the reading test, so a case added to their tables here does not reach the schema
// comparison through this list.
TEST(LibraryAndDeviceRecordsTest, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<Record<scripts::Read>>(read_cases()),
        probe<Record<scripts::Validate>>(validate_cases()),
        probe<Record<scripts::Edit>>(edit_cases()),
        probe<Record<scripts::Create>>(script_create_delete_cases()),
        probe<Record<scripts::Delete>>(script_delete_cases()),
        probe<Record<script_navigation::SelectTab>>(select_tab_cases()),
        probe<Record<device::catalog::Inspect>>(device_inspect_cases()),
        probe<Record<device::catalog::List>>(device_list_cases()),
        probe<Record<cloud_catalog::List>>(cloud_list_cases()),
        probe<Record<cloud_catalog::FilterOptions>>(filter_options_cases()),
        probe<Record<cloud_catalog::Download>>(cloud_download_cases()),
        probe<Record<cloud_catalog::live_devices::ListLiveDevices>>(live_devices_cases()),
        probe<Record<live_controls::SetFollowing>>(set_following_cases()),
        probe<Record<live_controls::connect::Connect>>(connect_cases()),
        probe<Record<live_controls::Disconnect>>(disconnect_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records
