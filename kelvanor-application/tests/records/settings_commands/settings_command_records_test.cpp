/*
 * Pins the JSON that the settings command records accept, the full JSON written back after
 * reading, and the exact error text for refused input. Three tables pair an input with either its
 * written result or its message. Each table is used twice: one test checks it against the record's
 * reader and writer, and the last test hands the same table to the schema check, so a case added
 * to a table reaches both. The written results spell out the members the input left out, which is
 * how the defaults are pinned.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/settings_commands/settings_command_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::settings_commands {
namespace {

using namespace kelvanor::application::testing;

// With only the two revisions and a track given, the written form gains `selection` as
// `preserve_exact` and false for both `allow_` flags. The array form fills members by position:
// `[1,2,{...},"clear",true]` sets `allow_distant_track` and leaves `allow_without_track` false.
// `selection` takes `"clear"` or `{"clear":null}`, but the integer 1 is neither a string nor a
// map. Inside a definition, the coordinate 1 is written as 1.0 and a sector without a name gets
// null, while one without `start_point` is refused.
const std::vector<RecordCase>& track_cases() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for both tests that use it.
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"expected_revision":1,"expected_workspace_revision":2,"track":{"kind":"none"}})",
            R"({"expected_revision":1,"expected_workspace_revision":2,"track":{"kind":"none"},"selection":"preserve_exact","allow_distant_track":false,"allow_without_track":false})"),
        reads(
            R"([1,2,{"kind":"file","path":"/t.ktrck","file_revision":"r"},"clear",true])",
            R"({"expected_revision":1,"expected_workspace_revision":2,"track":{"kind":"file","path":"/t.ktrck","file_revision":"r"},"selection":"clear","allow_distant_track":true,"allow_without_track":false})"),
        fails(R"({"expected_revision":1,"expected_workspace_revision":2,"track":{"kind":"cloud"}})",
              "unknown variant `cloud`, expected one of `file`, `definition`, `none`"),
        fails(
            R"({"expected_revision":1,"expected_workspace_revision":2,"track":{"kind":"none"},"selection":"keep"})",
            "unknown variant `keep`, expected `preserve_exact` or `clear`"),
        reads(
            R"({"expected_revision":1,"expected_workspace_revision":2,"track":{"kind":"none"},"selection":{"clear":null}})",
            R"({"expected_revision":1,"expected_workspace_revision":2,"track":{"kind":"none"},"selection":"clear","allow_distant_track":false,"allow_without_track":false})",
            unit_object_form),
        fails(
            R"({"expected_revision":1,"expected_workspace_revision":2,"track":{"kind":"none"},"selection":1})",
            "invalid type: integer `1`, expected string or map"),
        fails(
            R"({"expected_revision":1,"expected_workspace_revision":2,"track":{"kind":"file","path":"/t.ktrck","file_revision":"r","track":null}})",
            "unknown field `track`, expected `path` or `file_revision`"),
        fails(
            R"({"expected_revision":1,"expected_workspace_revision":2,"track":{"kind":"definition"}})",
            "missing field `track`"),
        reads(
            R"({"expected_revision":1,"expected_workspace_revision":2,"track":{"kind":"definition","track":{"name":"T","finish_point":{"lat":1,"lon":2},"points":[],"sectors":[{"start_point":{"lat":1,"lon":2}}]}}})",
            R"({"expected_revision":1,"expected_workspace_revision":2,"track":{"kind":"definition","track":{"name":"T","finish_point":{"lat":1.0,"lon":2.0},"points":[],"sectors":[{"name":null,"start_point":{"lat":1.0,"lon":2.0}}]}},"selection":"preserve_exact","allow_distant_track":false,"allow_without_track":false})"),
        fails(
            R"({"expected_revision":1,"expected_workspace_revision":2,"track":{"kind":"definition","track":{"name":"T","finish_point":{"lat":1,"lon":2},"points":[],"sectors":[{"name":"S1"}]}}})",
            "missing field `start_point`"),
    };
    return cases;
}

// The object form may leave out the last four members, but the array form is stricter: six
// elements, ending in `"Milliseconds"`, are read and the two after them take their defaults, while
// five elements fail with `invalid length 5`. So `time_source_unit` may be absent from an object
// but not from an array. The last case fails on its source: `outing-1` splits at the hyphen into 2
// groups where a UUID has 5.
const std::vector<RecordCase>& configure_source_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"expected_revision":1,"expected_track_revision":2,"source":$1,"expected_configuration_revision":"c"})",
            R"({"expected_revision":1,"expected_track_revision":2,"source":$1,"expected_configuration_revision":"c","mappings":[],"time_source_unit":null,"selection":"preserve_exact","allow_distant_track":false})",
            listed_required),
        reads(
            R"([1,2,$1,"c",[{"label":"Gear","channel":{"system":"s","name":"g"}}],"Milliseconds"])",
            R"({"expected_revision":1,"expected_track_revision":2,"source":$1,"expected_configuration_revision":"c","mappings":[{"label":"Gear","channel":{"system":"s","name":"g"},"source_unit":null}],"time_source_unit":"Milliseconds","selection":"preserve_exact","allow_distant_track":false})"),
        fails(R"([1,2,$1,"c",[]])", "invalid length 5, expected struct Configure with 8 elements"),
        fails(
            R"({"expected_revision":1,"expected_track_revision":2,"source":"outing-1","expected_configuration_revision":"c","time_source_unit":null})",
            "UUID parsing failed: invalid group count: expected 5, found 2", uuid_text),
    };
    return cases;
}

// An absent flag and a null flag differ: `{}` and `[]` both give false, but an explicit null is
// refused because a boolean is expected. One element fills the array form, so `[true,1]` is
// refused for its length of 2.
const std::vector<RecordCase>& inspect_cases() {
    static const std::vector<RecordCase> cases = {
        reads("{}", R"({"allow_older":false})"),
        reads("[]", R"({"allow_older":false})"),
        reads("[true]", R"({"allow_older":true})"),
        fails("[true,1]", "invalid length 2, expected fewer elements in array"),
        fails(R"({"allow_older":true,"page":1})", "unknown field `page`, expected `allow_older`"),
        fails(R"({"allow_older":null})", "invalid type: null, expected a boolean"),
    };
    return cases;
}

TEST(SettingsCommandRecords, TrackAndSourceArgumentsReadTheirTables) {
    expect_record_cases<Record<ChooseTrack>>(track_cases());
    expect_record_cases<Record<ConfigureSource>>(configure_source_cases());
    // The misspelt `mapping` is refused as unknown instead of being dropped, so a wrong key cannot
    // pass for an empty patch.
    expect_record_cases<Record<Patch>>({reads("{}", R"({"mappings":[],"time_source_unit":null})"),
                                        fails(R"({"mapping":[]})",
                                              "unknown field `mapping`, expected `mappings` or "
                                              "`time_source_unit`")});
}

TEST(SettingsCommandRecords, AreaInspectionsReadTheirTable) {
    expect_record_cases<Record<state::AreaInspect>>(inspect_cases());
}

TEST(SettingsCommandRecords, SchemasAgreeWithTheReaders) {
    // Each probe pairs a record type with its table, and the pairs must match those of the reading
    // tests above.
    expect_schema_verdicts({
        probe<Record<ChooseTrack>>(track_cases()),
        probe<Record<ConfigureSource>>(configure_source_cases()),
        probe<Record<state::AreaInspect>>(inspect_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::settings_commands
