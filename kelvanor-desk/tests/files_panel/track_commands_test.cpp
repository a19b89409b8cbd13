/*
 * Exercises the commands that change the active track or an outing's channel configuration, from
 * their JSON arguments to the laps left in the panel. A command has two halves: a prepare function
 * checks a request against a published snapshot and yields a PreparedTrackCommand, then a stage
 * advances on the UI side while a worker times the laps, and commits once it is ready. The earlier
 * tests call the prepare functions alone; the later ones build a WorkerPanel and mostly send the
 * command through run_stage, which steps the stage, settles the window and commits. Command, undo
 * and redo share one recovery record, which the stage fills before the commit. Requests carry the
 * revisions they were made against, so a test has to build its request after the state it depends
 * on is in place.
 */
#include "kelvanor-desk/files_panel/track_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "files_panel/panel_fixture.hpp"
#include "files_panel/published_source.hpp"
#include "files_panel/service_thread.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "kelvanor-desk-model/state/available_extra_channels.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/tracks_area.hpp"
#include "kelvanor-desk-model/traces/ui_timing_ring.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/track_change.hpp"
#include "kelvanor-desk/files_panel/track_command_entries.hpp"
#include "kelvanor-desk/files_panel/track_command_features.hpp"
#include "kelvanor-desk/files_panel/track_command_stage.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "laps/circuit_fixture.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/laps/lap_summary.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/track/track_json.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;
using testing::PanelWindow;

// With laps = 3 the loop drives (60, 60), (61, 61) and (62, 62), so no two passes have the same
// numbers and one of them can be the best. The (5, 60) pieces at both ends leave data outside
// those passes, so a lap that spans the whole file has other boundaries than the laps timed
// against the circuit.
telemetry::FileHandle circuit_outing(int laps) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60);
    for (int i = 0; i < laps; ++i)
        builder.drive(60 + i, 60 + i);
    builder.drive(5, 60);
    return builder.build();
}

// Built from the default circuit, the same one circuit_outing drives, so the track fits the
// outing. A call returns a fresh value, which lets a test cut its points, replace its sectors or
// rename it without touching another test's copy.
Json circuit_definition() {
    return telemetry::track_to_json_value(*telemetry::testing::make_circuit_track({}));
}

// The published state a command is prepared against: the track state as it is now and a
// workspace document.
application::PublishedSnapshot published(const kui::App& app, Json workspace) {
    // The capture reads the app at this moment. A snapshot taken before a later track change keeps
    // the old generation, and a command prepared from it is checked against that one.
    application::PublishedSnapshot snapshot;
    auto tracks = capture_tracks_publication(app);
    // One capture feeds both forms, the typed payload and the JSON document, so the two cannot
    // describe different generations of the track state.
    snapshot.payloads["tracks"] = application::Payload::of(tracks);
    snapshot.documents["tracks"] = std::make_shared<const Json>(tracks_document(*tracks));
    // The workspace comes from the caller and not from the app, so a test can publish whatever
    // revision or layout it needs, down to an empty object that has no revision.
    snapshot.documents["workspace"] = std::make_shared<const Json>(std::move(workspace));
    return snapshot;
}

// Gives a layout whose page and item counts can be set: workspace_of(7) has revision 7 and one
// empty page, workspace_of(7, 17) has seventeen pages, and workspace_of(7, 1, 129) has one page
// with 129 items. The items are plain zeros, as the tests use their number and not their content.
Json workspace_of(std::uint64_t revision, std::size_t pages = 1, std::size_t items = 0) {
    Json list = Json::array();
    for (std::size_t i = 0; i < pages; ++i)
        list.push_back({{"id", std::to_string(i)}, {"items", Json(std::vector<int>(items, 0))}});
    return {{"revision", revision}, {"pages", std::move(list)}};
}

// The operation is a parameter and not fixed to the function under test, so that a command of
// another name can be handed to prepare_set_active. The client is left at its default; a test that
// sends for an assistant sets it afterwards.
application::MutationRequest request(std::string operation, Json arguments) {
    return {
        .feature = "tracks", .operation = std::move(operation), .arguments = std::move(arguments)};
}

// The first number is the track revision and the second the workspace revision. Both default to 0,
// which fits an app whose track was not changed yet and workspace_of(0); tests that publish
// workspace_of(7) have to pass 0, 7 to get past the revision checks.
Json set_active_arguments(Json track, std::uint64_t revision = 0, std::uint64_t workspace = 0) {
    return {{"expected_revision", revision},
            {"expected_workspace_revision", workspace},
            {"track", std::move(track)}};
}

// Upper case on purpose: preparation accepts it and folds it, and the tests below expect 64 times
// 'a' in the prepared command. A lower-case value here would hide whether the folding happens.
const std::string hex64 = std::string(64, 'A');

// The order of the operations is part of what is checked, as the comparison goes index by index.
// The next test relies on it too, since it takes operations.front() to be set_active; an operation
// put in front would break both.
TEST(TrackCommands, TheTracksFeatureOffersItsMutationFirstThenItsTwoReads) {
    const DeskTracksFeature feature(std::make_shared<std::atomic<std::uint64_t>>(0), nullptr);
    const application::FeatureDescriptor descriptor = feature.descriptor();
    EXPECT_EQ(descriptor.id, "tracks");
    EXPECT_EQ(descriptor.description, "Published active track definition and exact geometry");
    // One row per operation. The mutation can be undone and is not read-only, the two reads are
    // the reverse, and the execution class tells a commit on the UI side from a read of published
    // state.
    struct Expected {
        const char* name;
        application::ExecutionClass execution;
        bool undoable;
        bool read_only;
    };
    const Expected expected[] = {
        {"set_active", application::ExecutionClass::bounded_ui_commit, true, false},
        {"inspect", application::ExecutionClass::published_read, false, true},
        {"query_geometry", application::ExecutionClass::published_read, false, true},
    };
    // Has to end the test when the sizes differ: the loop indexes the descriptor with the table's
    // length and would read past the end of a shorter list.
    ASSERT_EQ(descriptor.operations.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& operation = descriptor.operations[i];
        // Puts the operation's name into a failure inside the loop, which would otherwise show
        // just the compared values.
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(operation.name, expected[i].name);
        EXPECT_EQ(operation.execution, expected[i].execution);
        EXPECT_EQ(operation.undoable, expected[i].undoable);
        EXPECT_EQ(operation.read_only, expected[i].read_only);
        // The same for the three rows, so it stands here and not as a column of the table.
        EXPECT_FALSE(operation.requires_confirmation);
    }
}

// The published arguments of set_active say what its reader does: a point takes `lat` and `lon`
// alone, and a sector's name may be left out, null then.
TEST(TrackCommands, SetActivePublishesStrictPointsAndASectorNameThatDefaultsToNull) {
    const DeskTracksFeature feature(std::make_shared<std::atomic<std::uint64_t>>(0), nullptr);
    // Copied by value, so that the references taken into the schema below do not depend on how
    // long the descriptor lives.
    const Json schema = feature.descriptor().operations.front().input_schema;
    const Json& point = schema.at("$defs").at("Point");
    // The counterpart of the `alt` row in the next test: what the schema forbids here, the reader
    // refuses as an unknown field.
    EXPECT_EQ(point.at("additionalProperties"), false);
    EXPECT_EQ(point.at("required"), Json::array({"lat", "lon"}));
    const Json& sector = schema.at("$defs").at("Sector");
    EXPECT_EQ(sector.at("additionalProperties"), false);
    EXPECT_EQ(sector.at("properties").at("name").at("default"), nullptr);
    // With the name left out of the required list, an object holding nothing but `start_point` is
    // valid. The test of prepared definitions sends just such a sector and expects it to come out
    // without a name.
    EXPECT_EQ(sector.at("required"), Json::array({"start_point"}));
}

// The rows go to prepare_set_active alone, with no stage and no worker, so a refusal can come from
// nothing but the arguments and the snapshot. The snapshot stands at track revision 0 and
// workspace revision 7. Rows that test something else pass exactly these two, or they would be
// refused as stale before reaching their point.
TEST(TrackCommands, SetActiveRefusesBeforeAnythingIsOpened) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    install_track_state(app);
    const auto snapshot = published(app, workspace_of(7));
    // Keeps the first point and drops the rest, which puts the definition one below the lower
    // limit of two points while its other members stay valid.
    Json one_point = circuit_definition();
    one_point["points"] = Json::array({one_point["points"][0]});
    // Puts a single sector into an otherwise valid definition and passes the matching revisions 0
    // and 7, so a refusal can be traced to that sector's shape.
    const auto with_sector = [](Json sector) {
        Json definition = circuit_definition();
        definition["sectors"] = Json::array({std::move(sector)});
        return set_active_arguments({{"kind", "definition"}, {"track", definition}}, 0, 7);
    };
    // A row with an empty message is checked by its error code alone; the loop below skips the
    // text comparison for it.
    struct Case {
        const char* name;
        application::MutationRequest call;
        ErrorCode code;
        std::string message;
    };
    // The stale rows are off in one number each: track 3 against the published 0, workspace 6
    // against 7. The two bad digests are 63 characters long, and 64 characters with a `g` at the
    // end, so length and alphabet are tested apart. The positional sectors have 0 and 1 elements
    // where 2 are needed, which is why a sector cannot be given by its name alone in that form.
    const std::vector<Case> cases = {
        {"another operation", request("inspect", set_active_arguments({{"kind", "none"}}, 0, 7)),
         ErrorCode::unavailable, "Unknown track command."},
        {"stale track revision",
         request("set_active", set_active_arguments({{"kind", "none"}}, 3, 7)), ErrorCode::conflict,
         ApplicationError::revision_conflict(3, 0).message},
        {"stale workspace revision",
         request("set_active", set_active_arguments({{"kind", "none"}}, 0, 6)), ErrorCode::conflict,
         ApplicationError::revision_conflict(6, 7).message},
        {"relative track file",
         request("set_active",
                 set_active_arguments(
                     {{"kind", "file"}, {"path", "a.ktrck"}, {"file_revision", hex64}}, 0, 7)),
         ErrorCode::invalid_arguments, bad_track_file_message},
        {"short revision",
         request("set_active", set_active_arguments({{"kind", "file"},
                                                     {"path", "/tracks/a.ktrck"},
                                                     {"file_revision", std::string(63, 'a')}},
                                                    0, 7)),
         ErrorCode::invalid_arguments, bad_track_file_message},
        {"not hexadecimal",
         request("set_active", set_active_arguments({{"kind", "file"},
                                                     {"path", "/tracks/a.ktrck"},
                                                     {"file_revision", std::string(63, 'a') + "g"}},
                                                    0, 7)),
         ErrorCode::invalid_arguments, bad_track_file_message},
        {"one-point definition",
         request("set_active",
                 set_active_arguments({{"kind", "definition"}, {"track", one_point}}, 0, 7)),
         ErrorCode::invalid_arguments,
         "Track analysis requires 2..4096 points, 1..64 sectors and names of at most 1024 bytes"},
        {"sector of no elements", request("set_active", with_sector(Json::array())),
         ErrorCode::invalid_arguments, "invalid length 0, expected struct Sector with 2 elements"},
        {"sector of its name alone", request("set_active", with_sector(Json::array({nullptr}))),
         ErrorCode::invalid_arguments, "invalid length 1, expected struct Sector with 2 elements"},
        {"point with an altitude",
         request(
             "set_active",
             with_sector({{"name", "S1"}, {"start_point", {{"lat", 1}, {"lon", 0}, {"alt", 3}}}})),
         ErrorCode::invalid_arguments, "unknown field `alt`, expected `lat` or `lon`"},
        {"sector with a finish point",
         request("set_active", with_sector({{"name", "S1"}, {"finish_point", nullptr}})),
         ErrorCode::invalid_arguments,
         "unknown field `finish_point`, expected `name` or `start_point`"},
        // Read, but not written back as text: the choice cannot travel as it came.
        {"track file path that is not UTF-8",
         request("set_active", set_active_arguments({{"kind", "file"},
                                                     {"path", std::string("/tracks/\xff.ktrck")},
                                                     {"file_revision", hex64}},
                                                    0, 7)),
         ErrorCode::unavailable, "path contains invalid UTF-8 characters"},
        {"file with a track member",
         request("set_active", set_active_arguments({{"kind", "file"},
                                                     {"path", "/a.ktrck"},
                                                     {"file_revision", hex64},
                                                     {"track", circuit_definition()}},
                                                    0, 7)),
         ErrorCode::invalid_arguments, ""},
    };
    for (const Case& c : cases) {
        auto prepared = prepare_set_active(snapshot, c.call, application::Uuid::nil());
        // Ends the test on the first row that is accepted, because the error of a result that
        // holds a value must not be read in the lines below.
        ASSERT_FALSE(prepared.has_value()) << c.name;
        EXPECT_EQ(prepared.error().code, c.code) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(prepared.error().message, c.message) << c.name;
        }
    }
    // Nothing is published at all in this snapshot. The answer is a wait and not a plain refusal:
    // it carries a retry time of 250 ms, so a caller can tell "not yet" from "wrong".
    application::PublishedSnapshot unpublished;
    auto pending = prepare_set_active(
        unpublished, request("set_active", set_active_arguments({{"kind", "none"}})),
        application::Uuid::nil());
    ASSERT_FALSE(pending.has_value());
    EXPECT_EQ(pending.error().message, "Track publication is pending.");
    EXPECT_EQ(pending.error().retry_after_ms, 250u);
    // Here the tracks are published but the workspace document is an empty object. Without a
    // revision in it there is nothing to compare the expected one with, so preparation treats it
    // as not yet published.
    auto no_workspace = prepare_set_active(
        published(app, Json::object()),
        request("set_active", set_active_arguments({{"kind", "none"}})), application::Uuid::nil());
    ASSERT_FALSE(no_workspace.has_value());
    EXPECT_EQ(no_workspace.error().message, "Workspace publication is pending.");
}

