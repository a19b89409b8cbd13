// The last workspace across a restart: the real state set-up runs twice over one persistence
// folder, with a stand-in files panel that "loads" an outing file by making its laps in code.
#include "kelvanor-desk-model/state/workspace_store.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/selection_lap_resolution.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_file_check.hpp"
#include "kelvanor-desk-model/state/workspace_restore.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"
#include "state/state_fixture.hpp"
#include "support/lap_fixture.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "support/workspace_probes.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stand-in panel: the outings it holds, loaded from files whose names say their laps.
struct StandInPanel {
    std::vector<kui::Entity<LoadedOuting>> outings;
    int loads = 0;
    // The extensions asked for each restored outing, by its file's name; the outing lists them
    // as appended, as the files panel does.
    std::vector<std::pair<std::string, std::vector<fs::path>>> extended;
    // The managed downloads folder: a cloud outing's copy is the file named by its resource id,
    // found while someone is signed in.
    fs::path cloud_folder;
    // The resources whose download was asked for, in turn; the cloud takes the asks while it
    // can be reached.
    std::vector<std::string> asked;
    bool cloud_reachable = true;
    // The optimal lap over every outing, as the files panel keeps it.
    std::optional<kui::Entity<OptimalLapEntity>> global_optimal;
    // Whether someone is signed in to the cloud, and who hears the cloud session's events.
    bool cloud_user = true;
    std::vector<std::function<void(kui::App&, const WorkspaceCloudEvent&)>> cloud_listeners;

    void tell_cloud(kui::App& app, const WorkspaceCloudEvent& event) {
        for (const auto& heard : cloud_listeners)
            heard(app, event);
    }

    void install(kui::App& app) {
        global_optimal = app.new_entity_with(OptimalLapEntity{});
        app.set_global(
            GlobalOptimalLapSource{.entity = [this](const kui::App&) { return global_optimal; }});
        app.set_global(WorkspaceHooks{
            .loaded_outings = [this](const kui::App&) { return outings; },
            .load_outing =
                [this](kui::App& a, const fs::path& path, OutingArrival arrived) {
                    ++loads;
                    a.foreground().post([this, &a, path, arrived] { arrived(a, add(a, path)); });
                },
            .extend_outing =
                [this](kui::App& a, const kui::Entity<LoadedOuting>& outing,
                       std::vector<fs::path> paths, OutingExtended done) {
                    a.update(outing, [&](LoadedOuting& state, auto&) {
                        state.extended_by.insert(state.extended_by.end(), paths.begin(),
                                                 paths.end());
                    });
                    extended.emplace_back(outing.read(a).path.filename().string(),
                                          std::move(paths));
                    done(a, std::vector<std::string>{});
                },
            .close_outings = [this](kui::App&) { outings.clear(); },
            .close_outing =
                [this](kui::App&, const kui::Entity<LoadedOuting>& outing) {
                    std::erase_if(outings, [&](const auto& o) { return o.id() == outing.id(); });
                },
            .find_cloud_copy = [this](const kui::App&,
                                      const auto& cloud) -> std::optional<fs::path> {
                const fs::path copy = cloud_folder / cloud.resource_id;
                return cloud_user && fs::exists(copy) ? std::optional(copy) : std::nullopt;
            },
            .request_cloud_copy =
                [this](kui::App&, const auto& cloud) {
                    asked.push_back(cloud.resource_id);
                    return cloud_reachable;
                },
            .cloud_ref_of_copy = [this](const kui::App&, const fs::path& file)
                -> std::optional<application::records::workspace_document::CloudRef> {
                if (file.parent_path() != cloud_folder)
                    return std::nullopt;
                return application::records::workspace_document::CloudRef{
                    .environment = "prod",
                    .team_id = "team-1",
                    .resource_id = file.filename().string(),
                    .name = "Circuit"};
            },
            .cloud_user_known = [this](const kui::App&) { return cloud_user; },
            .watch_cloud_session =
                [this](kui::App&, auto heard) { cloud_listeners.push_back(std::move(heard)); },
        });
    }
    kui::Entity<LoadedOuting> add(kui::App& app, const fs::path& path) {
        auto fixture = testing::make_outing(app, path.filename().string(), {11, 21, 31});
        app.update(fixture.outing, [&](LoadedOuting& outing, auto&) { outing.path = path; });
        outings.push_back(fixture.outing);
        return fixture.outing;
    }
};

struct StateRun {
    PreferencesWriter writer;
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    StandInPanel panel;

    explicit StateRun(const fs::path& persistence, bool cloud_user = true,
                      bool cloud_reachable = true)
        : writer([persistence] { return persistence; }) {
        init_app_globals(app, PersistentStorage::load_from({.own = persistence}, writer));
        register_state_areas(app);
        panel.cloud_folder = persistence.parent_path() / "cloud";
        panel.cloud_user = cloud_user;
        panel.cloud_reachable = cloud_reachable;
        panel.install(app);
        open_last_workspace(app);
        test_app.run_until_parked();
    }
    void quit() {
        save_workspace_on_quit(app);
        EXPECT_TRUE(writer.flush_with_deadline(10s));
    }
    const Workspaces& workspaces() { return app.global<WorkspacesEntity>().entity.read(app); }
    const SelectedLaps& laps() { return app.global<SelectedLapsEntity>().entity.read(app); }
    const CursorState& cursor() { return app.global<CursorEntity>().entity.read(app); }
};

fs::path touch(const fs::path& path) {
    std::ofstream(path) << "telemetry";
    return path;
}

fs::path store_of(const fs::path& persistence) {
    return persistence.parent_path() / "workspaces";
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr const char* stored_id = "0123456789abcdef0123456789abcdef";

// A store that lists one workspace, open last, whose document is the text.
void put_stored_workspace(const fs::path& persistence, const std::string& text) {
    const fs::path store = store_of(persistence);
    fs::create_directories(store);
    std::ofstream(store / (std::string(stored_id) + ".kws")) << text;
    std::ofstream(store / "index.json")
        << R"({"active":")" << stored_id << R"(","workspaces":[{"id":")" << stored_id
        << R"(","name":"Laps"}]})";
}

// The open workspace's document as the writer left it.
application::Json stored_workspace(StateRun& run, const fs::path& persistence) {
    EXPECT_TRUE(run.workspaces().writer->flush(10s));
    const fs::path file = store_of(persistence) / (*run.workspaces().active + ".kws");
    std::ifstream in(file);
    return in ? application::Json::parse(in, nullptr, false) : application::Json();
}

TEST(WorkspaceStore, QuittingAndStartingAgainGivesTheSameWorkspaceLapsAndCursorAxis) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const fs::path first_file = touch(folder.path() / "amg.ibt");
    const fs::path second_file = touch(folder.path() / "session.vbo");
    std::vector<kui::EntityId> selected_before;
    {
        StateRun run(persistence);
        auto first = run.panel.add(run.app, first_file);
        auto second = run.panel.add(run.app, second_file);
        const auto& first_laps = first.read(run.app).laps;
        const auto& second_laps = second.read(run.app).laps;
        run.app.update(run.app.global<SelectedLapsEntity>().entity,
                       [&](SelectedLaps& laps, SelectionContext& cx) {
                           select_lap(laps, cx, LapHandle::of_lap(first_laps[1], first), 0);
                           select_lap(laps, cx, LapHandle::of_lap(second_laps[2], second), 0);
                           set_presentation(laps, cx, second_laps[2].id(), 4, 0.5, 12.0);
                           set_reference(laps, cx, LapHandle::of_lap(second_laps[2], second), 0);
                       });
        run.app.update(run.app.global<CursorEntity>().entity,
                       [&](CursorState& cursor, CursorContext& cx) {
                           set_axis(cursor, cx, CursorAxis::distance);
                           set_value(cursor, cx, 150.0, 0);
                       });
        run.app.update(run.app.global<AppSettingsEntity>().entity,
                       [](AppSettings& settings, kui::Context<AppSettings>& cx) {
                           set_unit_set(settings, cx, UnitSet::Imperial);
                       });
        run.test_app.run_until_parked();
        ASSERT_EQ(run.laps().entries.size(), 2u);
        run.quit();
    }
    ASSERT_TRUE(fs::exists(store_of(persistence) / "index.json"));

    StateRun again(persistence);
    EXPECT_EQ(again.panel.loads, 2);
    ASSERT_EQ(again.panel.outings.size(), 2u);
    EXPECT_EQ(again.panel.outings[0].read(again.app).path, first_file);
    const auto& laps = again.laps();
    ASSERT_EQ(laps.entries.size(), 2u);
    const auto& second = again.panel.outings[1].read(again.app);
    ASSERT_TRUE(laps.reference.has_value());
    EXPECT_EQ(laps.reference->id(), second.laps[2].id());
    const SelectedLapEntry* offset = laps.find(second.laps[2].id());
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->color_index, 4u);
    EXPECT_EQ(offset->time_offset_seconds, 0.5);
    EXPECT_EQ(offset->distance_offset_meters, 12.0);
    EXPECT_TRUE(laps.contains(again.panel.outings[0].read(again.app).laps[1].id()));
    EXPECT_EQ(again.cursor().axis, CursorAxis::distance);
    // The cursor's place is not part of a workspace.
    EXPECT_EQ(stored_workspace(again, persistence).count("cursor"), 0u);
    EXPECT_EQ(read_app_settings(again.app).unit_set, UnitSet::Imperial);
    EXPECT_FALSE(testing::workspace_restore_pending(again.app));
}

