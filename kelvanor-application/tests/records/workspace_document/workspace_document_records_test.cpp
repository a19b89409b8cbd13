/*
 * Each table function pairs JSON inputs with either the text a record is written back as or the
 * exact message it is refused with. The first tests run these tables through the reader of one
 * record type each, and the last test hands the same tables to a check of the published schemas,
 * so a new row is held against both. Further tests cover refusals of paths that are not text, the
 * sharing of a track definition between copies, and the named definitions inside the schema for
 * loading a file. No test changes a table, so the order in which they run does not matter.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::workspace_document {
namespace {

using namespace kelvanor::application::testing;

// The rows fix how tolerant each level of an outing is. An unknown member beside the source, such
// as "note", is dropped without complaint, while an unknown key inside "channels" is refused with
// the list of keys it takes. Loosening the inner level would let a misspelt channel setting vanish
// silently, and tightening the outer one would break the row that carries "note".
const std::vector<RecordCase>& outing_cases() {
    // Written text leaves out what says nothing: the second row's empty "extended_by" and null
    // "color_index" disappear, yet "enabled" and "expanded" are always spelt out and a cloud
    // source gains an empty "team_id" and "name". Inside "channels" a null "time_unit" does stay.
    // Assignments come out in the order of the channel list, not of the input, so Gear then Speed
    // is written as Speed then Gear. A missing flag takes its default, but an explicit null for
    // "enabled" is refused.
    static const std::vector<RecordCase> cases = {
        reads(R"({"source":{"local":{"path":"/a.ibt"}}})",
              R"({"source":{"local":{"path":"/a.ibt"}},"enabled":true,"expanded":true})"),
        reads(
            R"({"source":{"cloud":{"environment":"prod","kind":"outing","resource_id":"r"}},"extended_by":[],"color_index":null,"note":1})",
            R"({"source":{"cloud":{"environment":"prod","team_id":"","kind":"outing","resource_id":"r","name":""}},"enabled":true,"expanded":true})"),
        reads(
            R"({"source":{"local":{"path":"/a"}},"enabled":false,"channels":{"assignments":{"Gear":{"Explicit":{"system":"s","name":"g"}},"Speed":"None"},"source_units":{"Speed":{"Speed":"Knots"}},"time_unit":null,"requires_source_units":true},"extended_by":[{"local":{"path":"/b"}}],"color_index":4})",
            R"({"source":{"local":{"path":"/a"}},"enabled":false,"expanded":true,"channels":{"assignments":{"Speed":"None","Gear":{"Explicit":{"system":"s","name":"g"}}},"source_units":{"Speed":{"Speed":"Knots"}},"time_unit":null,"requires_source_units":true},"extended_by":[{"local":{"path":"/b"}}],"color_index":4})"),
        // A colour slot is an index of the machine's width.
        fails(R"({"source":{"local":{"path":"/a"}},"color_index":-1})",
              "invalid value: integer `-1`, expected usize"),
        fails(R"({"source":{"local":{"path":"/a"}},"color_index":2.0})",
              "invalid type: floating point `2.0`, expected usize", whole_float),
        fails(R"({"source":{"local":{"path":"/a"}},"enabled":null})",
              "invalid type: null, expected a boolean"),
        fails(R"("outing")", R"(invalid type: string "outing", expected struct WorkspaceOuting)"),
        fails(R"({"source":"local"})", "invalid type: unit variant, expected struct variant"),
        fails(R"({"source":3})", "invalid type: integer `3`, expected string or map"),
        fails(
            R"({"source":{"local":{"path":"/a"}},"channels":{"assignments":{},"source_units":{},"time_unit":null,"requires_source_units":true,"x":1}})",
            "unknown field `x`, expected one of `assignments`, `source_units`, `time_unit`, "
            "`requires_source_units`"),
        fails(
            R"({"source":{"local":{"path":"/a"}},"channels":{"assignments":{"speed":"None"},"source_units":{},"time_unit":null,"requires_source_units":true}})",
            "unknown variant `speed`, expected one of `Speed`, `Heading`, `Latitude`, "
            "`Longitude`, `Distance`, `Throttle`, `Brake`, `SteeringAngle`, `Clutch`, `Gear`, "
            "`Rpm`, `LongitudinalG`, `LateralG`, `YawRate`, `VerticalG`"),
        fails(
            R"({"source":{"local":{"path":"/a"}},"channels":{"assignments":[],"source_units":{},"time_unit":null,"requires_source_units":true}})",
            "invalid type: sequence, expected a map"),
        fails(R"({"source":{"cloud":{"kind":"lap","resource_id":"r"}}})",
              "missing field `environment`"),
    };
    // The table is a function-local static, built on the first call and living until the program
    // ends, so the reference stays valid for both tests that use it.
    return cases;
}

// A lap reference standing alone is read strictly: the optimal lap may be the bare word or an
// object holding null, but not one holding an empty object, and a regular lap must be an object,
// not an array. The table for selected laps shows the same lap accepted in looser forms, so a
// change to one reader must not be copied blindly to the other.
const std::vector<RecordCase>& lap_ref_cases() {
    // A null outing reads the same as an absent one and is left out when written. As an array the
    // outing comes first, so [3,"optimal"] gives outing 3, while ["optimal"] fails on its type
    // because the word lands in the outing's place. The file index is a floating point number, so
    // 812 is written back as 812.0, but the outing and the lap index are whole: 1.0 is refused
    // even though its fraction is zero. JSON Schema counts 1.0 as an integer, which sets the rows
    // tagged whole_float apart from the other refusals.
    static const std::vector<RecordCase> cases = {
        reads(R"({"lap":"optimal"})", R"({"lap":"optimal"})"),
        reads(R"({"outing":null,"lap":"optimal"})", R"({"lap":"optimal"})"),
        reads(R"({"lap":{"regular":{"start_file_index":812,"index":3}},"outing":1,"x":[]})",
              R"({"outing":1,"lap":{"regular":{"index":3,"start_file_index":812.0}}})"),
        reads(R"({"lap":{"optimal":null}})", R"({"lap":"optimal"})", unit_object_form),
        reads(R"([3,"optimal"])", R"({"outing":3,"lap":"optimal"})"),
        reads(R"([null,"optimal"])", R"({"lap":"optimal"})"),
        fails(R"({"outing":2})", "missing field `lap`"),
        fails(R"({"outing":-1,"lap":"optimal"})", "invalid value: integer `-1`, expected usize"),
        fails(R"({"outing":1.0,"lap":"optimal"})",
              "invalid type: floating point `1.0`, expected usize", whole_float),
        fails(R"({"lap":{"regular":{"index":-1,"start_file_index":0}}})",
              "invalid value: integer `-1`, expected usize"),
        fails(R"({"lap":"regular"})", "invalid type: unit variant, expected struct variant"),
        fails(R"({"lap":{"regular":{}}})", "missing field `index`"),
        fails(R"({"lap":{"regular":[3,812.5]}})",
              "invalid type: sequence, expected struct variant"),
        fails(R"({"lap":{"optimal":{}}})", "invalid type: map, expected unit"),
        fails(R"({"lap":{"Optimal":null}})",
              "unknown variant `Optimal`, expected `regular` or `optimal`"),
        fails(R"({"lap":{}})", "invalid value: map, expected map with a single key"),
        // An array must still hold the lap after the outing, null for none: a short one is
        // told by the lap it lacks.
        fails("[]", "invalid length 1, expected struct LapRef with 2 elements"),
        fails("[2]", "invalid length 1, expected struct LapRef with 2 elements"),
        fails(R"(["optimal"])", "invalid type: string \"optimal\", expected usize"),
        fails(R"([3,"optimal",0])", "invalid length 3, expected fewer elements in array"),
        fails("7", "invalid type: integer `7`, expected struct LapRef"),
    };
    return cases;
}

// These rows cover the whole lap selection, where the list of selected laps and the single
// references beside it follow different rules. An empty "optimal" object is taken inside
// "selected" and refused under "reference". The list may be missing, but it may not be null.
const std::vector<RecordCase>& laps_cases() {
    // Member names are case sensitive: the second selected lap carries a stray "Lap" that is
    // ignored, and a later row with only "Lap" fails for want of "lap". Both offsets default to
    // zero and are written as 0.0, whereas "color_index" has no default. The selection itself may
    // come as an array of up to three elements, the third being "highlighted", so a fourth is
    // refused even when it is null. A selected lap may not be an array at all.
    static const std::vector<RecordCase> cases = {
        reads("{}", "{}"),
        reads(
            R"({"selected":[{"lap":{"regular":{"index":3,"start_file_index":812.5}},"color_index":2,"outing":0},{"Lap":1,"lap":{"optimal":null},"color_index":1,"time_offset":1}],"reference":{"lap":"optimal"}})",
            R"({"selected":[{"outing":0,"lap":{"regular":{"index":3,"start_file_index":812.5}},"color_index":2,"time_offset":0.0,"distance_offset":0.0},{"lap":"optimal","color_index":1,"time_offset":1.0,"distance_offset":0.0}],"reference":{"lap":"optimal"}})",
            unit_object_form),
        // A selected lap's reference is read from its held members, which also take the
        // optimal lap with an empty object and a regular lap as its two-element array.
        reads(
            R"({"selected":[{"lap":{"optimal":{}},"color_index":1}]})",
            R"({"selected":[{"lap":"optimal","color_index":1,"time_offset":0.0,"distance_offset":0.0}]})",
            held_member_form),
        reads(
            R"({"selected":[{"lap":{"regular":[3,812]},"color_index":1}]})",
            R"({"selected":[{"lap":{"regular":{"index":3,"start_file_index":812.0}},"color_index":1,"time_offset":0.0,"distance_offset":0.0}]})",
            held_member_form),
        fails(R"({"selected":[{"lap":{"regular":[3]},"color_index":1}]})",
              "invalid length 1, expected struct variant LapKey::regular with 2 elements"),
        fails(R"({"selected":[{"lap":{"optimal":{"a":1}},"color_index":1}]})",
              "invalid type: map, expected unit"),
        fails(R"({"reference":{"lap":{"optimal":{}}}})", "invalid type: map, expected unit"),
        fails(R"({"selected":[{"color_index":-1,"lap":"optimal"}]})",
              "invalid value: integer `-1`, expected usize"),
        fails(R"({"reference":[]})", "invalid length 1, expected struct LapRef with 2 elements"),
        fails(R"([[],null,null,null])", "invalid length 4, expected fewer elements in array"),
        reads(R"([[], null, {"lap":"optimal"}])", R"({"highlighted":{"lap":"optimal"}})"),
        fails(R"({"selected":[{"lap":"optimal"}]})", "missing field `color_index`"),
        fails(R"({"selected":[{"Lap":"optimal","color_index":1}]})", "missing field `lap`"),
        fails(R"({"selected":[["optimal",1]]})",
              "invalid type: sequence, expected struct WorkspaceSelectedLap"),
        fails(R"({"selected":null})", "invalid type: null, expected a sequence"),
    };
    return cases;
}

// A track must carry its definition, while path, cloud and the edited flag may be missing from the
// object form. The written text leaves the flag out when it was not given, as the first row shows.
const std::vector<RecordCase>& track_cases() {
    // Points may arrive as a pair or as an object and are written as objects with "lat" and "lon",
    // so [1,2] becomes latitude 1.0 and longitude 2.0. A sector without a name is written with a
    // null name instead of losing the member. In the array refusals the length is the position of
    // the first element that is needed and absent: with a path and a null cloud given, the flag at
    // position 2 takes its default and the definition at position 3 is missing, hence length 3.
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"definition":{"name":"T","finish_point":{"lat":48,"lon":2},"points":[[1,2]],"sectors":[{"name":"S1","start_point":{"lat":1,"lon":2}},{"start_point":[1,2]}]}})",
            R"({"definition":{"finish_point":{"lat":48.0,"lon":2.0},"points":[{"lat":1.0,"lon":2.0}],"sectors":[{"name":"S1","start_point":{"lat":1.0,"lon":2.0}},{"name":null,"start_point":{"lat":1.0,"lon":2.0}}],"name":"T"}})",
            positional_form),
        reads(
            R"({"path":"/t.ktrck","edited":true,"definition":{"name":"","finish_point":{"lat":0,"lon":0},"points":[],"sectors":[]}})",
            R"({"path":"/t.ktrck","edited":true,"definition":{"finish_point":{"lat":0.0,"lon":0.0},"points":[],"sectors":[],"name":""}})"),
        fails(R"({"path":"/t.ktrck"})", "missing field `definition`"),
        // Only the defaulted flag may be left off the array's end: the path and cloud, which
        // have no default, must be there.
        fails("[]", "invalid length 0, expected struct WorkspaceTrack with 4 elements"),
        fails(R"(["/t.ktrck"])",
              "invalid length 1, expected struct WorkspaceTrack with 4 elements"),
        fails(R"(["/t.ktrck",null])",
              "invalid length 3, expected struct WorkspaceTrack with 4 elements"),
    };
    return cases;
}

// Unlike an outing, this request refuses any member it does not know, as the row with "force"
// shows. It also writes all of its members, so a null "download_id" and an empty list of mappings
// stay in the text.
const std::vector<RecordCase>& load_file_cases() {
    // The object form may leave out everything from "download_id" on, but the array form may drop
    // only the two closing flags. Seven elements are therefore enough and both flags become false,
    // while six fail with length 6 because the time unit, though it may be null, has to hold its
    // place. A mapping follows the same split: {"label":"Throttle"} reads with null for the rest,
    // and ["Throttle"] is too short.
    static const std::vector<RecordCase> cases = {
        reads(
            R"({"expected_revision":1,"expected_track_revision":2,"path":"/a.ibt","file_revision":"r","download_id":null})",
            R"({"expected_revision":1,"expected_track_revision":2,"path":"/a.ibt","file_revision":"r","download_id":null,"mappings":[],"time_source_unit":null,"allow_distant_track":false,"allow_without_track":false})"),
        reads(
            R"([1,2,"/a","r",$1,[{"label":"Throttle"},["Gear",["s","g"],null]],"Seconds"])",
            R"({"expected_revision":1,"expected_track_revision":2,"path":"/a","file_revision":"r","download_id":$1,"mappings":[{"label":"Throttle","channel":null,"source_unit":null},{"label":"Gear","channel":{"system":"s","name":"g"},"source_unit":null}],"time_source_unit":"Seconds","allow_distant_track":false,"allow_without_track":false})"),
        fails(R"([1,2,"/a","r",null,[]])",
              "invalid length 6, expected struct LoadFile with 9 elements"),
        fails(
            R"({"expected_revision":1,"expected_track_revision":2,"path":"/a","file_revision":"r","mappings":[{"label":"throttle"}]})",
            "unknown variant `throttle`, expected one of `Speed`, `Heading`, `Latitude`, "
            "`Longitude`, `Distance`, `Throttle`, `Brake`, `SteeringAngle`, `Clutch`, `Gear`, "
            "`Rpm`, `LongitudinalG`, `LateralG`, `YawRate`, `VerticalG`"),
        fails(
            R"({"expected_revision":1,"expected_track_revision":2,"path":"/a","file_revision":"r","mappings":[{"label":"Throttle","unit":null}]})",
            "unknown field `unit`, expected one of `label`, `channel`, `source_unit`"),
        fails(
            R"({"expected_revision":1,"expected_track_revision":2,"path":"/a","file_revision":"r","mappings":[["Throttle"]]})",
            "invalid length 1, expected struct Mapping with 3 elements"),
        fails(
            R"({"expected_revision":1,"expected_track_revision":2,"path":"/a","file_revision":"r","mappings":[["Gear",["s"],null]]})",
            "invalid length 1, expected struct RecordedChannel with 2 elements"),
        fails(R"({"expected_revision":1,"path":"/a","file_revision":"r"})",
              "missing field `expected_track_revision`"),
        fails(
            R"({"expected_revision":1,"expected_track_revision":2,"path":"/a","file_revision":"r","force":true})",
            "unknown field `force`, expected one of `expected_revision`, "
            "`expected_track_revision`, `path`, `file_revision`, `download_id`, `mappings`, "
            "`time_source_unit`, `allow_distant_track`, `allow_without_track`"),
    };
    return cases;
}

// Only the id is required. A missing source becomes null and a missing kind becomes
// "recorded_or_live_lap", in the array form too when the kind is left off its end. The null source
// is written out, unlike the null outing of a lap reference.
const std::vector<RecordCase>& lap_choice_cases() {
    static const std::vector<RecordCase> cases = {
        reads(R"({"id":$1})", R"({"source":null,"id":$1,"kind":"recorded_or_live_lap"})"),
        reads(R"({"source":$2,"id":$1,"kind":"optimal_lap"})",
              R"({"source":$2,"id":$1,"kind":"optimal_lap"})"),
        reads(R"([null,$1])", R"({"source":null,"id":$1,"kind":"recorded_or_live_lap"})"),
        fails(R"({"source":$2})", "missing field `id`"),
        fails(R"({"id":$1,"lap":1})",
              "unknown field `lap`, expected one of `source`, `id`, `kind`"),
    };
    return cases;
}

// The template argument picks the reader, so a table run with another record type would fail on
// messages that name the wrong struct.
TEST(WorkspaceDocumentRecords,
     OutingsDefaultToEnabledAndExpandedAndRefuseUnknownConfigurationKeys) {
    expect_record_cases<Record<WorkspaceOuting>>(outing_cases());
}

// Both tables belong together because a selected lap contains a lap reference: a change to the
// shared lap form shows up in one or both of them.
TEST(WorkspaceDocumentRecords, LapReferencesReadStandAloneAndInsideSelectedLaps) {
    expect_record_cases<Record<LapRef>>(lap_ref_cases());
    expect_record_cases<Record<WorkspaceLaps>>(laps_cases());
}

TEST(WorkspaceDocumentRecords, TracksLoadFileAndLapChoicesReadTheirForms) {
    expect_record_cases<Record<WorkspaceTrack>>(track_cases());
    expect_record_cases<Record<LoadFile>>(load_file_cases());
    expect_record_cases<Record<LapChoice>>(lap_choice_cases());
    // Nothing is required of a persisted selection, so an empty object and an empty array give the
    // same record with a local origin. The origin is matched by exact case, and a null does not
    // stand for the default.
    expect_record_cases<Record<PersistedTrackSelection>>(
        {reads("{}", R"({"path":null,"definition":null,"origin":"local"})"),
         reads("[]", R"({"path":null,"definition":null,"origin":"local"})"),
         reads(R"({"origin":"orsoltCloud"})",
               R"({"path":null,"definition":null,"origin":"orsoltCloud"})"),
         fails(R"({"origin":"Local"})",
               "unknown variant `Local`, expected `local` or `orsoltCloud`"),
         fails(R"({"origin":null})", "invalid type: null, expected string or map")});
}

// A restored workspace keeps the record its track came from and hands a copy to every capture
// after it: the copies hold one definition, points and all.
TEST(WorkspaceDocumentRecords, CopiesOfAWorkspaceTrackShareItsDefinition) {
    // The points use the array form, which makes the definition read here differ in shape from the
    // text it is later written as. The final comparison of the round trip is thus about values and
    // not about spelling.
    const std::string text =
        R"({"edited":true,"definition":{"name":"T","finish_point":[48,2],"points":[[1,2],[3,4]],"sectors":[]}})";
    const auto first = read_value<Record<WorkspaceTrack>>(parse_input(text));
    // Two entry points are tried, one taking a parsed value and one taking raw text. The parsed
    // result has to stay first in the list, since the assertions on it guard the uses of *first
    // further down.
    for (const auto& read : {first, read_text_value<Record<WorkspaceTrack>>(text)}) {
        ASSERT_TRUE(read) << read.error();
        ASSERT_NE(read->definition, nullptr);
        EXPECT_EQ(read->definition->points.size(), 2u);
        const WorkspaceTrack copy = *read;
        // Comparing the raw pointers proves that both records hold the same object; equal contents
        // alone would also pass if the points had been duplicated.
        EXPECT_EQ(copy.definition.get(), read->definition.get());
        // On the second pass the definition was read separately from the text, so it can only be
        // compared by value with the first one.
        EXPECT_EQ(*copy.definition, *first->definition);
    }
    // Writing and reading again must not lead back to the definition in memory, because the text
    // carries the points themselves and no link to the existing object.
    const auto again =
        read_value<Record<WorkspaceTrack>>(write_value<Record<WorkspaceTrack>>(*first));
    ASSERT_TRUE(again) << again.error();
    EXPECT_NE(again->definition.get(), first->definition.get()) << "a read makes its own";
    EXPECT_EQ(*again->definition, *first->definition);
}

// The messages expect a "path string" and not just a string, which tells these fields apart from
// ordinary text in an error shown to a caller.
TEST(WorkspaceDocumentRecords, PathsThatAreNotTextAreRefusedAsPaths) {
    expect_record_cases<Record<PersistedTrackSelection>>(
        {fails(R"({"path":5})", "invalid type: integer `5`, expected path string")});
    // The definition is empty and could not be read either, yet the expected message is about the
    // path, so this row also fixes which of two problems is reported.
    expect_record_cases<Record<WorkspaceTrack>>(
        {fails(R"({"path":["/t.ktrck"],"definition":{}})",
               "invalid type: sequence, expected path string")});
    expect_record_cases<Record<WorkspaceOuting>>(
        {fails(R"({"source":{"local":{"path":true}}})",
               "invalid type: boolean `true`, expected path string")});
}

// The load_file schema publishes its mapping and the mapping's recorded channel once each, under
// their own names; only the mapping refuses keys it does not know.
TEST(WorkspaceDocumentRecords, TheLoadFileSchemaNamesTheMappingsRecordedChannel) {
    // Failing checks print the schema or the part they looked at, because a bare true or false
    // would not show which definition went missing.
    const Json schema = root_schema_document<Record<LoadFile>>();
    ASSERT_TRUE(schema.contains("$defs")) << schema.dump();
    const Json& defs = schema["$defs"];
    ASSERT_TRUE(defs.contains("Mapping"));
    ASSERT_TRUE(defs.contains("RecordedChannel")) << defs.dump();
    EXPECT_FALSE(defs.contains("ChannelName"));
    // The fallback of true matters: if the key were absent, the value would read as true and the
    // comparison with false would fail, so the mapping has to state the refusal outright.
    EXPECT_EQ(defs["Mapping"].value("additionalProperties", Json(true)), Json(false));
    EXPECT_FALSE(defs["RecordedChannel"].contains("additionalProperties"));
    // The recorded channel says no more than its two text members, both required.
    const Json& recorded = defs["RecordedChannel"];
    EXPECT_FALSE(recorded.contains("description")) << recorded.dump();
    // A braced list of two strings builds an array and the comparison is by position, so "system"
    // has to come before "name".
    EXPECT_EQ(recorded["required"], Json({"system", "name"}));
    EXPECT_EQ(recorded["properties"],
              Json({{"system", {{"type", "string"}}}, {"name", {{"type", "string"}}}}))
        << recorded.dump();
}

// A row added to one of the six tables is checked here without further work. The cases written
// inline in other tests, such as those for persisted selections and bad paths, are not part of
// this check.
TEST(WorkspaceDocumentRecords, SchemasAgreeWithTheReaders) {
    expect_schema_verdicts(
        {probe<Record<WorkspaceOuting>>(outing_cases()), probe<Record<LapRef>>(lap_ref_cases()),
         probe<Record<WorkspaceLaps>>(laps_cases()), probe<Record<WorkspaceTrack>>(track_cases()),
         probe<Record<LoadFile>>(load_file_cases()), probe<Record<LapChoice>>(lap_choice_cases())});
}

}  // namespace
}  // namespace kelvanor::application::records::workspace_document