// The accepting side of the previous test, on the same snapshot: revisions 0 and 7 match, and what
// the stage will work from is read out of the prepared command.
TEST(TrackCommands, SetActivePreparesFilesInLowerCaseAndDefinitionsAsChoices) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    install_track_state(app);
    const auto snapshot = published(app, workspace_of(7));
    auto file = prepare_set_active(
        snapshot,
        request(
            "set_active",
            set_active_arguments(
                {{"kind", "file"}, {"path", "/tracks/a.ktrck"}, {"file_revision", hex64}}, 0, 7)),
        application::Uuid::nil());
    ASSERT_TRUE(file.has_value()) << file.error().message;
    // The digest went in as 64 times 'A'. The path is not opened during preparation, so a file
    // that does not exist gets this far.
    EXPECT_EQ((*file)->choice_json["file_revision"], std::string(64, 'a'));
    // The recovery record is there from the start but empty. It is filled while a stage runs, so
    // an undo prepared from this command now would be refused as incomplete.
    EXPECT_FALSE((*file)->recovery->contents());
    auto definition = prepare_set_active(
        snapshot,
        request("set_active", set_active_arguments(
                                  {{"kind", "definition"}, {"track", circuit_definition()}}, 0, 7)),
        application::Uuid::nil());
    ASSERT_TRUE(definition.has_value()) << definition.error().message;
    EXPECT_EQ((*definition)->choice_json["kind"], "definition");
    // No selection was given in the arguments, so this is the default: selected laps are kept, and
    // the command is refused if their boundaries would move. Tests that do not want that pass
    // "clear".
    EXPECT_EQ((*definition)->arguments.selection,
              application::records::settings_commands::Selection::preserve_exact);

    // A sector by position gives its name (null for none) before its start; by key the name may
    // be left out.
    Json sectors = circuit_definition();
    // Two sectors are the least that lets both notations occur in the loop, which alternates by
    // index.
    ASSERT_GE(sectors["sectors"].size(), 2U);
    for (std::size_t i = 0; i < sectors["sectors"].size(); ++i) {
        Json& sector = sectors["sectors"][i];
        // Sector 0 becomes [null, start], sector 1 becomes an object with the start alone, sector
        // 2 is positional again, and so on. The start is copied into the new value before the
        // assignment replaces the element it is read from.
        sector = i % 2 == 0 ? Json::array({nullptr, sector["start_point"]})
                            : Json{{"start_point", sector["start_point"]}};
    }
    auto unnamed = prepare_set_active(
        snapshot,
        request("set_active",
                set_active_arguments({{"kind", "definition"}, {"track", sectors}}, 0, 7)),
        application::Uuid::nil());
    // The choice is read from the prepared command next, so a refusal has to stop the test here.
    ASSERT_TRUE(unnamed.has_value()) << unnamed.error().message;
    // Both notations have to end as an absent name and not as an empty text. The std::get also
    // checks the kind, since it throws if the choice is anything but a definition.
    for (const auto& sector :
         std::get<application::records::tracks::DefinitionChoice>((*unnamed)->arguments.track.value)
             .track.sectors)
        EXPECT_FALSE(sector.name.has_value());
}

// Mind the order and the names: the workspace revision comes first here and the track revision
// second, the reverse of set_active_arguments. In the JSON, `expected_revision` is the workspace's
// revision for configure but the track's for set_active.
Json configure(std::uint64_t workspace, std::uint64_t track, std::string source,
               std::string revision, Json mappings = Json::array()) {
    return {{"expected_revision", workspace},
            {"expected_track_revision", track},
            {"source", std::move(source)},
            {"expected_configuration_revision", std::move(revision)},
            {"mappings", std::move(mappings)}};
}

// Pins the order of the checks as well as the checks. The published state stands at workspace 7
// and track 0, and a row with more than one thing wrong shows which of them answers first.
TEST(TrackCommands, ConfigureChecksTheWorkspaceSourceAndMappingsBeforeTheTrack) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    install_track_state(app);
    const std::string source = application::Uuid::random_v4().to_string();
    const std::string nil = application::Uuid::nil().to_string();
    // Repeated 15 and 16 times below to stand on both sides of the limit: fifteen mappings are
    // accepted, sixteen are refused. The copies are identical, so the count alone decides.
    const Json mapping = {{"label", "Gear"}, {"channel", {{"system", "s"}, {"name", "g"}}}};
    const Json fifteen = Json(std::vector<Json>(15, mapping));
    const Json sixteen = Json(std::vector<Json>(16, mapping));
    // The workspace is part of the row, unlike in the set_active table, because several refusals
    // come from the layout document itself.
    struct Case {
        const char* name;
        Json workspace;
        Json arguments;
        ErrorCode code;
        std::string message;
    };
    // The row with seventeen pages also expects track revision 9 where 0 is published, yet it
    // answers with the limit, so the layout is checked before the track. A page without an items
    // list answers busy and not invalid, as the caller's arguments are not at fault. The last row
    // has fifteen mappings and everything else right, which leaves the track revision as the one
    // thing to refuse.
    const std::vector<Case> cases = {
        {"seventeen pages", workspace_of(7, 17), configure(7, 9, source, hex64),
         ErrorCode::limit_exceeded, context_limits_message},
        {"129 layout objects", workspace_of(7, 1, 129), configure(7, 0, source, hex64),
         ErrorCode::limit_exceeded, context_limits_message},
        {"a page without items",
         {{"revision", 7}, {"pages", Json::array({Json{{"id", "p"}}})}},
         configure(7, 0, source, hex64),
         ErrorCode::busy,
         layout_metadata_message},
        {"stale workspace", workspace_of(7), configure(6, 0, source, hex64), ErrorCode::conflict,
         ApplicationError::revision_conflict(6, 7).message},
        {"nil source", workspace_of(7), configure(7, 0, nil, hex64), ErrorCode::invalid_arguments,
         bad_configured_source_message},
        {"short revision", workspace_of(7), configure(7, 0, source, "abc"),
         ErrorCode::invalid_arguments, bad_configured_source_message},
        {"sixteen mappings", workspace_of(7), configure(7, 0, source, hex64, sixteen),
         ErrorCode::invalid_arguments, too_many_mappings_message},
        {"stale track after all else", workspace_of(7), configure(7, 9, source, hex64, fifteen),
         ErrorCode::conflict, ApplicationError::revision_conflict(9, 0).message},
    };
    for (const Case& c : cases) {
        // A snapshot per row, since the workspace document differs from row to row.
        auto prepared =
            prepare_configure(published(app, c.workspace), request("configure", c.arguments),
                              application::Uuid::nil());
        ASSERT_FALSE(prepared.has_value()) << c.name;
        EXPECT_EQ(prepared.error().code, c.code) << c.name;
        EXPECT_EQ(prepared.error().message, c.message) << c.name;
    }
    // The last row again with track revision 0 instead of 9. That it passes shows the row above
    // was refused for the track revision and nothing else.
    auto prepared = prepare_configure(published(app, workspace_of(7)),
                                      request("configure", configure(7, 0, source, hex64, fifteen)),
                                      application::Uuid::nil());
    ASSERT_TRUE(prepared.has_value()) << prepared.error().message;
    const PreparedTrackCommand& command = **prepared;
    // A configure request names no track, so its choice is "none" with allow_without_track set.
    // That does not clear the active track: the test that runs configure through its stage finds
    // the track generation unchanged.
    EXPECT_EQ(command.choice_json, Json({{"kind", "none"}}));
    EXPECT_TRUE(command.arguments.allow_without_track);
    EXPECT_EQ(command.arguments.expected_workspace_revision, 7u);
    // The digest is folded to lower case here too, as for a track file.
    EXPECT_EQ(command.source_configuration_change["expected_configuration_revision"],
              std::string(64, 'a'));
    EXPECT_EQ(command.source_configuration_change["patch"]["mappings"].size(), 15u);
    EXPECT_EQ(command.configured_source->to_string(), source);
}

// The record is filled by hand here instead of by a stage, so that each precondition of an undo or
// redo can be missing on its own: the contents, a known direction, the right active track, and a
// source recorded on both sides.
TEST(TrackCommands, RecoveryNeedsAFilledRecordADirectionAndTheTrackItLeft) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    install_track_state(app);
    PreparedTrackCommand recorded;
    const auto snapshot = published(app, workspace_of(7));
    // The record exists but was not filled, as for a command whose stage has not run. The
    // direction given is a valid one, so it is not the reason for the refusal.
    auto incomplete = prepare_track_recovery(snapshot, recorded, {{"direction", "backward"}},
                                             application::Uuid::nil());
    ASSERT_FALSE(incomplete.has_value());
    EXPECT_EQ(incomplete.error().message, track_recovery_incomplete_message);

    auto circuit = telemetry::testing::make_circuit_track({});
    // The two sides of a set_active that installed the circuit where no track was active. The app
    // of this test has no track either, so it stands where the "before" side left it.
    auto none = track_recovery_side(nullptr, {}, std::nullopt, 0);
    auto with_track = track_recovery_side(circuit.get(), {}, std::nullopt, 0);
    // Both sides are dereferenced in the next statement, and building a side can fail, for
    // instance for a track too large to record.
    ASSERT_TRUE(none && with_track);
    ASSERT_TRUE(recorded.recovery->fill({.before = *none, .after = *with_track, .outings = {}}));
    // Later undos and redos read this record, so a second fill must not replace the first
    // contents.
    EXPECT_FALSE(recorded.recovery->fill({}).has_value());  // once only

    auto bad = prepare_track_recovery(snapshot, recorded, {{"direction", "sideways"}},
                                      application::Uuid::nil());
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message, track_recovery_direction_message);
    // Undo starts from the track the action installed; with no track active now it refuses.
    auto edited = prepare_track_recovery(snapshot, recorded, {{"direction", "backward"}},
                                         application::Uuid::nil());
    ASSERT_FALSE(edited.has_value());
    EXPECT_EQ(edited.error().message, active_track_edited_message);
    // Redo starts from the "before" side, no track, which is what the app has now. So the same
    // record and the same snapshot refuse backward and accept forward.
    auto redo = prepare_track_recovery(snapshot, recorded, {{"direction", "forward"}},
                                       application::Uuid::nil());
    ASSERT_TRUE(redo.has_value()) << redo.error().message;
    // The track is carried as a full definition from the record, not as a reference to a file that
    // might have changed since.
    EXPECT_EQ((*redo)->choice_json["kind"], "definition");
    EXPECT_TRUE((*redo)->origin_from_command);
    // Compares the pointers: the redo shares the record with the first command instead of owning a
    // copy, so an undo after it reads the same two sides.
    EXPECT_EQ((*redo)->recovery, recorded.recovery);

    // A configured source on the "after" side with none on the "before" side describes a change
    // that cannot be played in either direction, so preparation refuses it.
    TrackRecoverySide other = *none;
    other.source = ConfiguredSourceState{.source = application::Uuid::random_v4()};
    ASSERT_TRUE(recorded.recovery);
    // Needs a command of its own, as the record above is already filled and takes contents once.
    PreparedTrackCommand mixed;
    ASSERT_TRUE(mixed.recovery->fill({.before = *none, .after = other, .outings = {}}));
    auto inconsistent = prepare_track_recovery(snapshot, mixed, {{"direction", "forward"}},
                                               application::Uuid::nil());
    ASSERT_FALSE(inconsistent.has_value());
    EXPECT_EQ(inconsistent.error().message, source_recovery_inconsistent_message);
}