// A track saved to a file comes back from that file, with the display rotation its definition in
// the workspace cannot hold; an edited track, or one whose file is gone, from the definition.
TEST(WorkspaceStore, ATrackComesBackFromItsFileWithItsRotationUnlessEditedOrGone) {
    const struct {
        const char* name;
        bool prepared;
        bool file_removed;
        double rotation;
        bool keeps_path;
    } cases[] = {
        {"saved to its file", false, false, -89.0, true},
        {"edited since", true, false, 0.0, true},
        {"its file gone", false, true, 0.0, false},
    };
    for (const auto& c : cases) {
        testing::TemporaryFolder folder;
        const fs::path persistence = folder.path() / "persistence";
        fs::create_directories(persistence);
        const fs::path track_file = folder.path() / "circuit.ktrck";
        telemetry::Track track(50.0, 8.0, {{50.0, 8.0}, {50.001, 8.0}, {50.001, 8.001}},
                               {{std::string("S1"), {50.0, 8.0}}}, "Circuit");
        track.set_rotation(-89.0);
        ASSERT_TRUE(telemetry::save_track_file(track, track_file).has_value());
        {
            StateRun run(persistence);
            track_state::set_track(
                CurrentTrack{.track = std::make_shared<const telemetry::Track>(track),
                             .source_path = track_file},
                false, c.prepared, run.app);
            run.quit();
        }
        if (c.file_removed)
            fs::remove(track_file);
        StateRun again(persistence);
        const auto& restored = again.app.global<GlobalTrack>().track;
        ASSERT_TRUE(restored.has_value() && restored->track) << c.name;
        EXPECT_EQ(restored->track->rotation(), c.rotation) << c.name;
        EXPECT_EQ(restored->track->name(), "Circuit") << c.name;
        EXPECT_EQ(restored->source_path.has_value(), c.keeps_path) << c.name;
    }
}

// A workspace opened while the outings of the one before still load: those outings, arriving
// late, do not join the workspace now open.
TEST(WorkspaceStore, OutingsOfAWorkspaceLeftWhileTheyLoadedDoNotJoinTheNextOne) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    StateRun run(persistence);
    const fs::path left = touch(folder.path() / "left.ibt");
    const fs::path kept = touch(folder.path() / "kept.ibt");
    auto document = [](const fs::path& file) {
        return application::Json::parse(
            R"({"format":"kelvanor_workspace","version":1,"name":"Laps","outings":[{"source":{"local":{"path":")" +
            file.string() + R"("}}}]})");
    };
    ASSERT_TRUE(testing::restore_workspace_document(run.app, document(left)).has_value());
    ASSERT_TRUE(testing::restore_workspace_document(run.app, document(kept)).has_value());
    run.test_app.run_until_parked();
    EXPECT_EQ(run.panel.loads, 2);
    ASSERT_EQ(run.panel.outings.size(), 1u);
    EXPECT_EQ(run.panel.outings[0].read(run.app).path, kept);
}

// A track saved with its cloud resource comes back from the resource's downloaded copy, before
// the file it names and the definition the document holds.
TEST(WorkspaceStore, ATrackFromTheCloudComesBackFromItsDownloadedCopy) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const fs::path cloud = folder.path() / "cloud";
    fs::create_directories(cloud);
    telemetry::Track track(50.0, 8.0, {{50.0, 8.0}, {50.001, 8.0}, {50.001, 8.001}},
                           {{std::string("S1"), {50.0, 8.0}}}, "Circuit");
    track.set_rotation(-89.0);
    ASSERT_TRUE(telemetry::save_track_file(track, cloud / "circuit").has_value());
    application::Json document;
    {
        StateRun run(persistence);
        track_state::set_track(
            CurrentTrack{.track = std::make_shared<const telemetry::Track>(track),
                         .source_path = folder.path() / "gone.ktrck"},
            false, false, run.app);
        run.quit();
        document = stored_workspace(run, persistence);
    }
    document["track"]["cloud"] = {
        {"environment", "prod"}, {"kind", "trackDefinition"}, {"resource_id", "circuit"}};
    put_stored_workspace(persistence, document.dump());
    StateRun again(persistence);
    const auto& restored = again.app.global<GlobalTrack>().track;
    ASSERT_TRUE(restored.has_value() && restored->track);
    EXPECT_EQ(restored->track->rotation(), -89.0);  // only the file keeps it
    EXPECT_EQ(restored->source_path, cloud / "circuit");
}

// A track picked from a list whose file is a cloud download is saved with its cloud resource and
// comes back from that resource's copy, its record kept while it stays the current track; the
// same file opened through a file dialog is saved by its path only.
TEST(WorkspaceStore, ATrackPickedFromTheCloudDownloadsKeepsItsCloudResource) {
    for (const bool picked : {true, false}) {
        testing::TemporaryFolder folder;
        const fs::path persistence = folder.path() / "persistence";
        fs::create_directories(persistence);
        const fs::path cloud = folder.path() / "cloud";
        fs::create_directories(cloud);
        telemetry::Track track(50.0, 8.0, {{50.0, 8.0}, {50.001, 8.0}, {50.001, 8.001}},
                               {{std::string("S1"), {50.0, 8.0}}}, "Circuit");
        ASSERT_TRUE(telemetry::save_track_file(track, cloud / "circuit").has_value());
        application::Json document;
        {
            StateRun run(persistence);
            track_state::set_track(
                CurrentTrack{.track = std::make_shared<const telemetry::Track>(track),
                             .source_path = cloud / "circuit"},
                picked, false, run.app);
            run.quit();
            document = stored_workspace(run, persistence);
        }
        const application::Json saved = document["track"];
        EXPECT_EQ(saved["path"], (cloud / "circuit").string()) << picked;
        if (!picked) {
            EXPECT_FALSE(saved.contains("cloud"));
            continue;
        }
        ASSERT_TRUE(saved.contains("cloud"));
        EXPECT_EQ(saved["cloud"]["resource_id"], "circuit");
        EXPECT_EQ(saved["cloud"]["environment"], "prod");
        // The copy moves within the downloads: the resource still finds it.
        fs::rename(cloud / "circuit", cloud / "moved");
        document["track"]["cloud"]["resource_id"] = "moved";
        put_stored_workspace(persistence, document.dump());
        StateRun again(persistence);
        const auto& restored = again.app.global<GlobalTrack>().track;
        ASSERT_TRUE(restored.has_value() && restored->track);
        EXPECT_EQ(restored->source_path, cloud / "moved");
        EXPECT_TRUE(again.app.global<GlobalTrack>().picked_from_list);
        // Saved again while it is the restored track: the record as the workspace had it.
        EXPECT_EQ(capture_workspace_document(again.app)["track"], document["track"]);
    }
}

