#include <gtest/gtest.h>

#include "kelvanor-application/records/settings_commands/settings_command_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::settings_commands {
namespace {

using namespace kelvanor::application::testing;

const std::vector<RecordCase>& script_setting_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"expected_revision":2,"document":{"Fuel":3}})",
              R"({"expected_revision":2,"document":{"Fuel":3},"replace":false})"),
        reads(R"([2,[],true])", R"({"expected_revision":2,"document":[],"replace":true})"),
        fails(R"({"expected_revision":2})", "missing field `document`"),
        fails(R"({"expected_revision":2,"document":{},"merge":true})",
              "unknown field `merge`, expected one of `expected_revision`, `document`, `replace`"),
    };
    return cases;
}

const std::vector<RecordCase>& select_laps_cases() {
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"expected_revision":4,"laps":[{"id":$1},{"source":$2,"id":$3,"kind":"optimal_lap"}],"reference":$1})",
            R"({"expected_revision":4,"laps":[{"source":null,"id":$1,"kind":"recorded_or_live_lap"},{"source":$2,"id":$3,"kind":"optimal_lap"}],"reference":$1})"),
        fails(R"({"expected_revision":4})", "missing field `laps`"),
        fails(R"({"expected_revision":4,"laps":[{"id":$1,"color":1}]})",
              "unknown field `color`, expected one of `source`, `id`, `kind`"),
    };
    return cases;
}

const std::vector<RecordCase>& track_cases() {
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

const std::vector<RecordCase>& read_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"widget":$1})", R"({"widget":$1,"include_sectors":true,"max_rows":null})"),
        reads(R"([$1,false,20])", R"({"widget":$1,"include_sectors":false,"max_rows":20})"),
        fails(R"({"widgets":[$1]})",
              "unknown field `widgets`, expected one of `widget`, `include_sectors`, `max_rows`"),
    };
    return cases;
}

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

TEST(SettingsCommandRecords, FeatureAndScriptSettingArgumentsReadTheirTables) {
    expect_record_cases<Record<FeatureInspect>>(
        {reads("{}", R"({"target":null})"),
         fails(R"({"area":"x"})", "unknown field `area`, expected `target`")});
    expect_record_cases<Record<FeatureConfigure>>(
        {reads(R"([1,$1,{"color_index":3}])",
               R"({"expected_revision":1,"target":$1,"settings":{"color_index":3}})"),
         fails(R"({"expected_revision":1,"target":$1})", "missing field `settings`")});
    expect_record_cases<Record<ImportScriptSettings>>(script_setting_cases());
    expect_record_cases<Record<SetScriptSetting>>(
        {reads(R"({"expected_revision":1,"name":"Fuel","value":2})",
               R"({"expected_revision":1,"name":"Fuel","value":2.0,"unit":null})"),
         fails(R"([1,"Fuel",2])", "invalid length 3, expected struct Set with 4 elements")});
    expect_record_cases<Record<RemoveScriptSetting>>(
        {fails(R"({"expected_revision":1})", "missing field `name`")});
}

TEST(SettingsCommandRecords, SelectionCursorTrackAndSourceArgumentsReadTheirTables) {
    expect_record_cases<Record<SelectLaps>>(select_laps_cases());
    expect_record_cases<Record<ChooseReference>>(
        {reads(R"([3,$1])", R"({"expected_revision":3,"lap":$1})"),
         fails(R"([3])", "invalid length 1, expected struct Arguments with 2 elements")});
    expect_record_cases<Record<ChooseCursorAxis>>(
        {reads(R"({"expected_revision":3,"axis":"track_distance"})",
               R"({"expected_revision":3,"axis":"track_distance"})")});
    expect_record_cases<Record<ChooseTrack>>(track_cases());
    expect_record_cases<Record<ConfigureSource>>(configure_source_cases());
    expect_record_cases<Record<Patch>>({reads("{}", R"({"mappings":[],"time_source_unit":null})"),
                                        fails(R"({"mapping":[]})",
                                              "unknown field `mapping`, expected `mappings` or "
                                              "`time_source_unit`")});
}

TEST(SettingsCommandRecords, CapturesWidgetReadsAndInspectionsReadTheirTables) {
    expect_record_cases<Record<Capture>>(
        {reads(
             R"({"window":$1,"destination":"/tmp/a.png"})",
             R"({"window":$1,"target":null,"destination":"/tmp/a.png","expected_snapshot":null})"),
         fails(R"({"window":$1,"destination":7})",
               "invalid type: integer `7`, expected path string"),
         fails(R"({"window":$1,"destination":"/tmp/a.png","snapshot":null})",
               "unknown field `snapshot`, expected one of `window`, `target`, `destination`, "
               "`expected_snapshot`")});
    expect_record_cases<Record<ReadWidget>>(read_cases());
    expect_record_cases<Record<ReadWidgets>>(
        {reads(R"({"widgets":[$1,$2]})",
               R"({"widgets":[$1,$2],"include_sectors":true,"max_rows":null})")});
    expect_record_cases<Record<state::AreaInspect>>(inspect_cases());
    expect_record_cases<Record<PageInspect>>({fails("{}", "missing field `page`")});
}

TEST(SettingsCommandRecords, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts({
        probe<Record<ImportScriptSettings>>(script_setting_cases()),
        probe<Record<SelectLaps>>(select_laps_cases()),
        probe<Record<ChooseTrack>>(track_cases()),
        probe<Record<ConfigureSource>>(configure_source_cases()),
        probe<Record<ReadWidget>>(read_cases()),
        probe<Record<state::AreaInspect>>(inspect_cases()),
    });
}

}  // namespace
}  // namespace kelvanor::application::records::settings_commands