// A prepared command run through its stage as the foreground loop runs it.
// `before_commit` runs after the last step, just before the commit.
// `kept`, when given, receives the stage once it answered, with what it still holds.
std::expected<application::UiCommitReceipt, ApplicationError> run_stage(
    PanelWindow& w, std::shared_ptr<const PreparedTrackCommand> command,
    const std::function<void()>& between_steps = {},
    const std::function<void()>& before_commit = {},
    std::unique_ptr<UiPreparation>* kept = nullptr) {
    w.settle();  // a settle pass still running makes the first step answer busy
    // The stage takes over the command handed in. Callers that want to look at the recovery record
    // afterwards keep their own pointer to it.
    auto stage = make_track_command_stage(std::move(command));
    // Hands the stage to the caller in its destructor, so it happens on each way out of the
    // function, refusals included. It must be declared after `stage`: locals are destroyed in
    // reverse order, so the stage is still alive when it is moved out. Without `kept` the stage
    // simply ends with this function.
    struct Keep {
        std::unique_ptr<UiPreparation>& stage;
        std::unique_ptr<UiPreparation>* kept;
        ~Keep() {
            if (kept)
                *kept = std::move(stage);
        }
    } keep{stage, kept};
    application::UiCommitRequest call;
    using Progress = UiPreparation::StepProgress;
    // Read before the first step. The counter is 0 here and 1 after a step that did not end the
    // command.
    EXPECT_EQ(stage->step_progress(),
              (Progress{.phase = application::UiStepPhase::validation, .counter = 0}))
        << "the snapshot comes first";
    // At most 2000 rounds with a sleep of 5 ms, so roughly ten seconds. A stage that never becomes
    // ready then fails its test with the error at the end instead of hanging the run.
    for (int step = 0; step < 2000; ++step) {
        auto advanced = stage->advance(w.window, w.app);
        if (!advanced.final) {
            EXPECT_EQ(stage->step_progress(),
                      (Progress{.phase = application::UiStepPhase::validation, .counter = 1}))
                << "then the wait for the worker's result";
        }
        // A final answer before the commit is taken as a refusal and handed on as the error.
        // Nothing was committed, and `before_commit` did not run.
        if (advanced.final)
            return std::unexpected(*advanced.final->error);
        // The commit follows in the same round, with no further step and no settle between. What
        // `before_commit` changes is therefore met by the commit's own checks and by no earlier
        // one.
        if (advanced.ready) {
            if (before_commit)
                before_commit();
            auto committed = stage->commit(call, w.window, w.app);
            if (committed.error)
                return std::unexpected(*committed.error);
            application::UiCommitReceipt receipt = committed.receipt;
            // Some revisions are known only once the change is in place. When the stage offers a
            // function for it, the revision is read from the app after the commit and replaces the
            // one in the receipt.
            if (committed.revision_after)
                receipt.revision = committed.revision_after(w.app);
            return receipt;
        }
        // Runs once, after the first step, while the worker has the job. It is skipped if the
        // first step already answers final or ready, because both return above.
        if (between_steps && step == 0)
            between_steps();
        // Real time for the worker thread, which does not follow the test app's clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The clock moves with the steps, as the program's does, so a publication found busy
        // after a track change is tried again meanwhile.
        w.test_app.advance_clock(std::chrono::milliseconds(5));
        w.settle();
    }
    // Reached when the rounds are used up; the code is internal, so a test that expects a certain
    // refusal does not take it for one.
    return std::unexpected(ApplicationError::make(ErrorCode::internal, "stage never ready"));
}

// A panel window with a running service thread behind it, for tests that need laps timed by the
// worker. The order of the members matters: the publication is built from the window's app and the
// service, so it comes last and is destroyed first.
struct WorkerPanel {
    PanelWindow w;
    testing::ServiceThread service;
    const testing::PanelPublication publication{w.app, service};
    WorkerPanel() {
        // Gives the app the executor and the analysis service that the commands' jobs go to. It
        // happens in the body, when the members it refers to are built.
        w.app.set_global(AnalysisLink{service.io.get_executor(), service.analysis});
        install_playback_controls(w.app);
    }
    // Prepares a set_active for the state as it is now: the track generation is read at the call,
    // so a second command after a commit must be built by a second call. `extra` is merged over
    // the arguments and adds members such as "selection" or "allow_without_track". The workspace
    // revision is 0 on both sides.
    std::shared_ptr<const PreparedTrackCommand> set_active(Json track,
                                                           Json extra = Json::object()) {
        Json arguments = set_active_arguments(std::move(track), current_track_generation(w.app), 0);
        arguments.update(extra);
        auto prepared =
            prepare_set_active(published(w.app, workspace_of(0)), request("set_active", arguments),
                               application::Uuid::nil());
        EXPECT_TRUE(prepared.has_value()) << prepared.error().message;
        // A refusal is recorded as a failure above and comes back as null; the tests use this
        // helper for requests that preparation accepts.
        return prepared ? *prepared : nullptr;
    }
};

// Three runs on one panel: a refusal that leaves things as they were, a commit with the selection
// cleared, and the undo of that commit.
TEST(TrackCommands, SetActiveTimesTheOutingsInTheWorkerAndUndoRestoresTheSelection) {
    WorkerPanel p;
    auto outing = p.w.add(circuit_outing(3), "outing");
    // No track is active yet, so the outing has a single lap over the whole file. The click
    // selects it, and this selection is what the first command trips over.
    const auto whole = p.w.app.read(outing).laps.at(0);
    p.w.click(*p.w.lap_row(whole.id()));
    const Json definition = {{"kind", "definition"}, {"track", circuit_definition()}};

    // The selected lap spans the whole file; timed against a track its boundaries move.
    auto kept = run_stage(p.w, p.set_active(definition));
    ASSERT_FALSE(kept.has_value());
    EXPECT_EQ(kept.error().message, selected_boundaries_changed_message);
    // Entity equality and not just equal times: a refused command must leave the very lap it
    // found.
    EXPECT_EQ(p.w.app.read(outing).laps.at(0), whole);
    EXPECT_EQ(current_track_handle(p.w.app), nullptr);

    // The same definition as before, with the one difference that the selection is dropped. No
    // selected lap has to keep its boundaries then, so the command can go through.
    auto command = p.set_active(definition, {{"selection", "clear"}});
    auto cleared = run_stage(p.w, command);
    ASSERT_TRUE(cleared.has_value()) << cleared.error().message;
    EXPECT_TRUE(cleared->changed);
    // For set_active the receipt's revision is the track generation after the commit, the number
    // the next request has to expect.
    EXPECT_EQ(cleared->revision, current_track_generation(p.w.app));
    ASSERT_TRUE(current_track_handle(p.w.app));
    // The same detection run here on the outing's data and the installed track. The lap count is
    // thus compared with a computed value and not with a fixed one.
    const auto expected =
        detect_outing_laps(p.w.app.read(outing).telemetry, current_track_handle(p.w.app));
    EXPECT_EQ(p.w.app.read(outing).laps.size(), expected.laps.size());
    EXPECT_TRUE(p.w.selection().entries.empty());
    ASSERT_TRUE(command->recovery->contents());

    // Undo goes back to no track and carries the whole-file lap back into the selection.
    auto undo = prepare_track_recovery(published(p.w.app, workspace_of(0)), *command,
                                       {{"direction", "backward"}}, application::Uuid::nil());
    ASSERT_TRUE(undo.has_value()) << undo.error().message;
    // An undo is a prepared command like the others and passes through the same stage, worker
    // included.
    auto undone = run_stage(p.w, *undo);
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ(current_track_handle(p.w.app), nullptr);
    ASSERT_EQ(p.w.app.read(outing).laps.size(), 1u);
    ASSERT_EQ(p.w.selection().entries.size(), 1u);
    // Compared with the outing's present lap, not with `whole`: the undo timed the outing again,
    // and the selection has to stand on the lap that came out of it.
    EXPECT_EQ(p.w.selection().entries[0].lap.id(), p.w.app.read(outing).laps[0].id());
}