// A save takes the track by handle, as the track state holds it: the current track itself, or,
// while the track a restore set is still the current one, the definition that workspace held. No
// outline point is copied into the document on the UI thread; the writer writes the whole
// document all the same, byte for byte, and it reads back with its outline.
TEST(WorkspaceStore, ASaveHoldsTheTrackByHandleAndWritesItWhole) {
    using application::records::tracks::TrackDefinition;
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const std::vector<telemetry::Point> outline = {{50.0, 8.0}, {50.001, 8.0}, {50.001, 8.001}};
    const auto track = std::make_shared<const telemetry::Track>(
        50.0, 8.0, outline, std::vector<telemetry::Sector>{{"S1", {50.0, 8.0}}}, "Circuit");
    // What a save holds apart, what it writes, and that the file is the document's whole text.
    const auto saved = [&](StateRun& run) {
        const CapturedWorkspace captured = capture_workspace(run.app);
        EXPECT_EQ(captured.document["track"]["definition"]["points"], application::Json::array())
            << "the outline stays out of the UI thread's part";
        save_workspace_now(run.app);
        const std::string& id = *run.workspaces().active;
        const SharedWorkspaceDocument kept = run.workspaces().documents.at(id);
        EXPECT_EQ(kept->text(), telemetry::json::write_json(kept->whole()));
        EXPECT_TRUE(run.workspaces().writer->flush(10s));
        EXPECT_EQ(file_text(store_of(persistence) / (id + ".kws")), kept->text());
        return std::pair(captured.track_definition, kept->text());
    };
    std::string first_text;
    {
        StateRun run(persistence);
        track_state::set_track(CurrentTrack{.track = track, .source_path = std::nullopt}, false,
                               false, run.app);
        const auto [held, text] = saved(run);
        const auto* shared = std::get_if<std::shared_ptr<const telemetry::Track>>(&held);
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->get(), track.get()) << "the current track itself";
        first_text = text;
        run.quit();
    }
    StateRun again(persistence);
    const auto& restored = again.app.global<GlobalTrack>().track;
    ASSERT_TRUE(restored.has_value() && restored->track);
    EXPECT_EQ(restored->track->points(), outline);
    EXPECT_EQ(restored->track->name(), "Circuit");
    const auto [held, text] = saved(again);
    const auto* shared = std::get_if<std::shared_ptr<const TrackDefinition>>(&held);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->get(),
              again.app.global<WorkspaceRestoreState>().current->track->saved.definition.get())
        << "the definition the workspace held";
    EXPECT_EQ(text, first_text) << "saved again unchanged";
}

// The global optimal lap is saved as the one lap of no outing; restored, it waits until it has
// been computed for the restored outings (a save meanwhile keeps it), and is selected then.
TEST(WorkspaceStore, TheGlobalOptimalLapIsKeptAndSelectedAgainOnceComputed) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const fs::path file = touch(folder.path() / "amg.ibt");
    {
        StateRun run(persistence);
        auto outing = run.panel.add(run.app, file);
        store_optimal_lap(run.app, *run.panel.global_optimal,
                          std::make_shared<const telemetry::OptimalLap>());
        run.app.update(run.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps,
                                                                        SelectionContext& cx) {
            select_lap(laps, cx, LapHandle::of_lap(outing.read(run.app).laps[0], outing), 0);
            select_lap(laps, cx, LapHandle::of_optimal(*run.panel.global_optimal, std::nullopt), 0);
        });
        run.test_app.run_until_parked();
        run.quit();
        const auto selected = stored_workspace(run, persistence)["laps"]["selected"];
        ASSERT_EQ(selected.size(), 2u);
        EXPECT_EQ(selected[0]["outing"], 0);
        EXPECT_FALSE(selected[1].contains("outing"));
        EXPECT_EQ(selected[1]["lap"], "optimal");
    }
    StateRun again(persistence);
    ASSERT_EQ(again.panel.outings.size(), 1u);
    EXPECT_EQ(again.laps().entries.size(), 1u) << "not computed yet";
    EXPECT_EQ(capture_workspace_document(again.app)["laps"]["selected"].size(), 2u);
    store_optimal_lap(again.app, *again.panel.global_optimal,
                      std::make_shared<const telemetry::OptimalLap>());
    again.test_app.run_until_parked();
    EXPECT_EQ(again.laps().entries.size(), 2u);
    EXPECT_TRUE(again.laps().contains(again.panel.global_optimal->id()));
    EXPECT_FALSE(testing::workspace_restore_pending(again.app));
}

// Not computed within a minute of the last outing's arrival, it is given up.
TEST(WorkspaceStore, ASavedGlobalOptimalLapNeverComputedIsGivenUpWithTheOtherSavedLaps) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const fs::path file = touch(folder.path() / "amg.ibt");
    put_stored_workspace(persistence,
                         R"({"format":"kelvanor_workspace","version":1,"name":"Laps",)"
                         R"("outings":[{"source":{"local":{"path":")" +
                             file.string() +
                             R"("}}}],"laps":{"selected":[{"lap":"optimal","color_index":0,)"
                             R"("time_offset":0,"distance_offset":0}],)"
                             R"("reference":{"lap":"optimal"}}})");
    StateRun run(persistence);
    EXPECT_TRUE(testing::workspace_restore_pending(run.app));
    run.test_app.advance_clock(restore_lap_deadline);
    EXPECT_FALSE(testing::workspace_restore_pending(run.app));
    EXPECT_TRUE(run.laps().entries.empty());
    EXPECT_FALSE(run.laps().reference.has_value());
}

// An outing extended by other files is saved with them and, restored, extended by them again,
// in their order; an outing never extended asks for nothing.
TEST(WorkspaceStore, ARestoredOutingIsExtendedAgainByTheFilesItWasExtendedBy) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const fs::path extended_file = touch(folder.path() / "first.ibt");
    const fs::path plain_file = touch(folder.path() / "plain.ibt");
    const std::vector<fs::path> extensions = {folder.path() / "second.ibt",
                                              folder.path() / "third.ibt"};
    {
        StateRun run(persistence);
        auto extended = run.panel.add(run.app, extended_file);
        run.panel.add(run.app, plain_file);
        run.app.update(extended,
                       [&](LoadedOuting& outing, auto&) { outing.extended_by = extensions; });
        run.test_app.run_until_parked();
        run.quit();
    }
    StateRun again(persistence);
    ASSERT_EQ(again.panel.outings.size(), 2u);
    ASSERT_EQ(again.panel.extended.size(), 1u);
    EXPECT_EQ(again.panel.extended[0].first, "first.ibt");
    EXPECT_EQ(again.panel.extended[0].second, extensions);
}

TEST(WorkspaceStore, AMissingOutingFileIsLoggedAndSkippedTheOthersStillLoad) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const fs::path kept = touch(folder.path() / "kept.ibt");
    const fs::path gone = touch(folder.path() / "gone.ibt");
    {
        StateRun run(persistence);
        auto first = run.panel.add(run.app, gone);
        auto second = run.panel.add(run.app, kept);
        run.app.update(run.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps,
                                                                        SelectionContext& cx) {
            select_lap(laps, cx, LapHandle::of_lap(first.read(run.app).laps[0], first), 0);
            select_lap(laps, cx, LapHandle::of_lap(second.read(run.app).laps[0], second), 0);
        });
        run.quit();
    }
    fs::remove(gone);
    const testing::LogCapture log;
    StateRun again(persistence);
    EXPECT_TRUE(log.contains("warning: The outing " + gone.string() +
                             " of the workspace is not available; it was skipped"));
    EXPECT_EQ(again.panel.loads, 1);
    ASSERT_EQ(again.laps().entries.size(), 1u);
    EXPECT_EQ(again.laps().entries[0].lap.id(),
              again.panel.outings[0].read(again.app).laps[0].id());
    // Saving again keeps the missing outing as it was saved, so it opens once its file is back.
    again.quit();
    const auto saved_outings = stored_workspace(again, persistence)["outings"];
    ASSERT_EQ(saved_outings.size(), 2u);
    EXPECT_EQ(saved_outings[1]["source"]["local"]["path"], gone.string());
}

// A persistence folder beside the cloud's download folder, which holds the copy of outing "here".
struct CloudHome {
    testing::TemporaryFolder folder;
    fs::path persistence = folder.path() / "persistence";
    fs::path cloud = folder.path() / "cloud";
    CloudHome() {
        fs::create_directories(persistence);
        fs::create_directories(cloud);
        touch(cloud / "here");
    }
};

// A stored outing that names its cloud resource.
std::string cloud_outing(const std::string& id, const std::string& name,
                         const std::string& environment = "prod") {
    return R"({"source":{"cloud":{"environment":")" + environment +
           R"(","kind":"outing","resource_id":")" + id + R"(","name":")" + name + R"("}}})";
}

