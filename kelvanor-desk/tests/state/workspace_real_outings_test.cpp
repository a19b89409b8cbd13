// The last workspace across a restart with two real recordings: the state set-up runs twice over
// one persistence folder, and the outings are read from the files by the real readers.
#include <gtest/gtest.h>

#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/lap_data/selected_laps.hpp"
#include "kelvanor-desk/state/app_globals.hpp"
#include "kelvanor-desk/state/cursor.hpp"
#include "kelvanor-desk/state/workspace_document.hpp"
#include "kelvanor-desk/state/workspace_store.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "ui-framework/test_app.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path testdata(std::string_view relative) {
    return fs::path(KELVANOR_TESTDATA_DIR) / relative;
}

// The files panel as the workspace sees it, reading each outing file for real.
struct ReadingPanel {
    // Kept in order of arrival. The workspace reads this list through the hooks, and the test
    // relies on its order after the restart.
    std::vector<kui::Entity<LoadedOuting>> outings;
    std::vector<std::string> reported;

    // The hooks capture `this`, so the panel must stay at its address and be alive whenever the
    // app calls them.
    void install(kui::App& app) {
        app.set_global(WorkspaceHooks{
            .loaded_outings = [this](const kui::App&) { return outings; },
            .load_outing =
                [this](kui::App& a, const fs::path& path, OutingArrival arrived) {
                    // The load is posted and not done at once, so `arrived` runs only when the
                    // foreground queue does. A file that cannot be read fails the test in `add`,
                    // and `arrived` is not called for it.
                    a.foreground().post([this, &a, path, arrived] {
                        if (auto outing = add(a, path))
                            arrived(a, *outing);
                    });
                },
            .close_outings = [this](kui::App&) { outings.clear(); },
            .report_missing =
                [this](kui::App&, const std::vector<std::string>& files) {
                    reported.insert(reported.end(), files.begin(), files.end());
                },
        });
    }
    // Used both by the test directly and by the load hook, so an outing is made the same way in
    // the first run and in the restored one.
    std::optional<kui::Entity<LoadedOuting>> add(kui::App& app, const fs::path& path) {
        auto read = telemetry::open_telemetry_file(path);
        EXPECT_TRUE(read.has_value()) << path;
        if (!read)
            return std::nullopt;
        auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*read));
        // Detection needs the file, so it has to come before the file is moved into the outing.
        auto detected = detect_outing_laps(file, current_track_handle(app));
        // Stamps the laps with the generation of the track they were detected on.
        detected.track_generation = current_track_generation(app);
        auto outing = create_loaded_outing(app, std::move(file), path, std::move(detected));
        outings.push_back(outing);
        return outing;
    }
};

// One run of the program's state over a persistence folder. Member order matters: `app` refers
// into `test_app`, and the writer is declared first so that it is destroyed after the app that
// uses it.
struct StateRun {
    PreferencesWriter writer;
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    ReadingPanel panel;

    explicit StateRun(const fs::path& persistence) : writer([persistence] { return persistence; }) {
        // The order is fixed: the globals come first, then the state areas, and the panel's hooks
        // must be in place before the last workspace is opened, since opening it asks the panel
        // for outings.
        init_app_globals(app, PersistentStorage::load_from({.own = persistence}, writer));
        register_state_areas(app);
        panel.install(app);
        open_last_workspace(app);
        // Runs the loads that the hook posted, so a constructed run has its outings back. In the
        // first run the folder is empty and there is nothing to load.
        test_app.run_until_parked();
    }
    const SelectedLaps& laps() { return app.global<SelectedLapsEntity>().entity.read(app); }
    const CursorState& cursor() { return app.global<CursorEntity>().entity.read(app); }
};

TEST(WorkspaceStore, TwoRealRecordingsComeBackWithTheirLapsReferenceAndCursor) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const fs::path ibt = testdata("ibt/amg.ibt");
    const fs::path vbo = testdata("vbo/25IR05_RdAm_FP1_Run01_KO.vbo");
    std::size_t vbo_laps = 0;
    {
        // Lives only to the end of this block, so the second run starts from what was written to
        // the folder and shares no state with the first.
        StateRun run(persistence);
        auto first = run.panel.add(run.app, ibt);
        auto second = run.panel.add(run.app, vbo);
        ASSERT_TRUE(first && second);
        const auto& first_laps = first->read(run.app).laps;
        const auto& second_laps = second->read(run.app).laps;
        ASSERT_FALSE(first_laps.empty());
        ASSERT_FALSE(second_laps.empty());
        // Copied out because `second_laps` refers to an outing that ends with this run.
        vbo_laps = second_laps.size();
        // Picks the first lap of one file and the last of the other, so that a restore which mixed
        // up files or lap positions would be noticed.
        run.app.update(run.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps,
                                                                        SelectionContext& cx) {
            select_lap(laps, cx, LapHandle::of_lap(first_laps.front(), *first), 0);
            select_lap(laps, cx, LapHandle::of_lap(second_laps.back(), *second), 0);
            set_reference(laps, cx, LapHandle::of_lap(second_laps.back(), *second), 0);
        });
        run.app.update(run.app.global<CursorEntity>().entity,
                       [&](CursorState& cursor, CursorContext& cx) {
                           set_axis(cursor, cx, CursorAxis::time);
                           // 12.5 is exact in binary floating point, so it can be compared with
                           // plain equality after being saved and read.
                           set_value(cursor, cx, 12.5, 0);
                       });
        run.test_app.run_until_parked();
        ASSERT_EQ(run.laps().entries.size(), 2u);
        // Saving hands the document to the writer, and the flush waits up to ten seconds for it.
        // Without the flush the second run could start before the file is on disk.
        save_workspace_on_quit(run.app);
        EXPECT_TRUE(run.writer.flush_with_deadline(10s));
    }

    // The outings, laps and cursor are not set again here; whatever the checks below find came
    // from the folder and the two recordings.
    StateRun again(persistence);
    ASSERT_EQ(again.panel.outings.size(), 2u);
    EXPECT_TRUE(again.panel.reported.empty());
    const auto& first = again.panel.outings[0].read(again.app);
    const auto& second = again.panel.outings[1].read(again.app);
    EXPECT_EQ(first.path, ibt);
    EXPECT_EQ(second.path, vbo);
    // An equal lap count comes first, since the checks on `back()` mean the same lap only if
    // detection found as many laps as before.
    ASSERT_EQ(second.laps.size(), vbo_laps);
    const auto& laps = again.laps();
    ASSERT_EQ(laps.entries.size(), 2u);
    // The laps are detected anew from the files, so their ids must come out in a way the saved
    // selection still matches.
    EXPECT_TRUE(laps.contains(first.laps.front().id()));
    EXPECT_TRUE(laps.contains(second.laps.back().id()));
    ASSERT_TRUE(laps.reference.has_value());
    EXPECT_EQ(laps.reference->id(), second.laps.back().id());
    EXPECT_EQ(again.cursor().axis, CursorAxis::time);
    EXPECT_EQ(again.cursor().value, 12.5);
    // With both files loaded, nothing may be left waiting.
    EXPECT_FALSE(workspace_restore_pending(again.app));
}

}  // namespace
}  // namespace kelvanor::desk