// The action's two sides are recorded while it is prepared, before its commit runs; a track too
// large to record fails the preparation, with nothing recorded and nothing changed.
TEST(TrackCommands, TheActionIsRecordedWhileItIsPrepared) {
    {
        // First half: a command that commits. Its record is looked at in the hook before the
        // commit.
        WorkerPanel p;
        p.w.add(circuit_outing(2), "outing");
        auto command = p.set_active({{"kind", "definition"}, {"track", circuit_definition()}},
                                    {{"selection", "clear"}});
        // A shared pointer to the contents, taken by the hook. If the record were filled during
        // the commit, this would still be null and the check below would fail.
        std::shared_ptr<const TrackRecoveryContents> before_commit;
        auto done =
            run_stage(p.w, command, {}, [&] { before_commit = command->recovery->contents(); });
        ASSERT_TRUE(done.has_value()) << done.error().message;
        ASSERT_TRUE(before_commit);
        EXPECT_EQ(before_commit->before.choice_json, Json({{"kind", "none"}}));
        EXPECT_EQ(before_commit->after.choice_json["kind"], "definition");
        ASSERT_EQ(before_commit->outings.size(), 1u);
        // The outing is recorded by its source identity, the one the panel's outing has.
        EXPECT_EQ(before_commit->outings[0].source, p.w.app.read(p.w.state().outings[0]).source);
    }
    // Second half, on a panel of its own, as the first one already has a track.
    WorkerPanel p;
    const auto circuit = telemetry::testing::make_circuit_track({});
    // A copy of the circuit whose name alone is as long as the byte limit; points, sectors and the
    // rest come on top, so the recorded track exceeds it.
    const auto oversized = std::make_shared<const telemetry::Track>(
        circuit->finish_point().lat, circuit->finish_point().lon, circuit->points(),
        circuit->sectors(), std::string(track_snapshot_byte_limit, 'n'));
    // Installed directly and not by a command, since preparation refuses names over 1024 bytes.
    // The large track is thus the "before" side of the command that follows.
    track_state::set_track(CurrentTrack{.track = oversized}, false, false, p.w.app);
    p.w.add(circuit_outing(2), "outing");
    const std::uint64_t generation = current_track_generation(p.w.app);
    // Switching to no track is small in itself. What cannot be recorded is the state to return to,
    // and without that the action could not be undone.
    auto command = p.set_active({{"kind", "none"}}, {{"allow_without_track", true}});
    // Set by the hook that runs just before the commit, so it stays false if the stage refuses
    // while it is still preparing.
    bool committed = false;
    auto refused = run_stage(p.w, command, {}, [&] { committed = true; });
    ASSERT_FALSE(refused.has_value());
    EXPECT_FALSE(committed) << "the preparation fails, before any commit";
    EXPECT_EQ(refused.error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(refused.error().message,
              "Result exceeds the response limit; paginate or narrow the request.");
    EXPECT_FALSE(command->recovery->contents());
    // Both the pointer and the generation are compared: setting the same track again would keep
    // the pointer but could still move the generation.
    EXPECT_EQ(current_track_handle(p.w.app), oversized);
    EXPECT_EQ(current_track_generation(p.w.app), generation);
}

// What a command holds is given up a piece per follow-up step, after a commit and after a
// refusal alike, until nothing is left; a stage not yet started holds nothing. Each step is
// filed under what it lets go of: the snapshot (3), the new outings' laps one at a time (4), the
// global optimal lap's holder the change made (6), then the rest (7).
TEST(TrackCommands, AStageGivesUpWhatItHoldsOnePiecePerFollowUpStep) {
    // Runs a refused and a committed command on one panel and compares what their stages still
    // hold. The difference between the two lists is what the commit handed to the outing and the
    // panel.
    WorkerPanel p;
    auto outing = p.w.add(circuit_outing(3), "outing");
    const Json definition = {{"kind", "definition"}, {"track", circuit_definition()}};
    EXPECT_FALSE(make_track_command_stage(p.set_active(definition))->has_steps());
    // Collects the locations of the follow-up steps in order. The location is read before the step
    // runs, as it describes the piece that step will let go of. The cap of 200 ends the loop for a
    // stage that does not run dry; the has_steps checks below then fail.
    const auto follow_ups = [&](UiPreparation& stage) {
        std::vector<std::uint16_t> locations;
        while (stage.has_steps() && locations.size() < 200) {
            locations.push_back(stage.retirement_location());
            stage.run_step(p.w.app);
        }
        return locations;
    };

    // Refused once the new laps were made: they wait for the follow-up steps, not for the loop.
    p.w.click(*p.w.lap_row(p.w.app.read(outing).laps.at(0).id()));
    std::unique_ptr<UiPreparation> refused;
    // The whole-file lap selected above cannot keep its boundaries against the track, and this
    // shows after the laps were timed. So the refused stage holds a full set of new laps.
    ASSERT_FALSE(run_stage(p.w, p.set_active(definition), {}, {}, &refused));
    ASSERT_TRUE(refused);
    // Lets tasks left over from the run finish, so that the pieces counted next are the stage's
    // own.
    p.w.test_app.run_until_parked();
    const auto with_track = detect_outing_laps(p.w.app.read(outing).telemetry,
                                               telemetry::testing::make_circuit_track({}));
    const auto locations = follow_ups(*refused);
    EXPECT_FALSE(refused->has_steps());
    // The least there can be: the snapshot, something under 4 and the rest. It also guards front()
    // and back() against an empty list.
    ASSERT_GE(locations.size(), 3u);
    EXPECT_TRUE(std::is_sorted(locations.begin(), locations.end()));
    EXPECT_EQ(locations.front(), 3) << "the snapshot first";
    // With N new laps that makes N + 1 entries, as the outing built for them counts as one more
    // piece.
    EXPECT_EQ(static_cast<std::size_t>(std::count(locations.begin(), locations.end(), 4)),
              with_track.laps.size() + 1)
        << "each new lap, then its outing";
    EXPECT_EQ(std::count(locations.begin(), locations.end(), 5), 0) << "the outing was built";
    EXPECT_EQ(std::count(locations.begin(), locations.end(), 6), 1)
        << "the global optimal lap's holder, which the panel never took";
    EXPECT_EQ(locations.back(), 7);

    std::unique_ptr<UiPreparation> committed;
    // The second run drops the selection, so the same definition now commits.
    ASSERT_TRUE(
        run_stage(p.w, p.set_active(definition, {{"selection", "clear"}}), {}, {}, &committed));
    ASSERT_TRUE(committed);
    const auto after_commit = follow_ups(*committed);
    EXPECT_TRUE(std::is_sorted(after_commit.begin(), after_commit.end()));
    ASSERT_GE(after_commit.size(), 2u);
    // An upper bound and not an exact value, because clips may be let go of before the snapshot
    // and are filed under a lower number.
    EXPECT_LE(after_commit.front(), 3) << "the video panel's clips, then the snapshot";
    EXPECT_EQ(std::count(after_commit.begin(), after_commit.end(), 4), 0)
        << "the new laps were installed";
    EXPECT_EQ(std::count(after_commit.begin(), after_commit.end(), 6), 0)
        << "the panel took the global optimal lap's holder";
    EXPECT_EQ(after_commit.back(), 7) << "the worker's answer last";
    EXPECT_FALSE(committed->has_steps());
}

// A command given up before its commit (the loop cancels it as it lets it go) stops: its
// worker's preparation ends, no lap is installed, and what it holds is let go of by its steps.
TEST(TrackCommands, ACancelledCommandStopsAndLetsGoOfWhatItHolds) {
    // Steps the stage by hand, as run_stage would carry on to the commit. After the cancel the
    // test waits for the change to end, then runs the follow-up steps.
    WorkerPanel p;
    auto outing = p.w.add(circuit_outing(3), "outing");
    const auto laps = p.w.app.read(outing).laps;
    // run_stage does this for the other tests; here the first step would find the panel's settle
    // pass still running and answer busy.
    p.w.settle();
    auto stage = make_track_command_stage(
        p.set_active({{"kind", "definition"}, {"track", circuit_definition()}}));
    // One step sends the work off without an answer yet, so the cancel meets a command under way
    // and not one that is finished.
    ASSERT_FALSE(stage->advance(p.w.window, p.w.app).final);
    stage->cancel();
    // Cancelling does not end the work at once. The loop gives the worker and the app time to wind
    // it up, at most 2000 rounds of 5 ms.
    for (int i = 0; i < 2000 && stage->waiting(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        p.w.settle();
    }
    EXPECT_FALSE(stage->waiting()) << "the change ended";
    // Bounded like the wait above; the check that follows tells whether the stage ran dry or the
    // count ran out.
    for (int i = 0; i < 500 && stage->has_steps(); ++i)
        stage->run_step(p.w.app);
    EXPECT_FALSE(stage->has_steps());
    p.w.settle();
    EXPECT_EQ(p.w.app.read(outing).laps, laps);
    EXPECT_EQ(current_track_handle(p.w.app), nullptr);
}

// The files panel's track change builds an outing's lap entities one per step into a buffer
// that the outing takes once its last lap is built, takes the outing up in a step of its own, and
// then builds the global optimal lap's holder, which the panel takes at the commit. A change ended
// within an outing lets go of the laps built for it one per call (5), one ended after the last
// outing lets go of the outing's laps and the outing (4), and then of the holder (6); the outing
// and the panel keep what they had.
TEST(TrackCommands, AChangeEndedMidwayGivesUpItsBufferedLapsAndItsGlobalOptimalOnePerCall) {
    // Calls change_track_with_worker directly and not through a stage, to get at its check
    // callback. Refusing at a chosen call stops the change at a chosen step, and the handle it
    // leaves then shows what was built up to there.
    WorkerPanel p;
    auto outing = p.w.add(circuit_outing(3), "outing");
    p.w.settle();
    const auto track = telemetry::testing::make_circuit_track({});
    // Counted from the outing's data, since the steps and pieces in the table below are derived
    // from this number.
    const std::size_t new_laps =
        detect_outing_laps(p.w.app.read(outing).telemetry, track).laps.size();
    // With a single lap, "after one lap" and "after every lap" would be the same point, and the
    // table would not test a change stopped in the middle of an outing.
    ASSERT_GE(new_laps, 2u);
    const auto laps_before = p.w.app.read(outing).laps;
    const auto panel = *files_panel(p.w.app);
    // Kept to show that a change that ended early did not touch the panel's own holder, even when
    // a new one had been made.
    const auto holder_before = p.w.app.read(panel).global_optimal_lap;
    const auto count = [](const std::vector<std::uint16_t>& codes, std::uint16_t code) {
        return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), code));
    };

    // The last three numbers are how many pieces to expect under codes 5, 4 and 6, in that order.
    struct Case {
        const char* name;
        int refuse_at;  // the check call that refuses; checks come one per step
        std::size_t buffered, outing_pieces, holders;
    };
    // Check k + 1 comes after k laps. With 4 new laps, check 5 comes after the last lap, check 6
    // after the outing took them, 7 after it was taken up and 8 after the holder was made. A step
    // added to the change shifts these numbers.
    const int last_lap_step = static_cast<int>(new_laps);
    // The laps are counted in one column or the other, not in both: while they wait in the buffer
    // they fall under 5, and once the outing has them they fall under 4 together with the outing
    // itself, hence new_laps + 1.
    const Case cases[] = {
        {"before the first lap", 1, 0, 0, 0},
        {"after one lap", 2, 1, 0, 0},
        {"after every lap of the outing", last_lap_step + 1, new_laps, 0, 0},
        {"after the outing took its laps", last_lap_step + 2, 0, new_laps + 1, 0},
        {"after the outing was taken up", last_lap_step + 3, 0, new_laps + 1, 0},
        {"after the holder was made", last_lap_step + 4, 0, new_laps + 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int checks = 0;
        // Filled by the on_retained callback. The test keeps this handle so it can let go of the
        // pieces one by one after the change has ended.
        std::shared_ptr<RetainedTrackChange> retained;
        // Two layers: the optional is empty until the change reports its end, and the expected
        // inside says whether it committed or was refused.
        std::optional<std::expected<void, ApplicationError>> result;
        change_track_with_worker(
            p.w.app, {.track = CurrentTrack{.track = track}},
            {.check = [&checks,
                       refuse_at = c.refuse_at]() -> std::expected<void, ApplicationError> {
                 // Refuses at exactly one call and would let later ones pass, so a change that
                 // went on after a refusal would end committed and fail the test.
                 if (++checks == refuse_at)
                     return std::unexpected(ApplicationError::make(ErrorCode::conflict, "moved"));
                 return {};
             },
             .on_retained =
                 [&](std::shared_ptr<RetainedTrackChange> handle) {
                     retained = std::move(handle);
                 }},
            [&](std::expected<void, ApplicationError> r) { result = std::move(r); });
        for (int i = 0; i < 2000 && !result; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            p.w.settle();
        }
        // Has the change ended at all, and then, in the next line, did it end refused. The first
        // must hold before the second can be read.
        ASSERT_TRUE(result.has_value());
        ASSERT_FALSE(result->has_value());
        EXPECT_EQ(result->error().message, "moved");
        EXPECT_EQ(p.w.app.read(outing).laps, laps_before);
        EXPECT_EQ(p.w.app.read(panel).global_optimal_lap, holder_before);
        ASSERT_TRUE(retained);
        p.w.settle();
        std::vector<std::uint16_t> codes;
        // The phase is read before the release, since it names the piece about to go. The cap of
        // 200 keeps a handle that does not empty from looping without end.
        while (retained->has_retained_work() && codes.size() < 200) {
            codes.push_back(retained->retained_phase());
            retained->release();
        }
        // Ascending codes mean the pieces go in a fixed order: buffered laps or the outing's laps,
        // then the holder, then the outings' data.
        EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
        EXPECT_EQ(count(codes, 5), c.buffered);
        EXPECT_EQ(count(codes, 4), c.outing_pieces);
        EXPECT_EQ(count(codes, 6), c.holders);
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.back(), 7) << "the outings' data last";
    }

    // Committed, the outing holds the laps built for it and the panel the new holder.
    std::shared_ptr<RetainedTrackChange> retained;
    // The same change once more without a check, so nothing stops it. No on_ready is given either,
    // and the change commits by itself.
    std::optional<std::expected<void, ApplicationError>> result;
    change_track_with_worker(
        p.w.app, {.track = CurrentTrack{.track = track}},
        {.on_retained =
             [&](std::shared_ptr<RetainedTrackChange> handle) { retained = std::move(handle); }},
        [&](std::expected<void, ApplicationError> r) { result = std::move(r); });
    for (int i = 0; i < 2000 && !result; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        p.w.settle();
    }
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value()) << result->error().message;
    EXPECT_EQ(p.w.app.read(outing).laps.size(), new_laps);
    // A new holder and not the old one refilled; the refused runs above kept the old one.
    EXPECT_NE(p.w.app.read(panel).global_optimal_lap, holder_before);
    ASSERT_TRUE(retained);
    while (retained->has_retained_work()) {
        // After a commit nothing may be left under 5 or 6: the outing owns the laps and the panel
        // the holder, and releasing them here would take them from their new owners.
        EXPECT_NE(retained->retained_phase(), 5);
        EXPECT_NE(retained->retained_phase(), 6);
        retained->release();
    }
    p.w.settle();
    EXPECT_TRUE(p.w.app.read(p.w.app.read(panel).global_optimal_lap).lap.has_value())
        << "the panel settles its global optimal lap into the holder it took";
}