// A stored workspace of the outings given.
std::string cloud_workspace(const std::vector<std::string>& outings) {
    std::string listed;
    for (const std::string& outing : outings)
        listed += (listed.empty() ? "" : ",") + outing;
    return R"({"format":"kelvanor_workspace","version":1,"name":"Laps","outings":[)" + listed +
           "]}";
}

// An outing from the cloud loads from its downloaded copy; one not downloaded yet waits, loads
// once its download has come, and is given up 120 seconds after the restore, in the log only.
TEST(WorkspaceStore, ACloudOutingLoadsFromItsDownloadOrWaitsForItTwoMinutes) {
    const CloudHome home;
    const fs::path& persistence = home.persistence;
    const fs::path& cloud = home.cloud;
    put_stored_workspace(
        persistence, cloud_workspace({cloud_outing("here", "Here"), cloud_outing("later", "Later"),
                                      cloud_outing("never", "Never")}));
    const testing::LogCapture log;
    StateRun run(persistence);
    EXPECT_EQ(run.panel.loads, 1);
    EXPECT_EQ(run.panel.asked, (std::vector<std::string>{"later", "never"}));
    EXPECT_TRUE(testing::workspace_restore_pending(run.app));
    // Its download comes: the waiting outing loads from it.
    touch(cloud / "later");
    EXPECT_FALSE(workspace_restore_loads(run.app, cloud / "later"));
    resume_waiting_cloud_outings(run.app);
    EXPECT_TRUE(workspace_restore_loads(run.app, cloud / "later"));
    run.test_app.run_until_parked();
    EXPECT_EQ(run.panel.loads, 2);
    ASSERT_EQ(run.panel.outings.size(), 2u);
    EXPECT_EQ(run.panel.outings[1].read(run.app).path, cloud / "later");
    EXPECT_FALSE(workspace_restore_loads(run.app, cloud / "later"));  // it is there now
    // What still waits stays in the workspace, as its cloud resource; what came from the cloud
    // is saved as its cloud resource too, not as the copy's file.
    const auto waiting = capture_workspace_document(run.app)["outings"];
    ASSERT_EQ(waiting.size(), 3u);
    EXPECT_EQ(waiting[1]["source"]["cloud"]["resource_id"], "later");
    EXPECT_EQ(waiting[2]["source"]["cloud"]["resource_id"], "never");
    run.test_app.advance_clock(restore_download_deadline - 1s);
    EXPECT_TRUE(testing::workspace_restore_pending(run.app));
    EXPECT_FALSE(log.contains("Never"));
    run.test_app.advance_clock(1s);
    EXPECT_FALSE(testing::workspace_restore_pending(run.app));
    EXPECT_TRUE(log.contains(
        "warning: The outing Never of the workspace has not been downloaded; it was skipped"));
    EXPECT_EQ(capture_workspace_document(run.app)["outings"].size(), 3u) << "kept as saved";
    // A copy that comes after the wait is not taken in by the restore.
    touch(cloud / "never");
    resume_waiting_cloud_outings(run.app);
    run.test_app.run_until_parked();
    EXPECT_EQ(run.panel.loads, 2);
}

// An outing's saved extensions come back in their saved order: a local file as saved (its
// appending tells whether it can be read), a cloud resource as its downloaded copy. A cloud
// resource not downloaded is left out, and the log says so. Saved again, an appended copy is
// its cloud resource once more, not the copy's file.
TEST(WorkspaceStore, ARestoredOutingIsExtendedByItsLocalAndDownloadedRecordingsInTheirOrder) {
    const CloudHome home;
    const fs::path first = touch(home.folder.path() / "first.ibt");
    const fs::path second = touch(home.folder.path() / "second.ibt");
    const fs::path missing = home.folder.path() / "missing.ibt";
    const auto local = [](const fs::path& path) {
        return R"({"local":{"path":")" + path.string() + R"("}})";
    };
    const auto cloud = [](const std::string& id, const std::string& name) {
        return R"({"cloud":{"environment":"prod","kind":"outing","resource_id":")" + id +
               R"(","name":")" + name + R"("}})";
    };
    put_stored_workspace(home.persistence,
                         cloud_workspace({R"({"source":)" + local(first) + R"(,"extended_by":[)" +
                                          cloud("here", "Here") + "," + local(missing) + "," +
                                          cloud("gone", "Gone") + "," + local(second) + "]}"}));
    const testing::LogCapture log;
    StateRun run(home.persistence);
    ASSERT_EQ(run.panel.extended.size(), 1u);
    EXPECT_EQ(run.panel.extended[0].first, "first.ibt");
    EXPECT_EQ(run.panel.extended[0].second,
              (std::vector<fs::path>{home.cloud / "here", missing, second}));
    EXPECT_TRUE(
        log.contains("warning: Could not extend a restored outing: the recording Gone "
                     "that extended " +
                     first.string() + " has not been downloaded"));
    const auto saved = capture_workspace_document(run.app)["outings"];
    ASSERT_EQ(saved.size(), 1u);
    const auto& extended_by = saved[0]["extended_by"];
    ASSERT_EQ(extended_by.size(), 3u) << extended_by.dump();
    const auto at = [&](const std::string& pointer) {
        const application::Json::json_pointer member(pointer);
        return extended_by.contains(member) ? extended_by.at(member) : application::Json();
    };
    EXPECT_EQ(at("/0/cloud/resource_id"), application::Json("here")) << extended_by.dump();
    EXPECT_EQ(at("/1/local/path"), missing.string());
    EXPECT_EQ(at("/2/local/path"), second.string());
}

// A cloud outing whose copy is not there is downloaded again: asked for at the restore, and
// again on each later change only until the cloud took the ask.
TEST(WorkspaceStore, ACloudOutingWithoutItsCopyIsAskedForOnceTheCloudCanTakeTheAsk) {
    const CloudHome home;
    const fs::path& persistence = home.persistence;
    const fs::path& cloud = home.cloud;
    put_stored_workspace(
        persistence, cloud_workspace({cloud_outing("here", "Here"), cloud_outing("gone", "Gone")}));
    StateRun run(persistence, true, false);  // signed in, the session still connecting
    EXPECT_EQ(run.panel.asked, std::vector<std::string>{"gone"}) << "the copy there is not asked";
    EXPECT_EQ(run.panel.loads, 1);

    run.panel.cloud_reachable = true;  // the session has connected
    resume_waiting_cloud_outings(run.app);
    EXPECT_EQ(run.panel.asked, (std::vector<std::string>{"gone", "gone"}));
    resume_waiting_cloud_outings(run.app);  // the download runs: it is not asked again
    EXPECT_EQ(run.panel.asked.size(), 2u);

    touch(cloud / "gone");
    resume_waiting_cloud_outings(run.app);
    run.test_app.run_until_parked();
    EXPECT_EQ(run.panel.loads, 2);
    EXPECT_EQ(run.panel.asked.size(), 2u);
    EXPECT_FALSE(testing::workspace_restore_pending(run.app));
}

// A restore replaced by the next one leaves its waiting outings behind: their download arriving
// later joins neither workspace, and the wait of the first changes nothing of the second.
TEST(WorkspaceStore, ACloudOutingWaitedForByAWorkspaceLeftDoesNotJoinTheNextOne) {
    const CloudHome home;
    put_stored_workspace(home.persistence, cloud_workspace({cloud_outing("later", "Later")}));
    StateRun run(home.persistence);
    EXPECT_TRUE(testing::workspace_restore_pending(run.app));
    Workspaces::create(run.app, "Other");
    run.test_app.run_until_parked();
    EXPECT_FALSE(testing::workspace_restore_pending(run.app));
    touch(home.cloud / "later");
    resume_waiting_cloud_outings(run.app);
    run.test_app.advance_clock(restore_download_deadline);
    EXPECT_EQ(run.panel.loads, 0);
    EXPECT_TRUE(run.panel.outings.empty());
}

