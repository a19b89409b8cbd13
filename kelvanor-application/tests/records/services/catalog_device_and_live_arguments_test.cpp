// Cloud catalog, local track library, device outing and live stream arguments,
// and the partial page settings several page commands carry.
#include <gtest/gtest.h>

#include "kelvanor-application/records/cloud_catalog/cloud_catalog_records.hpp"
#include "kelvanor-application/records/device/device_records.hpp"
#include "kelvanor-application/records/live_controls/live_control_records.hpp"
#include "kelvanor-application/records/track_library/track_library_records.hpp"
#include "kelvanor-application/records/workspace/page_settings.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records {
namespace {

using namespace kelvanor::application::testing;

// An explicit null for filters is refused, since the reader wants a struct there; null does not
// stand for leaving the key out. The second case has no filters key at all and fails purely on the
// resource name.
const std::vector<RecordCase>& cloud_list_cases() {
    // A function-local static is built on the first call and lives until the program ends, so both
    // tests below get a reference to the same cases and no caller can outlive them.
    static const std::vector<RecordCase> cases = {
        fails(R"({"resource": "outings", "filters": null})",
              "invalid type: null, expected struct Filters"),
        fails(R"({"resource": "sessions"})",
              "unknown variant `sessions`, expected one of `events`, `outings`, `laps`, "
              "`track_definitions`"),
    };
    return cases;
}

// A resource may also arrive as a one-key object whose value is null: {"laps": null} reads as laps
// and is written back as the plain string "laps". The id is not converted from a number, so 7
// fails.
const std::vector<RecordCase>& cloud_detail_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"resource": {"laps": null}, "id": "l-1"})", R"({"resource":"laps","id":"l-1"})",
              unit_object_form),
        fails(R"({"resource": "laps", "id": 7})", "invalid type: integer `7`, expected a string"),
    };
    return cases;
}

// destination is absent here too, yet the message names artifact_id alone: the first error ends
// the read.
const std::vector<RecordCase>& cloud_download_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"id": "o-1", "resource": "outings"})", "missing field `artifact_id`"),
    };
    return cases;
}

// organization_id is valid, so the extra key by itself makes the read fail. With one known key the
// message names it directly; two are joined by "or", and longer lists start with "one of".
const std::vector<RecordCase>& live_device_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"organization_id": "org", "device": "d"})",
              "unknown field `device`, expected `organization_id`"),
    };
    return cases;
}

// The defaults are offset 0, limit 64 and a null expected_revision, and 1000 shows that 64 is no
// ceiling. offset is unsigned, so -1 is an invalid value, while 2.0 is an invalid type even though
// it is a whole number.
const std::vector<RecordCase>& track_list_cases() {
    // The array form takes fields in declared order and needs all three here, even though each of
    // them may be left out of the object form. [0, 64] therefore fails, and [0, 64, null] reads.
    static const std::vector<RecordCase> cases = {
        reads(R"({})", R"({"offset":0,"limit":64,"expected_revision":null})"),
        reads(R"({"limit": 1000})", R"({"offset":0,"limit":1000,"expected_revision":null})"),
        fails(R"({"offset": -1})", "invalid value: integer `-1`, expected usize"),
        fails(R"({"offset": 2.0})", "invalid type: floating point `2.0`, expected usize",
              whole_float),
        fails(R"({"expected_revision": 3})", "invalid type: integer `3`, expected a string"),
        fails(R"([0, 64])", "invalid length 2, expected struct List with 3 elements"),
        reads(R"([0, 64, null])", R"({"offset":0,"limit":64,"expected_revision":null})",
              positional_form),
    };
    return cases;
}

// A whole JSON object, braces included, to be spliced in as the value of a device key.
const std::string address = R"({"rpc_origin": "http://10.0.0.2:80"})";

const std::vector<RecordCase>& device_list_cases() {
    static const std::vector<RecordCase> cases = {
        fails(R"({"device": )" + address + R"(, "limit": -1})",
              "invalid value: integer `-1`, expected usize"),
        fails(R"({"device": )" + address + R"(, "start_after": 1.5})",
              "invalid type: floating point `1.5`, expected i64"),
        fails(R"({"device": "10.0.0.2"})",
              R"(invalid type: string "10.0.0.2", expected struct Address)"),
    };
    return cases;
}

// Explicit nulls are accepted for export_origin and expected_device_id but not for rpc_origin,
// which needs a string. A separate port key is unknown to the record; a port can only travel
// inside rpc_origin.
const std::vector<RecordCase>& device_address_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"rpc_origin": "http://d", "export_origin": null, "expected_device_id": null})",
              R"({"rpc_origin":"http://d","export_origin":null,"expected_device_id":null})"),
        fails(R"({"rpc_origin": null})", "invalid type: null, expected a string"),
        fails(R"({"rpc_origin": "http://d", "port": 80})",
              "unknown field `port`, expected one of `rpc_origin`, `export_origin`, "
              "`expected_device_id`"),
    };
    return cases;
}

// The input gives destination first, but the written form puts link first: output follows the
// record's field order, not the order of the input keys.
const std::vector<RecordCase>& device_download_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"destination": "/o/a.kln", "link": "l"})",
              R"({"link":"l","destination":"/o/a.kln"})"),
        fails(R"({"link": "l", "destination": "/o", "name": "x"})",
              "unknown field `name`, expected `link` or `destination`"),
    };
    return cases;
}