// An assistant's command has the worker time the outings for that assistant: the program cannot
// cancel the job, the assistant can, and the change then ends cancelled with the outing as it was.
TEST(TrackCommands, TheWorkersJobRunsForTheAssistantThatSentTheCommand) {
    // Goes through the feature's prepare_commit and not through WorkerPanel::set_active, which
    // prepares with the nil id. The request's client has to reach the command and from there the
    // worker's job.
    WorkerPanel p;
    p.service.tracker->set_assistant_access(true);  // the job service admits assistants' jobs
    auto outing = p.w.add(circuit_outing(3), "outing");
    const auto laps = p.w.app.read(outing).laps;
    const application::Uuid assistant = application::Uuid::random_v4();
    const DeskTracksFeature feature(std::make_shared<std::atomic<std::uint64_t>>(0), nullptr);
    auto call = request("set_active", set_active_arguments(
                                          {{"kind", "definition"}, {"track", circuit_definition()}},
                                          current_track_generation(p.w.app), 0));
    // Set on the request; the check on command->client below shows that preparation took it over.
    call.client = assistant;
    auto staged = feature.prepare_commit(published(p.w.app, workspace_of(0)), call);
    ASSERT_TRUE(staged) << staged.error().message;
    // The staged answer carries the prepared command as an attachment, and this takes it out again
    // so that run_stage can run it.
    auto command = staged->attached.as<PreparedTrackCommand>();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->client, assistant);

    // The hook runs after the first step, when the job is with the service and not finished. The
    // nil id stands for the program itself: its cancel is refused, the assistant's is accepted.
    auto outcome = run_stage(p.w, command, [&] {
        const auto job = p.service.pending_job();
        // Inside a lambda this returns from the lambda and not from the test. The command would
        // then go on uncancelled, and the checks after run_stage would fail as well.
        ASSERT_TRUE(job);
        const auto refused = p.service.analysis.cancel(application::Uuid::nil(), *job);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "A client can cancel only its own jobs.");
        EXPECT_TRUE(p.service.analysis.cancel(assistant, *job));
    });
    ASSERT_FALSE(outcome);
    // The job was cancelled at the service, yet the answer the stage gives is a cancellation and
    // not a general failure.
    EXPECT_EQ(outcome.error().code, ErrorCode::cancelled) << outcome.error().message;
    EXPECT_EQ(current_track_handle(p.w.app), nullptr);
    EXPECT_EQ(p.w.app.read(outing).laps, laps);
}

TEST(TrackCommands, ATrackFileIsReadByTheWorkerAndInstalledWithItsPath) {
    // Declared before the writer and the panel and therefore destroyed after them, so its path
    // outlives what uses it.
    testing::TemporaryFolder folder;
    // An installed track file's folder is remembered, in the program's storage.
    PreferencesWriter writer([persistence = folder.path()] { return persistence; });
    WorkerPanel p;
    p.w.app.set_global(PersistentStorage::load_from({.own = folder.path()}, writer));
    install_last_used_folders(p.w.app);
    const auto path = folder.path() / "circuit.ktrck";
    auto bytes = telemetry::encode_track_file(*telemetry::testing::make_circuit_track({}));
    ASSERT_TRUE(bytes.has_value());
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes->data()),
                  static_cast<std::streamsize>(bytes->size()));
    }
    // The SHA-256 of exactly the bytes written above, in hex. The command carries it as
    // file_revision, and the run with another value below is refused, so the two must be taken
    // from the same bytes.
    const std::string revision = telemetry::to_hex(telemetry::sha256(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
    auto outing = p.w.add(circuit_outing(3), "outing");
    auto done = run_stage(
        p.w,
        p.set_active({{"kind", "file"}, {"path", path.string()}, {"file_revision", revision}}));
    ASSERT_TRUE(done.has_value()) << done.error().message;
    ASSERT_TRUE(current_track_handle(p.w.app));
    // A track read from a file keeps its path.
    EXPECT_EQ(p.w.app.global<GlobalTrack>().track->source_path, path);
    // Three passes were driven; the pieces before and after them may add laps of their own, so
    // this is a lower bound.
    EXPECT_GE(p.w.app.read(outing).laps.size(), 3u);

    // The file changed after it was inspected: refused, the workspace as it was.
    const auto laps = p.w.app.read(outing).laps;
    // A well-formed digest, so preparation accepts it. The file is read by the worker later, and
    // that is where the mismatch shows.
    auto stale = run_stage(p.w, p.set_active({{"kind", "file"},
                                              {"path", path.string()},
                                              {"file_revision", std::string(64, '0')}}));
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(p.w.app.read(outing).laps, laps);
    // Waits for the pending writes while the folder is still there, and fails if they take more
    // than ten seconds.
    EXPECT_TRUE(writer.flush_with_deadline(std::chrono::seconds(10)));
}

// Refusals that need a live panel and so cannot be found from the snapshot. Each row changes one
// thing, either before the stage starts or after its first step, and expects the message for it
// and the laps as they were.
TEST(TrackCommands, TheStageRefusesWhatItCannotChangeAndLeavesTheWorkspace) {
    const Json none = {{"kind", "none"}};
    // `arrange` acts before the run and `between_steps` during it; each row leaves one of the two
    // empty.
    struct Case {
        const char* name;
        std::function<void(WorkerPanel&)> arrange;
        std::function<void(WorkerPanel&)> between_steps;
        std::string message;
    };
    // A writer's hold on an outing's storage, kept while the stage runs.
    std::optional<telemetry::StorageWriteGuard> writing;
    // The first four rows are refused for how the panel stands when the command comes. The fifth
    // outing is made of the one the loop adds and four more. The last two start from a panel that
    // could be changed and alter it while the worker is busy, so the stage has to compare again
    // when the answer is back.
    const std::vector<Case> cases = {
        {"an outing whose storage a writer holds",
         [&](WorkerPanel& p) {
             writing.emplace(p.w.app.read(p.w.state().outings[0]).telemetry->storage().write());
         },
         {},
         track_outings_live_message},
        {"playback running",
         [](WorkerPanel& p) {
             p.w.app.update(p.w.app.global<PlaybackControlsEntity>().entity,
                            [](PlaybackControls& c, auto&) { c.playing = true; });
         },
         {},
         track_playback_message},
        {"five outings",
         [](WorkerPanel& p) {
             for (int i = 0; i < 4; ++i)
                 p.w.add(circuit_outing(1), "more");
         },
         {},
         track_outings_busy_message},
        {"an outing a live session started, its session over",
         [](WorkerPanel& p) {
             const auto link =
                 std::make_shared<live_telemetry::LiveOutingLink>(live_telemetry::LiveOutingLink{
                     .controller = live_telemetry::LiveController(nullptr, {})});
             p.w.app.update(p.w.state().outings[0],
                            [&](LoadedOuting& o, kui::Context<LoadedOuting>&) { o.live = link; });
         },
         {},
         outing_identities_pending_message},
        // Disabling an outing changes the panel's catalog too.
        {"an outing disabled while the worker runs",
         {},
         [](WorkerPanel& p) { set_outing_enabled(p.w.app, p.w.state().outings[0], false); },
         loaded_outings_changed_message},
        // Laps picked or dropped elsewhere move the context the laps are prepared for.
        {"the analysis context moved while the worker runs",
         {},
         [](WorkerPanel& p) { ++selection_generation(p.w.app); },
         track_context_changed_message},
    };
    // A new panel per row, so that a playing playback or a disabled outing does not reach the next
    // one.
    for (const Case& c : cases) {
        WorkerPanel p;
        p.w.add(circuit_outing(2), "outing");
        if (c.arrange)
            c.arrange(p);
        const auto laps = p.w.app.read(p.w.state().outings[0]).laps;
        // An empty hook is passed on as an empty function. Wrapped in the lambda it would look
        // callable to run_stage, and calling it would throw.
        auto result =
            run_stage(p.w, p.set_active(none, {{"allow_without_track", true}}),
                      c.between_steps ? [&] { c.between_steps(p); } : std::function<void()>());
        // Ends the writer's hold directly after the run, before a check can leave the test. The
        // guard lives outside the loop, while the outing whose storage it holds goes with the
        // panel of this round.
        writing.reset();
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
        EXPECT_EQ(p.w.app.read(p.w.state().outings[0]).laps, laps) << c.name;
    }
}

// Four parts on one panel: a configure that commits, the target its answers name, a source that is
// not loaded, and a channel that turns up while the command is under way.
TEST(TrackCommands, ConfigureRebuildsTheOutingAndKeepsTheTrack) {
    WorkerPanel p;
    // Active before the outing is added, so its laps are timed against the circuit from the
    // beginning and configure has a track to keep.
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track({})}, false,
                           false, p.w.app);
    auto outing = p.w.add(circuit_outing(3), "outing");
    // The handle is kept to see below that the outing has a new one. It also gives the original
    // data for the expected lap count.
    const auto file = p.w.app.read(outing).telemetry;
    const std::uint64_t track = current_track_generation(p.w.app);
    // The fingerprint of the configuration the outing has now; preparation takes it as the
    // expected configuration revision.
    const std::string revision = telemetry::Configuration::of_file(*file).fingerprint();
    auto prepared = prepare_configure(
        published(p.w.app, workspace_of(0)),
        request("configure",
                configure(0, track, p.w.app.read(outing).source.to_string(), revision)),
        application::Uuid::nil());
    ASSERT_TRUE(prepared.has_value()) << prepared.error().message;
    auto configured = run_stage(p.w, *prepared);
    ASSERT_TRUE(configured.has_value()) << configured.error().message;
    EXPECT_TRUE(configured->changed);
    EXPECT_EQ(configured->revision, 0u);  // the workspace revision it was made against
    EXPECT_EQ(current_track_generation(p.w.app), track);
    // Rebuilding replaces the telemetry and does not edit it in place, so whoever holds the old
    // handle still has the old data.
    EXPECT_NE(p.w.app.read(outing).telemetry, file);
    EXPECT_EQ(p.w.app.read(outing).laps.size(),
              detect_outing_laps(file, current_track_handle(p.w.app)).laps.size());
    const auto contents = (*prepared)->recovery->contents();
    // Both sides need a configured source, or undo and redo would be refused as inconsistent.
    ASSERT_TRUE(contents && contents->before.source && contents->after.source);
    // The committed answer names the configured source as its target, and so do its undo and
    // redo.
    const std::string source = p.w.app.read(outing).source.to_string();
    // A summary without a target yields a null value here and fails the comparison instead of
    // throwing.
    EXPECT_EQ(staged_track_command(*prepared, 0).summary.value("target", Json()), source);
    // Both directions are prepared and not run. The active track is the same on both sides of a
    // configure, so neither is refused for an edited track.
    for (const char* direction : {"backward", "forward"}) {
        auto recovered =
            prepare_track_recovery(published(p.w.app, workspace_of(0)), **prepared,
                                   {{"direction", direction}}, application::Uuid::nil());
        ASSERT_TRUE(recovered.has_value()) << recovered.error().message;
        EXPECT_EQ(staged_track_command(*recovered, 0).summary.value("target", Json()), source)
            << direction;
    }

    // A random id is a valid source as far as preparation can tell. Whether such an outing is
    // loaded is looked up by the stage, so the refusal comes from there with not_found.
    auto gone = prepare_configure(
        published(p.w.app, workspace_of(0)),
        request("configure",
                configure(0, track, application::Uuid::random_v4().to_string(), revision)),
        application::Uuid::nil());
    ASSERT_TRUE(gone.has_value());
    auto refused = run_stage(p.w, *gone);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::not_found);
    EXPECT_EQ(refused.error().message, configured_outing_gone_message);

    // A channel offered while the configuration is prepared: its choices may be out of date.
    if (!p.w.app.has_global<AvailableExtraChannels>())
        p.w.app.set_global(AvailableExtraChannels{});
    // The configuration revision has to be worked out again, from the telemetry the first
    // configure put in place.
    auto again = prepare_configure(
        published(p.w.app, workspace_of(0)),
        request(
            "configure",
            configure(
                0, track, p.w.app.read(outing).source.to_string(),
                telemetry::Configuration::of_file(*p.w.app.read(outing).telemetry).fingerprint())),
        application::Uuid::nil());
    ASSERT_TRUE(again.has_value()) << again.error().message;
    // The channel is added after the first step, so the list the command was prepared against is
    // no longer the current one when it continues. That is a conflict: the caller can look at the
    // channels and send the command again.
    const auto offered = run_stage(p.w, *again, [&] {
        p.w.app.update_global<AvailableExtraChannels>(
            [](AvailableExtraChannels& channels, kui::App&) {
                add_available_channels(channels, {{.system = "test", .channel = "Offered"}});
            });
    });
    ASSERT_FALSE(offered.has_value());
    EXPECT_EQ(offered.error().code, ErrorCode::conflict);
    EXPECT_EQ(offered.error().message, source_channels_changed_message);
}