// While nobody is signed in, a cloud outing's copy can be neither looked for nor fetched: the
// outing waits for a sign-in, and stays part of the workspace. A sign-in to its cloud loads it
// from its copy, or asks for its download and waits for that. Both waits end 120 seconds after
// the restore: what is still waiting then is given up, in the log only.
TEST(WorkspaceStore, ACloudOutingWaitsForASignInToItsCloudTwoMinutesAfterTheRestoreAtMost) {
    const CloudHome home;
    put_stored_workspace(
        home.persistence,
        cloud_workspace({cloud_outing("here", "Here"), cloud_outing("gone", "Gone"),
                         cloud_outing("there", "There", "staging")}));
    const testing::LogCapture log;
    StateRun run(home.persistence, false);
    run.test_app.advance_clock(restore_download_deadline - 2s);
    EXPECT_EQ(run.panel.loads, 0);
    EXPECT_TRUE(run.panel.asked.empty());
    EXPECT_TRUE(testing::workspace_restore_pending(run.app));
    EXPECT_FALSE(log.contains("it was skipped"));
    EXPECT_EQ(capture_workspace_document(run.app)["outings"].size(), 3u);

    run.panel.cloud_user = true;
    const CloudIdentity ann{.environment = "prod",
                            .user_id = "u-1",
                            .team_id = "org-1",
                            .user_name = "Ann Driver",
                            .restored = false};
    run.panel.tell_cloud(run.app, ann);
    run.test_app.run_until_parked();
    EXPECT_EQ(run.panel.loads, 1);
    ASSERT_EQ(run.panel.outings.size(), 1u);
    EXPECT_EQ(run.panel.outings[0].read(run.app).path, home.cloud / "here");
    EXPECT_TRUE(run.panel.outings[0].read(run.app).cloud_outing);
    EXPECT_EQ(run.panel.asked, std::vector<std::string>{"gone"}) << "only its cloud's outings";
    const auto waiting = capture_workspace_document(run.app)["outings"];
    ASSERT_EQ(waiting.size(), 3u) << "the download and the other cloud's user are waited for";
    EXPECT_EQ(waiting[1]["source"]["cloud"]["resource_id"], "gone");
    EXPECT_EQ(waiting[2]["source"]["cloud"]["resource_id"], "there");

    run.test_app.advance_clock(1s);
    EXPECT_TRUE(testing::workspace_restore_pending(run.app));
    run.test_app.advance_clock(1s);
    EXPECT_TRUE(log.contains(
        "warning: The outing Gone of the workspace has not been downloaded; it was skipped"));
    EXPECT_TRUE(log.contains(
        "warning: The outing There of the workspace has not been downloaded; it was skipped"));
    EXPECT_FALSE(testing::workspace_restore_pending(run.app));
    EXPECT_EQ(capture_workspace_document(run.app)["outings"].size(), 3u) << "kept as saved";

    run.panel.tell_cloud(run.app, ann);  // nothing is left to settle in that cloud
    run.test_app.run_until_parked();
    EXPECT_EQ(run.panel.asked.size(), 1u);
    EXPECT_EQ(run.panel.loads, 1);
}

// A cloud outing still waiting for a sign-in when the session ends is given up then, before the
// deadline.
TEST(WorkspaceStore, ACloudOutingWaitingForASignInIsGivenUpWhenTheSessionEnds) {
    const CloudHome home;
    put_stored_workspace(home.persistence, cloud_workspace({cloud_outing("there", "There")}));
    const testing::LogCapture log;
    StateRun run(home.persistence, false);
    run.panel.tell_cloud(run.app, CloudSessionEnded{});
    EXPECT_TRUE(log.contains(
        "warning: The outing There of the workspace has not been downloaded; it was skipped"));
    EXPECT_FALSE(testing::workspace_restore_pending(run.app));
    EXPECT_EQ(capture_workspace_document(run.app)["outings"].size(), 1u) << "kept as saved";
}

// A download waited for when the session ends cannot come any more: the outing is given up then,
// not at the deadline, and a copy arriving later is not taken in.
TEST(WorkspaceStore, ACloudOutingWaitingForItsDownloadIsGivenUpWhenTheSessionEnds) {
    const CloudHome home;
    put_stored_workspace(home.persistence, cloud_workspace({cloud_outing("later", "Later")}));
    const testing::LogCapture log;
    StateRun run(home.persistence);
    EXPECT_EQ(run.panel.asked, std::vector<std::string>{"later"});
    run.panel.tell_cloud(run.app, CloudSessionEnded{});
    EXPECT_TRUE(log.contains(
        "warning: The outing Later of the workspace has not been downloaded; it was skipped"));
    EXPECT_FALSE(testing::workspace_restore_pending(run.app));
    touch(home.cloud / "later");
    resume_waiting_cloud_outings(run.app);
    run.test_app.advance_clock(restore_download_deadline);
    EXPECT_EQ(run.panel.loads, 0);
    EXPECT_EQ(capture_workspace_document(run.app)["outings"].size(), 1u) << "kept as saved";
}

// A workspace that does not open stays listed and on disk as it was, and is only logged; another
// workspace opens in its place.
TEST(WorkspaceStore, AWorkspaceThatDoesNotOpenIsLoggedAndKeptAndAnotherOpens) {
    for (const char* text :
         {R"({"format": "kelvanor_workspace", "outings": [)", R"({"format": "something else"})",
          R"({"format": "kelvanor_workspace", "version": 1.0, "name": "Default"})",
          R"({"format": "kelvanor_workspace", "version": 1})"}) {
        testing::TemporaryFolder folder;
        const fs::path persistence = folder.path() / "persistence";
        fs::create_directories(persistence);
        put_stored_workspace(persistence, text);
        const testing::LogCapture log;
        StateRun run(persistence);
        EXPECT_TRUE(run.laps().entries.empty()) << text;
        EXPECT_TRUE(
            log.contains("error: Could not open workspace " + std::string(stored_id) + ": "))
            << text;
        EXPECT_EQ(file_text(store_of(persistence) / (std::string(stored_id) + ".kws")), text);
        ASSERT_EQ(run.workspaces().entries.size(), 2u) << text;
        EXPECT_EQ(run.workspaces().entries[0].id, stored_id) << text;
        EXPECT_EQ(run.workspaces().entries[0].name, "Laps") << text;
        EXPECT_EQ(run.workspaces().entries[1].name, "Default") << text;
        EXPECT_NE(run.workspaces().active, stored_id) << text;
    }
}

// A change of the workspace: the global script setting "Fuel" takes the value.
void set_fuel(StateRun& run, double value) {
    const auto replaced = run.app.update(
        run.app.global<ScriptSettingsEntity>().entity,
        [&](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
            return store.replace_values({{"Fuel", {.value = value, .unit = std::nullopt}}}, cx);
        });
    EXPECT_TRUE(replaced.has_value());
}

TEST(WorkspaceStore, ChangesThatKeepComingAreSavedASecondAfterTheFirstOfThem) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    StateRun run(persistence);
    run.test_app.advance_clock(2s);
    auto saved_fuel = [&] {
        application::Json value = stored_workspace(run, persistence);
        for (const char* key : {"settings", "script_settings", "Fuel", "value"})
            value = value.is_object() && value.contains(key) ? value[key] : application::Json();
        return value.is_number() ? value.get<double>() : -1.0;
    };
    // Ten changes a second for five seconds: each second the changes made until then are on
    // disk, however many follow.
    const auto at_rest = saved_fuel();
    for (int tick = 1; tick <= 50; ++tick) {
        set_fuel(run, tick * 0.1);
        run.test_app.advance_clock(100ms);
        if (tick == 9) {
            EXPECT_EQ(saved_fuel(), at_rest) << "nothing is saved before the first second";
        }
        if (tick % 10 == 0) {
            EXPECT_DOUBLE_EQ(saved_fuel(), tick * 0.1) << tick * 100 << " ms";
        }
    }
    // Ten changes within half a second give one save, a second after the first of them.
    run.test_app.advance_clock(2s);
    for (int tick = 0; tick < 10; ++tick) {
        set_fuel(run, 6.0 + tick * 0.1);
        run.test_app.advance_clock(50ms);
    }
    EXPECT_DOUBLE_EQ(saved_fuel(), 5.0);
    run.test_app.advance_clock(500ms);
    EXPECT_DOUBLE_EQ(saved_fuel(), 6.9);
}