// Key-value pairs without the surrounding braces, so each case adds its own braces and remaining
// keys. The line break inside the raw string ends up between two pairs, where JSON treats it as
// plain whitespace.
const std::string connect_keys =
    R"("expected_revision": 1, "expected_track_revision": 2, "expected_authorization_generation": 3,
       "organization_id": "o", "device_id": "d", "logical_session_id": "s")";

// The fragment supplies six of the eight keys, leaving track_context and following to the case.
// Variant names are case-sensitive, so "Stream" is refused. In the last case a wrongly typed value
// is reported although most required keys are absent, because values are checked before missing
// keys.
const std::vector<RecordCase>& connect_cases() {
    static const std::vector<RecordCase> cases = {
        fails("{" + connect_keys + R"(, "track_context": "stream"})", "missing field `following`"),
        fails("{" + connect_keys + R"(, "track_context": "Stream", "following": true})",
              "unknown variant `Stream`, expected `selected` or `stream`"),
        fails(R"({"expected_revision": "1"})", R"(invalid type: string "1", expected u64)"),
    };
    return cases;
}

// The connection is given as $U in the input and expected as $1 in the output, so the written form
// can differ from the accepted one. following takes a JSON boolean only; 1 does not count as true.
const std::vector<RecordCase>& set_following_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision": 1, "connection": $U, "following": false})",
              R"({"expected_revision":1,"connection":$1,"following":false})"),
        fails(R"({"expected_revision": 1, "connection": $1, "following": 1})",
              "invalid type: integer `1`, expected a boolean"),
    };
    return cases;
}

// A patch writes only the settings it carries, so an absent key and an explicit null both come out
// as {}. The array form may stop early: [] is an empty patch, and a single element fills
// column_widths_rems, whose integers are written as 20.0, 60.0 and 20.0.
const std::vector<RecordCase>& settings_patch_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({})", "{}"),
        reads(R"({"files_collapsed": null})", "{}"),
        reads(R"([[20, 60, 20]])", R"({"column_widths_rems":[20.0,60.0,20.0]})", positional_form),
        reads(R"([])", "{}", positional_form),
    };
    return cases;
}

// Reading puts no cap of 100 on limit, since 101 passes as well. Absent filters are written as
// null except tags, which becomes an empty list, and include_archived keeps false distinct from
// the null it has when absent.
const std::vector<RecordCase>& cloud_filter_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"limit": 100, "tags": ["wet", "test"], "include_archived": false, "cursor": null, "q": null, "sort": null})",
            R"({"cursor":null,"limit":100,"q":null,"tags":["wet","test"],"track_id":null,"event_id":null,"session_id":null,"driver":null,"assignment":null,"organization_id":null,"from":null,"to":null,"updated_after":null,"include_archived":false,"sort":null,"order":null})"),
        reads(
            R"({"limit": 101})",
            R"({"cursor":null,"limit":101,"q":null,"tags":[],"track_id":null,"event_id":null,"session_id":null,"driver":null,"assignment":null,"organization_id":null,"from":null,"to":null,"updated_after":null,"include_archived":null,"sort":null,"order":null})"),
    };
    return cases;
}

// Each table has to be paired with the record whose messages and field order it spells out; the
// two are matched only by hand here.
TEST(CatalogDeviceAndLiveArgumentsTest, ReadAndWriteByTheirTables) {
    expect_record_cases<Record<cloud_catalog::List>>(cloud_list_cases());
    expect_record_cases<Record<cloud_catalog::Detail>>(cloud_detail_cases());
    expect_record_cases<Record<cloud_catalog::Download>>(cloud_download_cases());
    expect_record_cases<Record<cloud_catalog::live_devices::ListLiveDevices>>(live_device_cases());
    expect_record_cases<Record<track_library::List>>(track_list_cases());
    expect_record_cases<Record<device::catalog::List>>(device_list_cases());
    expect_record_cases<Record<device::catalog::Address>>(device_address_cases());
    expect_record_cases<Record<device::Download>>(device_download_cases());
    expect_record_cases<Record<live_controls::connect::Connect>>(connect_cases());
    expect_record_cases<Record<live_controls::SetFollowing>>(set_following_cases());
    expect_record_cases<Record<workspace::PageSettingsPatch>>(settings_patch_cases());
    expect_record_cases<Record<cloud_catalog::Filters>>(cloud_filter_cases());
}

// The same pairs of record and table as in the test above, so a case added to a table reaches both
// checks without further edits.
TEST(CatalogDeviceAndLiveArgumentsTest, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<Record<cloud_catalog::List>>(cloud_list_cases()),
        probe<Record<cloud_catalog::Detail>>(cloud_detail_cases()),
        probe<Record<cloud_catalog::Download>>(cloud_download_cases()),
        probe<Record<cloud_catalog::live_devices::ListLiveDevices>>(live_device_cases()),
        probe<Record<track_library::List>>(track_list_cases()),
        probe<Record<device::catalog::List>>(device_list_cases()),
        probe<Record<device::catalog::Address>>(device_address_cases()),
        probe<Record<device::Download>>(device_download_cases()),
        probe<Record<live_controls::connect::Connect>>(connect_cases()),
        probe<Record<live_controls::SetFollowing>>(set_following_cases()),
        probe<Record<workspace::PageSettingsPatch>>(settings_patch_cases()),
        probe<Record<cloud_catalog::Filters>>(cloud_filter_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records