// The bests and the global optimal lap the worker prepared over the new laps are the panel's as
// the commit ends: nothing is worked out again after it, which would keep the next command waiting.
TEST(TrackCommands, TheCommitInstallsTheWorkersBestsAndGlobalOptimalLap) {
    // The checks after run_stage read the panel with no settle in between, since run_stage returns
    // straight after the commit. What they find was put there by the commit itself.
    WorkerPanel p;
    auto faster = p.w.add(circuit_outing(3), "faster");
    auto slower = p.w.add(circuit_outing(2), "slower");
    // The best time without a track, to show further down that the value did change.
    const auto before = p.w.state().best_lap_time;
    auto committed =
        run_stage(p.w, p.set_active({{"kind", "definition"}, {"track", circuit_definition()}},
                                    {{"selection", "clear"}}));
    ASSERT_TRUE(committed.has_value()) << committed.error().message;

    const FilesPanel& panel = p.w.state();
    EXPECT_FALSE(panel.settling);
    // The laps of both outings together, as the panel's bests are taken over the outings and not
    // per outing.
    std::vector<telemetry::LapPtr> laps;
    for (const auto& outing : {faster, slower})
        for (const auto& lap : p.w.app.read(outing).laps)
            laps.push_back(*p.w.app.read(lap).lap);
    // Worked out here from the laps now installed. The number of sectors comes from the active
    // track, as the bests hold one entry per sector.
    const telemetry::BestTimes expected =
        telemetry::best_times(laps, current_track_handle(p.w.app)->sectors().size());
    ASSERT_TRUE(expected.best_lap);
    // Makes the next comparison meaningful: if the best time were the same with and without the
    // track, a value left over from before would pass too.
    EXPECT_NE(expected.best_lap, before);
    EXPECT_EQ(panel.best_lap_time, expected.best_lap);
    EXPECT_EQ(panel.best_sector_times, expected.best_sectors);
    EXPECT_TRUE(p.w.app.read(panel.global_optimal_lap).lap.has_value());

    // Without a track there is no optimal lap and no sector: the shown one goes at once.
    auto cleared = run_stage(p.w, p.set_active({{"kind", "none"}}, {{"allow_without_track", true},
                                                                    {"selection", "clear"}}));
    ASSERT_TRUE(cleared.has_value()) << cleared.error().message;
    EXPECT_FALSE(p.w.state().settling);
    // The holder is read from the panel again, because a committed change may have put another one
    // in its place.
    EXPECT_FALSE(p.w.app.read(p.w.state().global_optimal_lap).lap.has_value());
    EXPECT_TRUE(p.w.state().best_sector_times.empty());
}

// The source's state in the published catalog once its analysis context is stored (a state other
// than `replaced` when one is given); null when that does not happen within a few seconds.
std::shared_ptr<application::SourceState> published_state(
    WorkerPanel& p, const application::Uuid& source,
    const std::shared_ptr<application::SourceState>& replaced = nullptr) {
    // Waits, for at most 1000 rounds of 5 ms, until the stored context has the same generation as
    // the source's state. A context of an older generation belongs to laps that were replaced
    // since, so it does not count.
    auto& catalog = published_outing_sources(p.w.app)->catalog();
    for (int tries = 0; tries < 1000; ++tries) {
        p.w.settle();
        auto captured = catalog.capture(source, std::nullopt);
        auto state = catalog.state_of(source);
        if (captured && captured->snapshot->context && state && state != replaced &&
            captured->snapshot->context->generation == state->generation.load())
            return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
}

// Two outings, one configured. The configured one has to get a new state object, the other has to
// keep both its object and its generation.
TEST(TrackCommands, ConfigureRepublishesOnlyTheConfiguredOuting) {
    WorkerPanel p;
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track({})}, false,
                           false, p.w.app);
    auto configured = p.w.add(circuit_outing(3), "configured");
    auto other = p.w.add(circuit_outing(2), "other");
    const application::Uuid configured_source = p.w.app.read(configured).source;
    const application::Uuid other_source = p.w.app.read(other).source;
    // Waits until the first publication of both is complete. Otherwise a late first context could
    // be mistaken for a second publication caused by the command.
    const auto configured_state = published_state(p, configured_source);
    const auto other_state = published_state(p, other_source);
    ASSERT_TRUE(configured_state && other_state);
    // Kept as a number: the state object is shared and its counter can move, so comparing the
    // object with itself later would prove nothing.
    const std::uint64_t other_generation = other_state->generation.load();
    const auto other_laps = p.w.app.read(other).laps;

    const auto file = p.w.app.read(configured).telemetry;
    auto prepared = prepare_configure(
        published(p.w.app, workspace_of(0)),
        request("configure",
                configure(0, current_track_generation(p.w.app), configured_source.to_string(),
                          telemetry::Configuration::of_file(*file).fingerprint())),
        application::Uuid::nil());
    ASSERT_TRUE(prepared.has_value()) << prepared.error().message;
    auto committed = run_stage(p.w, *prepared);
    ASSERT_TRUE(committed.has_value()) << committed.error().message;
    // The precondition for the rest: had the data not been replaced, there would be no reason to
    // publish the configured outing anew.
    ASSERT_NE(p.w.app.read(configured).telemetry, file);
    ASSERT_EQ(p.w.app.read(other).laps.size(), other_laps.size());

    // The configured outing is published anew with its new data and context.
    EXPECT_TRUE(published_state(p, configured_source, configured_state));
    // The other outing keeps its publication and the context it had.
    EXPECT_EQ(published_outing_sources(p.w.app)->catalog().state_of(other_source), other_state);
    // The same object could still have been moved to a new generation; the number rules that out.
    EXPECT_EQ(other_state->generation.load(), other_generation);
}

// The commit's phases as the UI timing record holds them, in the order they were recorded.
std::vector<std::uint8_t> commit_phases(const kui::App& app) {
    // The counter runs on and the slot is its remainder, so the samples come out in recorded order
    // as long as fewer than kUiTimingSamples were written. The tests that use this put a fresh
    // ring into the app first.
    const auto& ring = *app.global<traces::UiTimingRingGlobal>().ring;
    std::vector<std::uint8_t> phases;
    for (std::uint64_t i = 0; i < ring.counter.load(); ++i) {
        const std::uint8_t category = ring.samples[i % traces::kUiTimingSamples].category;
        // The ring holds other timings as well; those from 17 to 22 are the six phases of a
        // commit.
        if (category >= 17 && category <= 22)
            phases.push_back(category);
    }
    return phases;
}

TEST(TrackCommands, ACommitTimesItsSixPhasesInOrderAndMarksTheSelectionAsTheAssistants) {
    // Watches a commit from two sides at once, through the timing ring for its phases and through
    // the interaction changes for where the new selection is said to come from.
    WorkerPanel p;
    p.w.app.set_global(
        traces::UiTimingRingGlobal{.ring = std::make_shared<traces::UiTimingRing>()});
    install_interaction_changes(p.w.app);
    // Declared before the subscription that writes to it, so it is still there as long as the
    // callback can run.
    std::vector<ChangeOrigin> origins;
    auto heard =
        p.w.app.subscribe<InteractionChange>(p.w.app.global<InteractionChangesEntity>().entity,
                                             [&](const auto&, const InteractionChange& change,
                                                 kui::App&) { origins.push_back(change.origin); });
    auto first = p.w.add(circuit_outing(3), "first");
    auto second = p.w.add(circuit_outing(2), "second");
    auto command = p.set_active({{"kind", "definition"}, {"track", circuit_definition()}},
                                {{"selection", "clear"}});
    auto done = run_stage(p.w, command);
    ASSERT_TRUE(done.has_value()) << done.error().message;
    EXPECT_TRUE(done->changed);
    // The numbers are not ascending: 21 and 22 come right after 17, and 19 is last. The list must
    // stay in this order, as the comparison is exact, and a phase recorded twice would fail it
    // too.
    EXPECT_EQ(commit_phases(p.w.app), (std::vector<std::uint8_t>{17, 21, 22, 18, 20, 19}));
    // The origin sent with the change depends on the command's flag: 2 when the command gives the
    // origin, 1 otherwise.
    const ChangeOrigin expected_origin = command->origin_from_command ? 2 : 1;
    // Searches the list and does not look at its last entry, since adding outings may have
    // announced changes of its own.
    EXPECT_NE(std::find(origins.begin(), origins.end(), expected_origin), origins.end());
    // The outings stay in their order, their laps timed against the track installed.
    ASSERT_EQ(p.w.state().outings.size(), 2u);
    // The same entities in the same places: the change gives the outings new laps but does not
    // replace or reorder them.
    EXPECT_EQ(p.w.state().outings[0], first);
    EXPECT_EQ(p.w.state().outings[1], second);
    for (const auto& outing : p.w.state().outings)
        EXPECT_EQ(p.w.app.read(outing).laps_track_generation, current_track_generation(p.w.app));
    // The panel has noted the new generation itself, as its outings have.
    EXPECT_EQ(p.w.state().seen_track_generation, current_track_generation(p.w.app));
}

// The change's own steps are in the step timings the assistant reads, each filed under where the
// change stood: the new lap entities by outing (times 256) and lap, each rebuilt outing taken up
// in a step of its own, the global optimal lap's holder and the outings the selection goes onto,
// each selected lap carried in a step of its own (by the laps carried so far, after two), the
// start of the traces' rebuild, the rebuild (no trace to rebuild: the owners' collection at its
// start), then the other areas' parts once the traces are ready. Moving a sector line keeps
// every lap's boundaries, so the selection and its reference land on the new laps.
TEST(TrackCommands, TheChangesStepsAreFiledInTheStepTimingsWhereTheyStood) {
    // Installs a track, selects three laps, moves the sector lines with a second command and then
    // reads from the step ring what was filed during that second command.
    WorkerPanel p;
    const auto tracker = application::Responsiveness::create();
    // Only the tracker and the window are given; the other parts of the bridge are null, as the
    // step timings are what this test needs from it.
    p.w.app.set_global(ApplicationBridge{.responsiveness = tracker,
                                         .publication = nullptr,
                                         .main_window = p.w.handle,
                                         .publications = nullptr,
                                         .commits = nullptr,
                                         .host = nullptr});
    const auto first = p.w.add(circuit_outing(3), "first");
    const auto second = p.w.add(circuit_outing(2), "second");
    ASSERT_TRUE(
        run_stage(p.w, p.set_active({{"kind", "definition"}, {"track", circuit_definition()}},
                                    {{"selection", "clear"}}))
            .has_value());
    // The outings' laps are published for the track installed before it is changed again.
    ASSERT_TRUE(testing::wait_for_track_publication(p.w.test_app));
    const auto lap_of = [&](const kui::Entity<LoadedOuting>& outing, std::size_t i) {
        return LapHandle::of_lap(p.w.app.read(outing).laps.at(i), outing);
    };
    // A lap that is not a recorded telemetry::Lap gives (0, -1), with its end before its start.
    // The data is held in a local so that the pointer from the cast stays valid while it is read.
    const auto boundaries_of = [&](const LapHandle& lap) {
        const auto data = lap_data(p.w.app, lap);
        const auto* recorded = dynamic_cast<const telemetry::Lap*>(data.get());
        return recorded ? std::pair(recorded->start, recorded->end) : std::pair(0.0, -1.0);
    };
    // Two laps of the first outing and one of the second, so the selection spans outings and its
    // order can be checked. The reference will be the middle one, picked[1].
    const std::vector<LapHandle> picked = {lap_of(first, 1), lap_of(first, 2), lap_of(second, 1)};
    p.w.app.update(
        p.w.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps, SelectionContext& cx) {
            std::vector<SelectedLapEntry> entries;
            for (const LapHandle& lap : picked)
                entries.push_back({.lap = lap});
            replace_selection(laps, cx, std::move(entries), picked[1], 0, std::nullopt, 0);
        });
    // Read before the command runs, because the laps these handles point to are replaced by it.
    std::vector<std::pair<double, double>> picked_boundaries;
    for (const LapHandle& lap : picked)
        picked_boundaries.push_back(boundaries_of(lap));

    // Steps filed so far belong to the first command and to publishing; the labels are collected
    // from here on.
    const std::uint64_t before = tracker->ui_steps.count.load();
    telemetry::testing::CircuitSpec moved_sectors;
    // Other sector lines make another track definition, so the outings are timed again and the
    // command does not end as one that changes nothing.
    moved_sectors.sector_angles = {0.0, 90.0, 240.0};
    auto done = run_stage(
        p.w,
        p.set_active({{"kind", "definition"},
                      {"track", telemetry::track_to_json_value(
                                    *telemetry::testing::make_circuit_track(moved_sectors))}}));
    ASSERT_TRUE(done.has_value()) << done.error().message;
    using Label = std::pair<int, int>;
    // A slot packs several values into 64 bits: the phase sits in bits 32 to 39 and the counter in
    // bits 40 to 55. For example 0x0001000800000000 reads as phase 8 and counter 256.
    std::vector<Label> labels;
    const auto& ring = tracker->ui_steps;
    for (std::uint64_t i = before; i < ring.count.load(); ++i) {
        const std::uint64_t slot = ring.slots[i % ring.slots.size()].load();
        labels.emplace_back(static_cast<int>((slot >> 32) & 0xff),
                            static_cast<int>((slot >> 40) & 0xffff));
    }
    const std::size_t first_laps = p.w.app.read(first).laps.size();
    ASSERT_GT(first_laps, 0u);
    std::vector<Label> expected;
    // The bound is inclusive: with 4 laps in the first outing the counters 0, 1, 2, 3 and 4 are
    // expected under phase 8.
    for (std::size_t lap = 0; lap <= first_laps; ++lap)
        expected.emplace_back(8, static_cast<int>(lap));
    // Outing 1 times 256 plus lap 0: the second outing's first lap, filed after the first
    // outing's.
    expected.emplace_back(8, 256);
    // The two rebuilt outings, 0 and 1, taken up one after the other.
    expected.emplace_back(10, 0);
    expected.emplace_back(10, 1);
    expected.emplace_back(1, 2);  // the global optimal lap's holder
    expected.emplace_back(1, 2);  // the outings the selection goes onto
    expected.emplace_back(1, 2);  // the first selected lap
    // The second and third selected lap: after two, one and two laps were already carried, which
    // makes 3 and 4.
    expected.emplace_back(1, 3);
    expected.emplace_back(1, 4);
    // From here on the three last stages in turn: the rebuild's start under 3, the rebuild itself
    // under 1 with counter 0, and the other areas' parts under 14.
    expected.emplace_back(3, 0);
    expected.emplace_back(1, 0);
    expected.emplace_back(14, 0);
    // In this order, each at least once.
    std::size_t next = 0;
    // Looks for each expected label behind the one found before, so other labels may stand between
    // them but the order is fixed. Moving on by one past the match means that the three equal (1,
    // 2) entries need three separate steps.
    for (const Label& label : expected) {
        const auto at =
            std::find(labels.begin() + static_cast<std::ptrdiff_t>(next), labels.end(), label);
        ASSERT_NE(at, labels.end()) << "phase " << label.first << " counter " << label.second;
        next = static_cast<std::size_t>(at - labels.begin()) + 1;
    }
    const auto count_of = [&](Label wanted) {
        return std::count(labels.begin(), labels.end(), wanted);
    };
    // One step per rebuilt outing and per selected lap, each once, and the traces begun once.
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                            [](const Label& label) { return label.first == 10; }),
              2);
    // The holder, the outings the selection goes onto and the first selected lap share this label,
    // so it has to occur exactly three times.
    EXPECT_EQ(count_of({1, 2}), 3);
    EXPECT_EQ(count_of({1, 3}), 1);
    EXPECT_EQ(count_of({1, 4}), 1);
    // Three selected laps end at counter 4; a 5 would mean that a fourth was carried.
    EXPECT_EQ(count_of({1, 5}), 0);
    EXPECT_EQ(count_of({3, 0}), 1);
    // The search above lets foreign labels pass, so this makes sure that no step was filed under
    // another phase.
    for (const Label& label : labels)
        EXPECT_TRUE(label.first == 8 || label.first == 10 || label.first == 1 || label.first == 3 ||
                    label.first == 14)
            << "phase " << label.first << " counter " << label.second;

    // The selection stands on the new laps, in its order, with its reference.
    const auto& entries = p.w.selection().entries;
    ASSERT_EQ(entries.size(), picked.size());
    for (std::size_t i = 0; i < picked.size(); ++i) {
        SCOPED_TRACE(i);
        // Together with the next two checks: another entity, on the same outing, with the same
        // boundaries. That is what carrying a selected lap over means here.
        EXPECT_FALSE(entries[i].lap.same_lap(picked[i])) << "a new lap entity";
        EXPECT_EQ(entries[i].lap.outing->id(), picked[i].outing->id());
        EXPECT_EQ(boundaries_of(entries[i].lap), picked_boundaries[i]);
    }
    ASSERT_TRUE(p.w.selection().reference);
    // The reference was picked[1], so it has to be the new lap in that place and not the old
    // entity.
    EXPECT_TRUE(p.w.selection().reference->same_lap(entries[1].lap));
}

// Both rows act in the hook just before the commit, when the stage's steps are done and it has
// reported ready. The commit therefore has to look once more at playback and at the selection
// before it changes anything.
TEST(TrackCommands, ACommitRefusedForWhatMovedAfterTheLastStepRecordsNoPhaseAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(WorkerPanel&)> before_commit;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"playback started",
         [](WorkerPanel& p) {
             p.w.app.update(p.w.app.global<PlaybackControlsEntity>().entity,
                            [](PlaybackControls& c, auto&) { c.playing = true; });
         },
         track_playback_message},
        {"a selected lap recoloured",
         [](WorkerPanel& p) {
             p.w.app.update(p.w.app.global<SelectedLapsEntity>().entity,
                            [](SelectedLaps& laps, auto& cx) {
                                // Needs a selected lap, which the click in the loop below
                                // provides. The colour has no influence on the laps' times, but it
                                // is part of what the selection shows.
                                laps.entries.at(0).color_index += 1;
                                cx.notify();
                            });
         },
         selection_presentation_changed_message},
    };
    for (const Case& c : cases) {
        WorkerPanel p;
        p.w.app.set_global(
            traces::UiTimingRingGlobal{.ring = std::make_shared<traces::UiTimingRing>()});
        auto outing = p.w.add(circuit_outing(3), "outing");
        const auto laps = p.w.app.read(outing).laps;
        p.w.click(*p.w.lap_row(laps.at(0).id()));
        const std::uint64_t track = current_track_generation(p.w.app);
        // The selection is to be cleared, and recolouring a lap still refuses the command: a
        // selection that changed is not dropped unseen.
        auto refused =
            run_stage(p.w,
                      p.set_active({{"kind", "definition"}, {"track", circuit_definition()}},
                                   {{"selection", "clear"}}),
                      {}, [&] { c.before_commit(p); });
        ASSERT_FALSE(refused.has_value()) << c.name;
        EXPECT_EQ(refused.error().message, c.message) << c.name;
        // No phase at all was recorded, so the refusal comes before the first of the six and not
        // halfway through them.
        EXPECT_TRUE(commit_phases(p.w.app).empty()) << c.name;
        EXPECT_EQ(p.w.app.read(outing).laps, laps) << c.name;
        EXPECT_EQ(current_track_generation(p.w.app), track) << c.name;
    }
}

// Sends the definition that is already active a second time. The app's entities are noted first
// and compared afterwards, since new entities of equal content would still disturb whoever holds
// the old ones.
TEST(TrackCommands, ACommandThatChangesNothingLeavesEveryEntityAndReportsItUnchanged) {
    WorkerPanel p;
    p.w.app.set_global(
        traces::UiTimingRingGlobal{.ring = std::make_shared<traces::UiTimingRing>()});
    auto outing = p.w.add(circuit_outing(3), "outing");
    const Json definition = {{"kind", "definition"}, {"track", circuit_definition()}};
    // The first run does change something; it puts the track in place that the later runs repeat.
    auto installed = run_stage(p.w, p.set_active(definition, {{"selection", "clear"}}));
    ASSERT_TRUE(installed.has_value()) << installed.error().message;
    p.w.settle();
    p.w.click(*p.w.lap_row(p.w.app.read(outing).laps.at(1).id()));
    p.w.settle();

    const auto laps = p.w.app.read(outing).laps;
    const auto optimal = p.w.app.read(outing).optimal;
    const auto global_optimal = p.w.state().global_optimal_lap;
    const std::uint64_t catalog = p.w.state().catalog_revision;
    const std::uint64_t track = current_track_generation(p.w.app);
    const auto selected = p.w.selection().entries;
    // The first commit recorded its phases already, so the comparison is with this number and not
    // with zero.
    const std::size_t phases = commit_phases(p.w.app).size();
    // Without "clear" the lap selected above has to survive, which it can, as the laps are not
    // timed again.
    auto again = run_stage(p.w, p.set_active(definition));
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_FALSE(again->changed);
    EXPECT_EQ(again->revision, 0u);  // the workspace revision it was made against
    EXPECT_EQ(current_track_generation(p.w.app), track);
    EXPECT_EQ(p.w.app.read(outing).laps, laps);
    EXPECT_EQ(p.w.app.read(outing).optimal, optimal);
    EXPECT_EQ(p.w.state().global_optimal_lap, global_optimal);
    EXPECT_EQ(p.w.state().catalog_revision, catalog);
    ASSERT_EQ(p.w.selection().entries.size(), selected.size());
    EXPECT_EQ(p.w.selection().entries[0].lap.id(), selected[0].lap.id());
    EXPECT_EQ(commit_phases(p.w.app).size(), phases);

    // A selected lap recoloured before the commit does not refuse a command that changes nothing.
    auto recoloured = run_stage(p.w, p.set_active(definition), {}, [&] {
        // The same recolouring refuses a commit that changes laps, as the previous test shows.
        p.w.app.update(p.w.app.global<SelectedLapsEntity>().entity,
                       [](SelectedLaps& laps, auto& cx) {
                           laps.entries.at(0).color_index += 1;
                           cx.notify();
                       });
    });
    ASSERT_TRUE(recoloured.has_value()) << recoloured.error().message;
    EXPECT_FALSE(recoloured->changed);

    // Clearing a selection that is not empty is a change.
    auto cleared = run_stage(p.w, p.set_active(definition, {{"selection", "clear"}}));
    ASSERT_TRUE(cleared.has_value()) << cleared.error().message;
    // Track and laps are the same as before, so the emptied selection alone makes this run count
    // as changed.
    EXPECT_TRUE(cleared->changed);
    EXPECT_TRUE(p.w.selection().entries.empty());
}