TEST(WorkspaceStore, AQuitAfterTheMainWindowClosedKeepsWhatTheWindowHeld) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const fs::path file = touch(folder.path() / "amg.ibt");
    const application::Json pages{{"pages", application::Json::array({{{"name", "Mine"}}})},
                                  {"active_page", 0}};
    StateRun run(persistence);
    auto window_open = std::make_shared<bool>(true);
    auto hooks = run.app.global<WorkspaceHooks>();
    hooks.capture_layout = [window_open, pages](const kui::App&) {
        return *window_open ? pages : application::Json(nullptr);
    };
    run.app.set_global(std::move(hooks));
    auto outing = run.panel.add(run.app, file);
    run.app.update(
        run.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps, SelectionContext& cx) {
            select_lap(laps, cx, LapHandle::of_lap(outing.read(run.app).laps[1], outing), 0);
        });
    save_workspace_now(run.app);  // as the window closes
    // The window and its files panel are gone; the program stores the workspace as it leaves.
    *window_open = false;
    run.panel.outings.clear();
    run.test_app.run_until_parked();
    run.quit();
    const auto stored = stored_workspace(run, persistence);
    EXPECT_EQ(stored["layout"], pages);
    EXPECT_EQ(stored["outings"].size(), 1u);
    EXPECT_EQ(stored["laps"]["selected"].size(), 1u);
}

// A top level that passes its check does not make the rest readable: a file damaged further in
// does not open, and the saves that follow write another workspace, never over it.
TEST(WorkspaceStore, AFileDamagedBelowItsTopLevelIsKeptAndTheNextSaveLeavesItAlone) {
    const std::string top = R"({"format":"kelvanor_workspace","version":1,"name":"Laps",)";
    for (const std::string& text :
         {top + R"("settings":{"unit_set":"Furlongs"}})", top + R"("outings":[{"source":7}]})",
          top + R"("outings":[{"source":{"local":{"path":"/a.ibt"}}}],"laps":{"selected":3}})",
          top + R"("laps":"none"})", top + R"("layout":{"pages":[{"rows":[]}]}})",
          top + R"("layout":{"pages":[{"name":"Mine"},7],"active_page":1}})"}) {
        testing::TemporaryFolder folder;
        const fs::path persistence = folder.path() / "persistence";
        fs::create_directories(persistence);
        put_stored_workspace(persistence, text);
        StateRun run(persistence);
        EXPECT_EQ(run.panel.loads, 0) << text;
        EXPECT_EQ(read_app_settings(run.app).unit_set, UnitSet::Metric) << text;
        set_fuel(run, 12.0);
        run.test_app.advance_clock(2s);
        run.quit();
        EXPECT_EQ(file_text(store_of(persistence) / (std::string(stored_id) + ".kws")), text);
        EXPECT_EQ(stored_workspace(run, persistence)["name"], "Default") << text;
        EXPECT_EQ(run.workspaces().entries.size(), 2u) << text;
    }
}

TEST(WorkspaceStore, AWorkspaceOfANewerVersionIsNeitherAppliedNorWrittenOver) {
    for (const char* version : {"2", "4000000000"}) {
        testing::TemporaryFolder folder;
        const fs::path persistence = folder.path() / "persistence";
        fs::create_directories(persistence);
        const fs::path file = touch(folder.path() / "amg.ibt");
        const std::string text =
            std::string(R"({"format":"kelvanor_workspace","version":)") + version +
            R"(,"name":"Laps","x_axis":"distance","settings":{"unit_set":"Imperial"},)" +
            R"("outings":[{"source":{"local":{"path":")" + file.string() + R"("}}}],"laps":{}})";
        put_stored_workspace(persistence, text);
        const testing::LogCapture log;
        StateRun run(persistence);
        EXPECT_TRUE(log.contains("error: Could not open workspace " + std::string(stored_id) +
                                 ": This workspace needs a newer version of Kelvanor."))
            << version;
        EXPECT_EQ(run.panel.loads, 0) << version;
        EXPECT_EQ(read_app_settings(run.app).unit_set, UnitSet::Metric) << version;
        EXPECT_EQ(run.cursor().axis, CursorAxis::track_distance) << version;
        set_fuel(run, 12.0);
        run.test_app.advance_clock(2s);
        run.quit();
        const fs::path store = store_of(persistence);
        EXPECT_EQ(file_text(store / (std::string(stored_id) + ".kws")), text) << version;
        EXPECT_FALSE(fs::exists(store / (std::string(stored_id) + ".kws.damaged"))) << version;
        // It stays listed for a newer program; another workspace is open meanwhile.
        EXPECT_EQ(run.workspaces().entries.size(), 2u) << version;
        EXPECT_NE(run.workspaces().active, stored_id) << version;
    }
}

TEST(WorkspaceFileCheck, TheFormatAndTheVersionComeFirstThenTheMembersInTheirStoredOrder) {
    constexpr const char* not_workspace = "This is not a Kelvanor workspace file.";
    constexpr const char* newer = "This workspace needs a newer version of Kelvanor.";
    const struct {
        const char* document;
        const char* refusal;  // none: accepted
    } cases[] = {
        {R"({"format":"kelvanor_workspace","version":1,"name":"A"})", nullptr},
        {R"({"format":"kelvanor_workspace","version":0,"name":"A"})", nullptr},
        {R"([])", not_workspace},
        {R"({"format":"something else","version":1,"name":"A"})", not_workspace},
        {R"({"version":1,"name":"A"})", not_workspace},
        {R"({"format":"kelvanor_workspace","name":"A"})", not_workspace},
        {R"({"format":"kelvanor_workspace","version":"1","name":"A"})", not_workspace},
        {R"({"format":"kelvanor_workspace","version":1.0,"name":"A"})", not_workspace},
        {R"({"format":"kelvanor_workspace","version":1e0,"name":"A"})", not_workspace},
        {R"({"format":"kelvanor_workspace","version":-1,"name":"A"})", not_workspace},
        {R"({"format":"kelvanor_workspace","version":null,"name":"A"})", not_workspace},
        {R"({"format":"kelvanor_workspace","version":2,"name":"A"})", newer},
        {R"({"format":"kelvanor_workspace","version":4000000000})", newer},
        {R"({"format":"kelvanor_workspace","version":1})",
         "The workspace file is damaged: missing field `name`"},
        {R"({"format":"kelvanor_workspace","version":1,"name":3})",
         "The workspace file is damaged: invalid type: integer `3`, expected a string"},
        // A member of the wrong type comes before the one missing: the fields that must be
        // given are checked once every member is read.
        {R"({"format":"kelvanor_workspace","version":1,"x_axis":5})",
         "The workspace file is damaged: invalid type: integer `5`, expected string or map"},
        {R"({"format":"kelvanor_workspace","version":1,"layout":null,"name":"A"})",
         "The workspace file is damaged: invalid type: null, expected struct WorkspaceLayout"},
        {R"({"format":"kelvanor_workspace","version":1,"name":"A","layout":{"pages":[7]}})",
         "The workspace file is damaged: "},
        // Pages that do not read before a later member that does not either: the pages' fault.
        {R"({"format":"kelvanor_workspace","version":1,"name":"A","layout":null,"x_axis":5})",
         "The workspace file is damaged: invalid type: null, expected struct WorkspaceLayout"},
        {R"({"format":"kelvanor_workspace","version":1,"x_axis":5,"layout":null,"name":"A"})",
         "The workspace file is damaged: invalid type: integer `5`, expected string or map"},
        {R"({"format":"kelvanor_workspace","version":1,"name":"A","layout":{"pages":[]}})",
         nullptr},
        // A lap reference's array form must hold its lap after the outing.
        {R"({"format":"kelvanor_workspace","version":1,"name":"A","laps":{"reference":[]}})",
         "The workspace file is damaged: invalid length 1, expected struct LapRef with 2 "
         "elements"},
        {R"({"format":"kelvanor_workspace","version":1,"name":"A",)"
         R"("laps":{"reference":[null,"optimal"]}})",
         nullptr},
    };
    for (const auto& c : cases) {
        const auto checked = accept_workspace_document(application::Json::parse(c.document));
        if (c.refusal == nullptr)
            EXPECT_TRUE(checked.has_value()) << c.document;
        else
            EXPECT_TRUE((checked ? std::string() : checked.error().message).starts_with(c.refusal))
                << c.document << ": " << (checked ? std::string() : checked.error().message);
    }
    // A member given twice, pages or not, is damage as the whole document's reader words it.
    for (const char* doubled :
         {R"({"format":"kelvanor_workspace","version":1,"name":"A","layout":{"pages":[]},)"
          R"("layout":{"pages":[]}})",
          R"({"format":"kelvanor_workspace","version":1,"name":"A","name":"B"})"}) {
        const auto parsed = parse_workspace_document(doubled);
        ASSERT_FALSE(parsed.has_value()) << doubled;
        EXPECT_TRUE(parsed.error().message.starts_with("The workspace file is damaged: "))
            << parsed.error().message;
    }
}

// A workspace file read from its text names the line and column of its damage.
TEST(WorkspaceFileCheck, DamageReadFromAFileNamesItsLineAndColumn) {
    testing::TemporaryFolder folder;
    const struct {
        const char* text;
        const char* damage;
    } cases[] = {
        {"{\"format\":\"kelvanor_workspace\",\"version\":1,\n  \"name\":3}",
         "invalid type: integer `3`, expected a string at line 2 column "},
        {"{\"format\":\"kelvanor_workspace\",\"version\":1,\n\n\"name\":\n  true}",
         "invalid type: boolean `true`, expected a string at line 4 column "},
    };
    for (const auto& c : cases) {
        std::ofstream(folder.path() / "damaged.kws", std::ios::binary) << c.text;
        const auto read = read_workspace_file(folder.path(), "damaged");
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_EQ(read.error().kind, WorkspaceFileError::Kind::damaged);
        EXPECT_TRUE(read.error().message.starts_with(
            std::string("The workspace file is damaged: ") + c.damage))
            << read.error().message;
    }
}

TEST(WorkspaceDocument, ARestoreThatStillWaitsKeepsItsOutingsAndLapsInACapture) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const fs::path file = touch(folder.path() / "slow.ibt");
    StateRun run(persistence);
    auto outing = run.panel.add(run.app, file);
    run.app.update(
        run.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps, SelectionContext& cx) {
            select_lap(laps, cx, LapHandle::of_lap(outing.read(run.app).laps[2], outing), 0);
        });
    const auto document = capture_workspace_document(run.app);
    // A loader that never answers: the capture must still hold the outing and its lap.
    run.app.set_global(
        WorkspaceHooks{.load_outing = [](kui::App&, const fs::path&, OutingArrival) {},
                       .close_outings = [&](kui::App&) { run.panel.outings.clear(); }});
    ASSERT_TRUE(testing::restore_workspace_document(run.app, document).has_value());
    EXPECT_TRUE(testing::workspace_restore_pending(run.app));
    const auto again = capture_workspace_document(run.app);
    EXPECT_EQ(again["outings"], document["outings"]);
    EXPECT_EQ(again["laps"]["selected"], document["laps"]["selected"]);
    EXPECT_FALSE(testing::restore_workspace_document(run.app, application::Json{{"format", "x"}}));
}

// A loader whose outings arrive when the test lets them; closing an outing takes its laps out
// of the selection, as the files panel does.
void hold_loads(StateRun& run, std::vector<std::pair<fs::path, OutingArrival>>& loading) {
    run.app.set_global(WorkspaceHooks{
        .loaded_outings = [&run](const kui::App&) { return run.panel.outings; },
        .load_outing = [&loading](kui::App&, const fs::path& path,
                                  OutingArrival arrived) { loading.emplace_back(path, arrived); },
        .close_outings =
            [&run](kui::App& a) {
                run.panel.outings.clear();
                a.update(a.global<SelectedLapsEntity>().entity,
                         [](SelectedLaps& laps, SelectionContext& cx) {
                             while (!laps.entries.empty())
                                 deselect_lap(laps, cx, laps.entries.front().lap.id(), 0);
                         });
            }});
}

// The saved laps come in as one selection in their saved order once every outing is in, however
// far apart the outings arrive; a capture meanwhile keeps the laps of the outing already in.
TEST(WorkspaceStore, LapsOfOutingsArrivingApartAreSelectedTogetherInTheirSavedOrder) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const fs::path first_file = touch(folder.path() / "first.ibt");
    const fs::path second_file = touch(folder.path() / "second.ibt");
    StateRun run(persistence);
    auto first = run.panel.add(run.app, first_file);
    auto second = run.panel.add(run.app, second_file);
    run.app.update(
        run.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps, SelectionContext& cx) {
            select_lap(laps, cx, LapHandle::of_lap(second.read(run.app).laps[1], second), 0);
            select_lap(laps, cx, LapHandle::of_lap(first.read(run.app).laps[2], first), 0);
            set_presentation(laps, cx, first.read(run.app).laps[2].id(), 3, 0.25, 5.0);
        });
    const auto document = capture_workspace_document(run.app);
    // A loader whose outings arrive when the test lets them.
    std::vector<std::pair<fs::path, OutingArrival>> loading;
    hold_loads(run, loading);
    ASSERT_TRUE(testing::restore_workspace_document(run.app, document).has_value());
    ASSERT_EQ(loading.size(), 2u);
    auto arrive = [&](const std::pair<fs::path, OutingArrival>& load) {
        auto outing = run.panel.add(run.app, load.first);
        load.second(run.app, outing);
        run.test_app.run_until_parked();
        return outing;
    };
    auto first_again = arrive(loading[0]);
    run.test_app.advance_clock(restore_lap_deadline - 1s);
    EXPECT_TRUE(run.laps().entries.empty());
    EXPECT_EQ(capture_workspace_document(run.app)["laps"]["selected"],
              document["laps"]["selected"]);
    auto second_again = arrive(loading[1]);
    const auto& entries = run.laps().entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].lap.id(), second_again.read(run.app).laps[1].id());
    EXPECT_EQ(entries[1].lap.id(), first_again.read(run.app).laps[2].id());
    EXPECT_EQ(entries[1].color_index, 3u);
    EXPECT_EQ(entries[1].time_offset_seconds, 0.25);
    EXPECT_EQ(entries[1].distance_offset_meters, 5.0);
    EXPECT_FALSE(testing::workspace_restore_pending(run.app));
}

// An outing that does not come keeps the laps of the one that did waiting for a minute after
// its arrival; then they are selected, and the laps of the missing one are given up.
TEST(WorkspaceStore, LapsOfAnArrivedOutingAreSelectedAMinuteAfterItWhenTheOtherDoesNotCome) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    StateRun run(persistence);
    auto first = run.panel.add(run.app, touch(folder.path() / "first.ibt"));
    auto second = run.panel.add(run.app, touch(folder.path() / "second.ibt"));
    run.app.update(
        run.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps, SelectionContext& cx) {
            select_lap(laps, cx, LapHandle::of_lap(second.read(run.app).laps[1], second), 0);
            select_lap(laps, cx, LapHandle::of_lap(first.read(run.app).laps[2], first), 0);
        });
    const auto document = capture_workspace_document(run.app);
    std::vector<std::pair<fs::path, OutingArrival>> loading;
    hold_loads(run, loading);
    ASSERT_TRUE(testing::restore_workspace_document(run.app, document).has_value());
    ASSERT_EQ(loading.size(), 2u);
    auto arrived = run.panel.add(run.app, loading[0].first);
    loading[0].second(run.app, arrived);
    run.test_app.run_until_parked();
    run.test_app.advance_clock(restore_lap_deadline - 1s);
    EXPECT_TRUE(run.laps().entries.empty());
    run.test_app.advance_clock(1s);
    ASSERT_EQ(run.laps().entries.size(), 1u);
    EXPECT_EQ(run.laps().entries[0].lap.id(), arrived.read(run.app).laps[2].id());
}