// The selected laps are matched against what the program publishes for them before anything
// moves: an outing that lost its identity, or a lap entity that is gone, refuses the command.
TEST(TrackCommands, SelectedLapsWithoutTheirPublishedIdentitiesRefuseTheCommand) {
    const Json none = {{"kind", "none"}};
    struct Case {
        const char* name;
        std::function<void(WorkerPanel&, const kui::Entity<LoadedOuting>&)> arrange;
        const char* message;
    };
    // Selects one lap and makes it the reference as well, without a click, so that a handle can be
    // selected that has no row in the panel.
    auto select = [](WorkerPanel& p, const LapHandle& lap) {
        p.w.app.update(p.w.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps,
                                                                        SelectionContext& cx) {
            replace_selection(laps, cx, {SelectedLapEntry{.lap = lap}}, lap, 0, std::nullopt, 0);
        });
    };
    // The first row takes the identity from the outing and leaves the lap; the second leaves the
    // outing and takes the lap. So the two messages are told apart by which half is missing.
    const std::vector<Case> cases = {
        {"the lap's outing has no published identity, its lap still there",
         [&](WorkerPanel& p, const kui::Entity<LoadedOuting>& outing) {
             select(p, LapHandle::of_lap(p.w.app.read(outing).laps.at(0), outing));
             p.w.app.update(outing, [](LoadedOuting& o, kui::Context<LoadedOuting>&) {
                 o.source = application::Uuid::nil();
             });
         },
         outing_without_identity_message},
        {"the selected lap entity was released",
         [&](WorkerPanel& p, const kui::Entity<LoadedOuting>& outing) {
             {
                 // A lap entity with the data of the outing's first lap that the outing itself
                 // does not list. Its one owner is this local, so it is released at the end of the
                 // block, and the settle afterwards lets the app finish that. The selection's
                 // handle does not keep it alive.
                 const auto gone = p.w.app.new_entity_with(
                     RevisionedLap{.lap = p.w.app.read(p.w.app.read(outing).laps.at(0)).lap});
                 select(p, LapHandle::of_lap(gone, outing));
             }
             p.w.settle();
         },
         selected_lap_removed_message},
    };
    for (const Case& c : cases) {
        WorkerPanel p;
        const auto outing = p.w.add(circuit_outing(2), "outing");
        c.arrange(p, outing);
        // Read after `arrange`, so the comparison covers what the command did and not what the row
        // prepared.
        const auto laps = p.w.app.read(outing).laps;
        auto result = run_stage(p.w, p.set_active(none, {{"allow_without_track", true}}));
        ASSERT_FALSE(result.has_value()) << c.name;
        // A conflict and not an invalid argument: the request was right, the selection does not
        // fit what is published.
        EXPECT_EQ(result.error().code, ErrorCode::conflict) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
        EXPECT_EQ(p.w.app.read(outing).laps, laps) << c.name;
    }
}

// A command carries a selected global optimal lap onto the holder it made from the worker's
// answer, which the panel takes at the commit: the panel's former holder losing its lap meanwhile
// changes nothing. A carried reference that lost its lap by the commit (an outing's optimal lap
// the change left in place) refuses the commit.
TEST(TrackCommands, ACarriedReferenceThatLostItsLapRefusesTheCommit) {
    // Two parts on one panel. In the first the lap is lost from a holder the command no longer
    // needs and the commit goes through; in the second it is lost from the very holder the
    // reference stays on, and the commit is refused.
    WorkerPanel p;
    auto outing = p.w.add(circuit_outing(3), "outing");
    const Json definition = {{"kind", "definition"}, {"track", circuit_definition()}};
    ASSERT_TRUE(run_stage(p.w, p.set_active(definition, {{"selection", "clear"}})).has_value());
    p.w.settle();
    const auto global_optimal = p.w.state().global_optimal_lap;
    ASSERT_TRUE(p.w.app.read(global_optimal).lap.has_value());
    // Without an outing the handle means the global optimal lap; further down the same call with
    // an outing means that outing's own.
    const LapHandle reference = LapHandle::of_optimal(global_optimal, std::nullopt);
    p.w.app.update(p.w.app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& laps, SelectionContext& cx) {
                       replace_selection(laps, cx, {SelectedLapEntry{.lap = reference}}, reference,
                                         0, std::nullopt, 0);
                   });

    // Another track (renamed), so that the command changes the laps and carries the reference.
    Json renamed = circuit_definition();
    renamed["name"] = "renamed";
    const auto laps = p.w.app.read(outing).laps;
    const std::uint64_t track = current_track_generation(p.w.app);
    auto command = p.set_active({{"kind", "definition"}, {"track", renamed}});
    // By now the command has made its new holder, so emptying the old one comes too late to matter
    // to it.
    auto carried = run_stage(p.w, command, {}, [&] {
        p.w.app.update(global_optimal, [](OptimalLapEntity& held, auto&) { held.lap.reset(); });
    });
    ASSERT_TRUE(carried.has_value()) << carried.error().message;
    EXPECT_NE(p.w.app.read(outing).laps, laps);
    EXPECT_NE(current_track_generation(p.w.app), track);
    // The holder the panel has after the commit. It is kept for the end of the test, where the
    // refused change must leave it in place.
    const auto taken = p.w.state().global_optimal_lap;
    EXPECT_NE(taken, global_optimal);
    EXPECT_TRUE(p.w.app.read(taken).lap.has_value());
    ASSERT_TRUE(p.w.selection().reference);
    EXPECT_TRUE(p.w.selection().reference->same_lap(LapHandle::of_optimal(taken, std::nullopt)));

    // The outings already follow the track: nothing is timed again, and the reference (the
    // outing's optimal lap) is carried onto itself.
    p.w.settle();
    const auto outing_optimal = p.w.app.read(outing).optimal;
    ASSERT_TRUE(outing_optimal && p.w.app.read(*outing_optimal).lap.has_value());
    const LapHandle own = LapHandle::of_optimal(*outing_optimal, outing);
    p.w.app.update(
        p.w.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps, SelectionContext& cx) {
            replace_selection(laps, cx, {SelectedLapEntry{.lap = own}}, own, 0, std::nullopt, 0);
        });
    const auto timed = p.w.app.read(outing).laps;
    // Given to on_ready, the commit arrives as a function and is not run. That leaves a gap
    // between the finished preparation and the commit in which the test can change something.
    std::function<void()> held_commit;
    std::optional<std::expected<void, ApplicationError>> result;
    // With install_track off the empty track does not clear the active one; the change works with
    // the track as it stands.
    change_track_with_worker(
        p.w.app, {.track = std::nullopt, .install_track = false},
        {.on_ready = [&](std::function<void()> commit) { held_commit = std::move(commit); }},
        [&](std::expected<void, ApplicationError> r) { result = std::move(r); });
    // One settle is enough: with no outing to time again there is no job to wait for.
    p.w.settle();
    // The change must be ready but not ended, or the lap would be taken away after the commit
    // instead of before it.
    ASSERT_FALSE(result.has_value()) << (*result ? "committed" : result->error().message);
    ASSERT_TRUE(held_commit);
    // The reference is carried onto itself, so this holder is both the old and the new place, and
    // after the reset it has no lap to refer to.
    p.w.app.update(*outing_optimal, [](OptimalLapEntity& held, auto&) { held.lap.reset(); });
    held_commit();
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().code, ErrorCode::conflict);
    EXPECT_EQ(result->error().message, prepared_reference_ineligible_message);
    EXPECT_EQ(p.w.app.read(outing).laps, timed);
    // The refusal comes before anything is installed, for the panel as well as for the outing's
    // laps checked above.
    EXPECT_EQ(p.w.state().global_optimal_lap, taken) << "the panel keeps its holder";
}

// Without a track an outing has no regular laps, so no optimal lap and no global one: a selected
// global optimal lap has nothing to go to, and the command is refused before anything changes.
TEST(TrackCommands, ASelectedGlobalOptimalLapCarriesOnlyToATrackThatYieldsOne) {
    // The selected lap is the same in both runs and the target track differs: with none the
    // command is refused, with a renamed circuit it goes through.
    WorkerPanel p;
    auto outing = p.w.add(circuit_outing(3), "outing");
    const Json definition = {{"kind", "definition"}, {"track", circuit_definition()}};
    ASSERT_TRUE(run_stage(p.w, p.set_active(definition, {{"selection", "clear"}})).has_value());
    p.w.settle();
    const auto global_optimal = p.w.state().global_optimal_lap;
    ASSERT_TRUE(p.w.app.read(global_optimal).lap.has_value());
    const LapHandle selected = LapHandle::of_optimal(global_optimal, std::nullopt);
    // Selected without being the reference, unlike in the test before, so the refusal has to come
    // from the selected entry itself.
    p.w.app.update(p.w.app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& laps, SelectionContext& cx) {
                       replace_selection(laps, cx, {SelectedLapEntry{.lap = selected}},
                                         std::nullopt, 0, std::nullopt, 0);
                   });
    const auto laps = p.w.app.read(outing).laps;
    const std::uint64_t track = current_track_generation(p.w.app);
    // allow_without_track lets the command past the question of whether no track is acceptable;
    // what stops it is the selected lap, which it was not told to clear.
    auto refused =
        run_stage(p.w, p.set_active({{"kind", "none"}}, {{"allow_without_track", true}}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::conflict);
    EXPECT_EQ(refused.error().message, no_equivalent_optimal_message);
    EXPECT_EQ(p.w.app.read(outing).laps, laps);
    EXPECT_EQ(current_track_generation(p.w.app), track);

    // Another track that times the laps again yields a global optimal lap, which stays selected.
    Json renamed = circuit_definition();
    // The name alone is changed. That is enough to make it another track, so the laps are timed
    // again although the circuit is the same.
    renamed["name"] = "renamed";
    // The lap is carried onto the holder the command made, which the panel now keeps.
    auto carried = run_stage(p.w, p.set_active({{"kind", "definition"}, {"track", renamed}}));
    ASSERT_TRUE(carried.has_value()) << carried.error().message;
    ASSERT_EQ(p.w.selection().entries.size(), 1u);
    // The old holder was replaced, so the entry must no longer point to it; the next check says
    // where it points instead.
    EXPECT_FALSE(p.w.selection().entries[0].lap.same_lap(selected));
    EXPECT_TRUE(p.w.selection().entries[0].lap.same_lap(
        LapHandle::of_optimal(p.w.state().global_optimal_lap, std::nullopt)));
}

}  // namespace
}  // namespace kelvanor::desk