// A live outing has no file: the workspace keeps the outings beside it and their laps, not it
// nor the laps picked from it, and the next start looks for no file of no name.
TEST(WorkspaceStore, AnOutingWithoutAFileIsNotKeptNorAreTheLapsPickedFromIt) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const fs::path file = touch(folder.path() / "amg.ibt");
    {
        StateRun run(persistence);
        auto recorded = run.panel.add(run.app, file);
        auto live = run.panel.add(run.app, fs::path());
        run.app.update(run.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps,
                                                                        SelectionContext& cx) {
            const auto& live_laps = live.read(run.app).laps;
            select_lap(laps, cx, LapHandle::of_lap(live_laps[1], live), 0);
            set_reference(laps, cx, LapHandle::of_lap(live_laps[1], live), 0);
            select_lap(laps, cx, LapHandle::of_lap(recorded.read(run.app).laps[2], recorded), 0);
        });
        const auto document = capture_workspace_document(run.app);
        ASSERT_EQ(document["outings"].size(), 1u) << document["outings"].dump();
        EXPECT_EQ(document["outings"][0]["source"]["local"]["path"], file.string());
        ASSERT_EQ(document["laps"]["selected"].size(), 1u) << document["laps"].dump();
        EXPECT_EQ(document["laps"]["selected"][0]["outing"], 0);
        EXPECT_EQ(document["laps"]["selected"][0]["lap"]["regular"]["index"], 2);
        EXPECT_FALSE(document["laps"].contains("reference") &&
                     !document["laps"]["reference"].is_null())
            << document["laps"].dump();
        run.quit();
    }
    StateRun again(persistence);
    EXPECT_EQ(again.panel.loads, 1);
    ASSERT_EQ(again.panel.outings.size(), 1u);
    ASSERT_EQ(again.laps().entries.size(), 1u);
    EXPECT_TRUE(again.laps().contains(again.panel.outings[0].read(again.app).laps[2].id()));
}

// The script settings are a map from setting name to setting, `{}` when there are none; the
// forms earlier versions wrote (bare numbers among the settings, or the settings inside one
// member "values") still read.
TEST(WorkspaceDocument, ScriptSettingsAreAMapOfNameToSettingAndEarlierFormsStillRead) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    StateRun run(persistence);
    using application::Json;
    EXPECT_EQ(capture_workspace_document(run.app)["settings"]["script_settings"], Json::object());
    auto restored = [&](Json script_settings) {
        Json document = capture_workspace_document(run.app);
        document["settings"]["script_settings"] = std::move(script_settings);
        EXPECT_TRUE(testing::restore_workspace_document(run.app, document).has_value());
        return *script_settings_snapshot(run.app);
    };
    const Json fuel = {{"Fuel", {{"value", 2.0}, {"unit", "l"}}}};
    const auto kept = restored(fuel);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.at("Fuel").value, 2.0);
    EXPECT_EQ(capture_workspace_document(run.app)["settings"]["script_settings"], fuel);

    const auto wrapped = restored(Json{{"values", fuel}});
    ASSERT_EQ(wrapped.size(), 1u);
    EXPECT_EQ(wrapped.at("Fuel").unit, "l");
    EXPECT_EQ(capture_workspace_document(run.app)["settings"]["script_settings"], fuel);
    const auto flat = restored(Json{{"Fuel", {{"value", 3.0}}}, {"Laps", 12.0}});
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat.at("Fuel").value, 3.0);
    EXPECT_EQ(flat.at("Laps").value, 12.0);
    // A setting that happens to be named "values" is still a setting.
    const auto named = restored(Json{{"values", {{"value", 4.0}}}});
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named.at("values").value, 4.0);
    const auto store_named = restored(Json{{"values", {{"value", {{"value", 5.0}}}}}});
    ASSERT_EQ(store_named.size(), 1u);
    EXPECT_EQ(store_named.at("value").value, 5.0);
    EXPECT_TRUE(restored(Json::object()).empty());
}

// A stored workspace's script settings come back at start-up and are written back with it.
TEST(WorkspaceStore, AStoredWorkspaceKeepsItsScriptSettingsAcrossARestart) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const std::string settings =
        R"({"brake":{"value":0.5,"unit":"bar"},"limit":{"value":3,"unit":null}})";
    put_stored_workspace(persistence, R"({"format":"kelvanor_workspace","version":1,"name":"Laps",)"
                                      R"("settings":{"script_settings":)" +
                                          settings + "}}");
    {
        StateRun run(persistence);
        const auto values = *script_settings_snapshot(run.app);
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values.at("limit").value, 3.0);
        EXPECT_EQ(values.at("brake").unit, "bar");
        run.quit();
        EXPECT_EQ(stored_workspace(run, persistence)["settings"]["script_settings"],
                  application::Json::parse(
                      R"({"brake":{"value":0.5,"unit":"bar"},"limit":{"value":3.0}})"));
    }
    StateRun again(persistence);
    EXPECT_EQ(script_settings_snapshot(again.app)->size(), 2u);
}

// Each setting is read as its record: keyed or positional, a key it does not know skipped, and
// anything else a damaged document named by the record's own message.
TEST(WorkspaceDocument, EachKeptScriptSettingReadsAsItsRecord) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    StateRun run(persistence);
    using application::Json;
    auto restore = [&](Json values) {
        Json document = capture_workspace_document(run.app);
        document["settings"]["script_settings"] = std::move(values);
        return testing::restore_workspace_document(run.app, document);
    };
    ASSERT_TRUE(
        restore(Json{{"Fuel", Json::array({2.5, "l"})}, {"Laps", {{"value", 3}, {"note", "x"}}}})
            .has_value());
    const auto kept = *script_settings_snapshot(run.app);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.at("Fuel").value, 2.5);
    EXPECT_EQ(kept.at("Fuel").unit, "l");
    EXPECT_EQ(kept.at("Laps").value, 3.0);
    EXPECT_FALSE(kept.at("Laps").unit.has_value());
    const struct {
        Json values;
        const char* message;
    } refusals[] = {
        {Json{{"Fuel", "2"}},
         "The workspace file is damaged: invalid type: string \"2\", expected struct "
         "SettingValue"},
        {Json{{"Fuel", {{"unit", "l"}}}}, "The workspace file is damaged: missing field `value`"},
        {Json{{"Fuel", Json::array()}},
         "The workspace file is damaged: invalid length 0, expected struct SettingValue with 2 "
         "elements"},
        // A "values" that holds no map is a setting of that name.
        {Json{{"values", Json::array()}},
         "The workspace file is damaged: invalid length 0, expected struct SettingValue with 2 "
         "elements"},
        {Json::array(), "The workspace file is damaged: invalid type: sequence, expected a map"},
    };
    for (const auto& r : refusals) {
        const auto refused = restore(r.values);
        ASSERT_FALSE(refused.has_value()) << r.values.dump();
        EXPECT_EQ(refused.error(), r.message) << r.values.dump();
    }
    EXPECT_EQ(script_settings_snapshot(run.app)->size(), 2u)
        << "a refused document changes nothing";
}

// The document's members as its reader takes them: defaults for absent ones, none for a null
// track, and a damaged document for a null list, a null record or an unknown axis.
TEST(WorkspaceDocument, EachMemberReadsAsTheDocumentDescribesIt) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    StateRun run(persistence);
    const std::string top = R"({"format":"kelvanor_workspace","version":1,"name":"Laps")";
    const struct {
        std::string members;
        const char* damage;  // none: it reads
        CursorAxis axis = CursorAxis::track_distance;
    } cases[] = {
        {"", nullptr},
        {R"(,"track":null,"future":{"x":1})", nullptr},
        {R"(,"x_axis":"laptime")", nullptr, CursorAxis::time},
        {R"(,"x_axis":{"distance":null})", nullptr, CursorAxis::distance},
        {R"(,"x_axis":"Laptime")",
         "The workspace file is damaged: unknown variant `Laptime`, expected one of "
         "`track_distance`, `laptime`, `distance`"},
        {R"(,"x_axis":3)",
         "The workspace file is damaged: invalid type: integer `3`, expected "
         "string or map"},
        {R"(,"outings":null)",
         "The workspace file is damaged: invalid type: null, expected a sequence"},
        {R"(,"laps":null)", "The workspace file is damaged: "},
        {R"(,"layout":null)",
         "The workspace file is damaged: invalid type: null, expected struct WorkspaceLayout"},
        {R"(,"layout":{"pages":[],"active_page":0})", nullptr},
        {R"(,"settings":null)", "The workspace file is damaged: "},
    };
    for (const auto& c : cases) {
        const auto document = application::Json::parse(top + c.members + "}");
        const auto restored = testing::restore_workspace_document(run.app, document);
        if (c.damage == nullptr) {
            EXPECT_TRUE(restored.has_value()) << c.members << ": " << restored.error();
            EXPECT_EQ(run.cursor().axis, c.axis) << c.members;
        } else {
            ASSERT_FALSE(restored.has_value()) << c.members;
            EXPECT_TRUE(restored.error().starts_with(c.damage)) << restored.error();
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk
