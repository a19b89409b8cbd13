// The last workspace across a restart with two real recordings: the state set-up runs twice over
// one persistence folder, and the outings are read from the files by the real readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "files_panel/outing_menu.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_store.hpp"
#include "kelvanor-desk/files_panel/configure_channels.hpp"
#include "kelvanor-desk/files_panel/outing_extension.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "laps/circuit_fixture.hpp"
#include "state/state_fixture.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "support/workspace_probes.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Joins onto the directory that the build supplies as KELVANOR_TESTDATA_DIR. The argument has to
// be relative: with an absolute path on its right, fs::path's `/` drops the left side.
fs::path testdata(std::string_view relative) {
    return fs::path(KELVANOR_TESTDATA_DIR) / relative;
}

// The files panel as the workspace sees it, reading each outing file for real.
struct ReadingPanel {
    // In the order they were added, by a test directly or by a restore through the hooks. The
    // tests find an outing by its position here, so the order matters.
    std::vector<kui::Entity<LoadedOuting>> outings;

    // Routes the workspace's loading and closing to this panel. The lambdas keep `this`, so the
    // panel has to stay at its address for as long as the hooks are in use.
    void install(kui::App& app) {
        app.set_global(WorkspaceHooks{
            .loaded_outings = [this](const kui::App&) { return outings; },
            .load_outing =
                [this](kui::App& a, const fs::path& path, OutingArrival arrived) {
                    // The read is posted, not done inside the call, so nothing arrives until the
                    // foreground loop runs. The path and the callback are copied because the
                    // caller's references may be gone by then. A file that can't be read never
                    // calls `arrived`; `add` has recorded the failed expectation.
                    a.foreground().post([this, &a, path, arrived] {
                        if (auto outing = add(a, path))
                            arrived(a, *outing);
                    });
                },
            .load_configured_outing =
                [this](kui::App& a, const fs::path& path,
                       const telemetry::Configuration& configuration, OutingArrival arrived) {
                    // Posted like the plain load; the configuration is copied too, since it
                    // arrives by reference and is used only when the task runs.
                    a.foreground().post([this, &a, path, configuration, arrived] {
                        if (auto outing = add(a, path, configuration))
                            arrived(a, *outing);
                    });
                },
            .extend_outing = extend_outing_by_files,
            .close_outings = [this](kui::App&) { outings.clear(); },
        });
    }
    // The file as it reads, or as `configuration` binds its channels.
    std::optional<kui::Entity<LoadedOuting>> add(
        kui::App& app, const fs::path& path,
        const std::optional<telemetry::Configuration>& configuration = std::nullopt) {
        auto read = telemetry::open_telemetry_file(path);
        EXPECT_TRUE(read.has_value()) << path;
        if (!read)
            return std::nullopt;
        if (configuration) {
            // The configured file replaces the plain one before any laps are looked for, so
            // detection below works on the channels as they are bound, not as they were read. A
            // configuration that does not apply adds no outing.
            auto applied = telemetry::apply_configuration(*configuration, *read);
            EXPECT_TRUE(applied.has_value()) << path;
            if (!applied)
                return std::nullopt;
            read = std::move(*applied);
        }
        auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*read));
        // Laps depend on the track that is current at this moment, so a test that wants laps on a
        // certain track has to set it before the outing is added. This also has to come before
        // `file` is moved into the outing.
        auto detected = detect_outing_laps(file, current_track_handle(app));
        // Marks the laps with the track generation they belong to, read straight after detection
        // with nothing run in between that could change the track.
        detected.track_generation = current_track_generation(app);
        auto outing = create_loaded_outing(app, std::move(file), path, std::move(detected));
        outings.push_back(outing);
        return outing;
    }
};

// One run of the program over a persistence folder: building it opens the last workspace, and
// leaving its scope ends the run. The member order counts: `app` refers into `test_app` and must
// follow it, and `writer` is declared first, so it is destroyed after everything else here.
struct StateRun {
    PreferencesWriter writer;
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    ReadingPanel panel;

    // `before_open` runs once the state exists and before the last workspace is opened.
    explicit StateRun(const fs::path& persistence,
                      const std::function<void(kui::App&)>& before_open = {})
        : writer([persistence] { return persistence; }) {
        // The steps build on each other. The globals and state areas come first, then the panel's
        // hooks, because opening the workspace loads its outings through them; without the hooks
        // in place there would be no panel to load into.
        init_app_globals(app, PersistentStorage::load_from({.own = persistence}, writer));
        register_state_areas(app);
        panel.install(app);
        // An empty std::function tests false, so runs that pass nothing skip this step. A callback
        // given here can still change what the restore sees, such as the current track.
        if (before_open)
            before_open(app);
        open_last_workspace(app);
        // Carries out the loads that were posted while the workspace opened. Once the constructor
        // returns, the restored outings are in `panel.outings` and the tests can look at them
        // without waiting.
        test_app.run_until_parked();
    }
    const SelectedLaps& laps() { return app.global<SelectedLapsEntity>().entity.read(app); }
    const CursorState& cursor() { return app.global<CursorEntity>().entity.read(app); }
};

TEST(WorkspaceStore, TwoRealRecordingsComeBackWithTheirLapsReferenceAndCursorAxis) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const fs::path ibt = testdata("ibt/amg.ibt");
    const fs::path vbo = testdata("vbo/25IR05_RdAm_FP1_Run01_KO.vbo");
    // Kept outside the first run's scope, because the run and its lap entities are gone when the
    // second run is compared with it.
    std::size_t vbo_laps = 0;
    {
        // The inner scope ends the first run before the second is built, so what the second run
        // knows can only come from the files in the folder.
        StateRun run(persistence);
        auto first = run.panel.add(run.app, ibt);
        auto second = run.panel.add(run.app, vbo);
        ASSERT_TRUE(first && second);
        const auto& first_laps = first->read(run.app).laps;
        const auto& second_laps = second->read(run.app).laps;
        ASSERT_FALSE(first_laps.empty());
        ASSERT_FALSE(second_laps.empty());
        vbo_laps = second_laps.size();
        run.app.update(run.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps,
                                                                        SelectionContext& cx) {
            // The first lap of one outing and the last lap of the other are chosen, so a restore
            // that mixed up the outings or always took the same end of the lap list would not
            // pass.
            select_lap(laps, cx, LapHandle::of_lap(first_laps.front(), *first), 0);
            select_lap(laps, cx, LapHandle::of_lap(second_laps.back(), *second), 0);
            set_reference(laps, cx, LapHandle::of_lap(second_laps.back(), *second), 0);
        });
        run.app.update(run.app.global<CursorEntity>().entity,
                       [&](CursorState& cursor, CursorContext& cx) {
                           set_axis(cursor, cx, CursorAxis::time);
                           // The value gives the cursor a position on the time axis. After the
                           // restart only the axis is compared.
                           set_value(cursor, cx, 12.5, 0);
                       });
        run.test_app.run_until_parked();
        ASSERT_EQ(run.laps().entries.size(), 2u);
        // Saving goes through the writer, so the test then waits up to ten seconds for the flush.
        // Without that wait the second run could open the folder before the workspace is written.
        save_workspace_on_quit(run.app);
        EXPECT_TRUE(run.writer.flush_with_deadline(10s));
    }

    // The capture starts before the second run is built, since the restore, and any message it
    // logs, happens inside that constructor.
    const testing::LogCapture log;
    StateRun again(persistence);
    ASSERT_EQ(again.panel.outings.size(), 2u);
    EXPECT_FALSE(log.contains("of the workspace is not available"));
    const auto& first = again.panel.outings[0].read(again.app);
    const auto& second = again.panel.outings[1].read(again.app);
    EXPECT_EQ(first.path, ibt);
    EXPECT_EQ(second.path, vbo);
    // The laps are detected anew from the file in this run. Equal counts show that first and last
    // mean the same laps as before the restart.
    ASSERT_EQ(second.laps.size(), vbo_laps);
    const auto& laps = again.laps();
    ASSERT_EQ(laps.entries.size(), 2u);
    // The ids come from this run's own lap entities, so the check holds only if the saved
    // selection was matched to the newly detected laps.
    EXPECT_TRUE(laps.contains(first.laps.front().id()));
    EXPECT_TRUE(laps.contains(second.laps.back().id()));
    ASSERT_TRUE(laps.reference.has_value());
    EXPECT_EQ(laps.reference->id(), second.laps.back().id());
    EXPECT_EQ(again.cursor().axis, CursorAxis::time);
    EXPECT_FALSE(testing::workspace_restore_pending(again.app));
}

// Rewrites every saved regular lap under `folder` to index `index` starting at `start`.
void move_saved_laps(const fs::path& folder, std::uint64_t index, double start) {
    // A std::function held by name, because the lambda has to call itself. It walks the document
    // depth first and changes the values in place.
    std::function<void(application::Json&)> rewrite = [&](application::Json& value) {
        if (value.is_object() && value.contains("start_file_index")) {
            value["index"] = index;
            value["start_file_index"] = start;
        }
        // True for arrays as well as objects, so laps are reached at whatever depth they are
        // stored. An object that was just rewritten is walked too, which changes nothing further.
        if (value.is_structured())
            for (auto& member : value)
                rewrite(member);
    };
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // Only files that hold the key are parsed. The test's recording lies under the same folder
        // and is not JSON, and parsing it would throw.
        if (text.find("start_file_index") == std::string::npos)
            continue;
        auto document = application::Json::parse(text);
        rewrite(document);
        // The temporary stream is closed at the end of the statement, so each document is fully
        // written before the next entry is visited. The old text was read into memory before the
        // file is truncated.
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << document.dump();
    }
}

// An outing whose channels the user configured comes back configured the same way.
TEST(WorkspaceStore, AConfiguredOutingComesBackWithItsChannelConfiguration) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const fs::path vbo = testdata("vbo/25IR05_RdAm_FP1_Run01_KO.vbo");
    telemetry::Configuration configured;
    {
        StateRun run(persistence);
        // Read apart from the panel, because the choices are made against the file as its source
        // gives it, before any configuration is applied.
        auto plain = telemetry::open_telemetry_file(vbo);
        ASSERT_TRUE(plain.has_value());
        // The user completes the choices and gives one more role a channel of the file.
        ChannelChoices choices = initial_channel_choices(*plain, false, run.app);
        const auto channels = telemetry::ImportSource::of_file(*plain).channels;
        ASSERT_FALSE(channels.empty());
        // Limits the loop to one extra role: the first optional row with a default unit that has
        // no channel yet. Rows that are already assigned skip the inner block and only have their
        // unit set.
        bool added = false;
        for (const PredefinedChannelRow& row : predefined_channel_rows()) {
            if (!choices.assigned(row.channel)) {
                if (row.required || !row.default_unit || added)
                    continue;
                // The file's last channel is taken whatever it records. What counts is that this
                // assignment is not among the initial choices, so a restore that merely repeated
                // those would be noticed.
                choices.select_channel(row.channel, channels.back(), *plain);
                added = true;
            }
            choices.select_source_unit(row.channel, row.default_unit);
        }
        choices.select_time_unit(telemetry::TimeUnit::Seconds);
        // If no row had qualified, the test would only compare the initial choices with
        // themselves, so it stops here.
        ASSERT_TRUE(added);
        ASSERT_TRUE(choices.complete());
        ASSERT_TRUE(run.panel.add(run.app, vbo, choices.configuration()));
        // Read back from the loaded file and not taken from `choices`, so both sides of the final
        // comparison are produced the same way.
        configured =
            telemetry::Configuration::of_file(*run.panel.outings[0].read(run.app).telemetry);
        run.test_app.run_until_parked();
        save_workspace_on_quit(run.app);
        EXPECT_TRUE(run.writer.flush_with_deadline(10s));
    }

    StateRun again(persistence);
    ASSERT_EQ(again.panel.outings.size(), 1u);
    EXPECT_EQ(telemetry::Configuration::of_file(*again.panel.outings[0].read(again.app).telemetry),
              configured);
}

// A recording of laps on a small circuit, written as a native file.
fs::path write_circuit(const fs::path& path, int laps) {
    // With `laps` = 3 the calls between the two `drive(5, 60)` stretches are (60, 60), (61, 61)
    // and (62, 62), so no two laps are driven with the same figures. A failed write is recorded as
    // a failed expectation, and the path is returned all the same.
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
    builder.drive(5, 60);
    for (int i = 0; i < laps; ++i)
        builder.drive(60 + i, 60 + i);
    builder.drive(5, 60);
    EXPECT_TRUE(telemetry::write_native_file(*builder.build(), path).has_value()) << path;
    return path;
}

// A saved lap is found again by where it starts, within a rounding of the saved position; a
// start that moved further falls back to the saved index.
TEST(WorkspaceStore, ASavedLapIsFoundByItsStartWithinARoundingElseByItsIndex) {
    // The two shifts lie on either side of the rounding that is accepted: 5e-7 still counts as the
    // same start, 1e-5 does not. Each pass uses a folder of its own, so no saved state carries
    // over.
    for (const double shift : {5e-7, 1e-5}) {
        SCOPED_TRACE(shift);
        testing::TemporaryFolder folder;
        const fs::path persistence = folder.path() / "persistence";
        fs::create_directories(persistence);
        const fs::path circuit = write_circuit(folder.path() / "circuit.kln", 3);
        double second_start = 0.0;
        // Laps are found on the circuit's track, set before the outing loads in either run.
        const auto on_circuit = [](kui::App& app) {
            track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                                .source_path = std::nullopt},
                                   false, false, app);
        };
        {
            StateRun run(persistence, on_circuit);
            auto outing = run.panel.add(run.app, circuit);
            ASSERT_TRUE(outing);
            const auto& laps = outing->read(run.app).laps;
            // Laps 0 and 1 both have to exist, since the test tells a match by start (lap 1) from
            // a match by index (lap 0).
            ASSERT_GE(laps.size(), 2u);
            second_start = (*laps[1].read(run.app).lap)->start;
            run.app.update(run.app.global<SelectedLapsEntity>().entity,
                           [&](SelectedLaps& selection, SelectionContext& cx) {
                               select_lap(selection, cx, LapHandle::of_lap(laps[1], *outing), 0);
                           });
            run.test_app.run_until_parked();
            save_workspace_on_quit(run.app);
            EXPECT_TRUE(run.writer.flush_with_deadline(10s));
        }
        // Done after the first run has ended, so nothing writes the old values back. Lap 1 was
        // selected, and its saved index now says 0 while its start still points near lap 1, so the
        // two disagree on purpose.
        move_saved_laps(folder.path(), 0, second_start + shift);

        StateRun again(persistence, on_circuit);
        ASSERT_EQ(again.panel.outings.size(), 1u);
        const auto& laps = again.panel.outings[0].read(again.app).laps;
        ASSERT_EQ(again.laps().entries.size(), 1u);
        // With a shift of 5e-7 the start decides and lap 1 is selected; with 1e-5 the start no
        // longer matches and the saved index 0 selects lap 0. As there is exactly one entry, the
        // other lap can't be selected as well.
        EXPECT_TRUE(again.laps().contains(laps[shift < 1e-6 ? 1 : 0].id()));
    }
}

// An outing extended by a later recording is saved with it: after a restart it is extended
// again before its laps are selected, so a lap reaching into the appended part comes back too.
// When the appended file is gone, the outing comes back as it was loaded and the file is logged.
TEST(WorkspaceStore, AnExtendedOutingComesBackExtendedWithItsAppendedLapsSelected) {
    for (const bool appended_kept : {true, false}) {
        SCOPED_TRACE(appended_kept ? "the appended file is there" : "the appended file is gone");
        testing::TemporaryFolder folder;
        const fs::path persistence = folder.path() / "persistence";
        fs::create_directories(persistence);
        const fs::path first = write_circuit(folder.path() / "first.kln", 2);
        const fs::path later = write_circuit(folder.path() / "later.kln", 2);
        std::size_t extended_samples = 0;
        std::size_t extended_laps = 0;
        double extended_end = 0.0;
        {
            StateRun run(persistence);
            auto outing = run.panel.add(run.app, first);
            ASSERT_TRUE(outing);
            // Reads the outing afresh at each call, because extending it changes its laps. A lap
            // without data gives 0.0, which makes the comparison below fail instead of reading
            // through an empty lap.
            const auto last_lap_end = [&] {
                const auto& lap = outing->read(run.app).laps.back().read(run.app).lap;
                return lap && *lap ? (*lap)->end : 0.0;
            };
            const double loaded_end = last_lap_end();
            // The outer optional tells a callback that never ran from one that ran and brought an
            // error. It is captured by reference and so has to outlive the run of the loop below.
            std::optional<ExtensionOutcome> extended;
            extend_outing_by_files(run.app, *outing, {later}, [&](kui::App&, auto result) {
                extended.emplace(std::move(result));
            });
            run.test_app.run_until_parked();
            ASSERT_TRUE(extended && extended->has_value());
            EXPECT_TRUE((*extended)->empty()) << "nothing skipped";
            const LoadedOuting& state = outing->read(run.app);
            EXPECT_EQ(state.extended_by, std::vector<fs::path>{later});
            extended_samples = state.telemetry->sample_count();
            extended_laps = state.laps.size();
            extended_end = last_lap_end();
            // Makes the selected lap depend on the extension. If the last lap ended within the
            // first file, it could come back without the later file and the test would prove
            // nothing.
            ASSERT_GT(extended_end, loaded_end) << "the last lap reaches into the appended part";
            run.app.update(run.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps,
                                                                            SelectionContext& cx) {
                select_lap(laps, cx, LapHandle::of_lap(state.laps.back(), *outing), 0);
            });
            run.test_app.run_until_parked();
            save_workspace_on_quit(run.app);
            EXPECT_TRUE(run.writer.flush_with_deadline(10s));
        }
        // Removed between the runs, so the saved workspace still names a file that the second run
        // can't find.
        if (!appended_kept)
            fs::remove(later);

        const testing::LogCapture log;
        StateRun again(persistence);
        ASSERT_EQ(again.panel.outings.size(), 1u);
        const LoadedOuting& outing = again.panel.outings[0].read(again.app);
        if (appended_kept) {
            EXPECT_FALSE(log.contains("Could not extend a restored outing"));
            EXPECT_EQ(outing.telemetry->sample_count(), extended_samples);
            EXPECT_EQ(outing.extended_by, std::vector<fs::path>{later});
            ASSERT_EQ(outing.laps.size(), extended_laps);
            ASSERT_EQ(again.laps().entries.size(), 1u);
            EXPECT_TRUE(again.laps().contains(outing.laps.back().id()));
            const auto& lap = outing.laps.back().read(again.app).lap;
            ASSERT_TRUE(lap && *lap);
            // Compared exactly: both runs read the same two files and detect the laps the same
            // way, so no rounding is expected between them.
            EXPECT_EQ((*lap)->end, extended_end);
        } else {
            EXPECT_TRUE(log.contains("warning: Could not extend a restored outing: "));
            // The text that follows the warning's "outing: " must not be the file's full path.
            EXPECT_FALSE(log.contains("outing: " + later.string()));
            EXPECT_LT(outing.telemetry->sample_count(), extended_samples);
            EXPECT_TRUE(outing.extended_by.empty());
        }
        // Holds in both passes: a missing appended file must not leave the restore waiting.
        EXPECT_FALSE(testing::workspace_restore_pending(again.app));
    }
}

// A CSV recording whose channels carry no roles: 50 samples a tenth of a second apart.
fs::path write_csv_recording(const fs::path& path) {
    // The rows run from 0 to 4.9 seconds at one fixed position, with heading and distance counting
    // up from 0 to 49. The stream is closed when the function returns, before a caller reads the
    // file.
    std::ofstream out(path);
    out << "Time,Speed [km/h],Heading [deg],Lat [deg],Lon [deg],Dist [m]\n";
    for (int i = 0; i < 50; ++i)
        out << i * 0.1 << ",100," << i << ",47.2,14.7," << i << "\n";
    return path;
}

// The roles as the person chose them in Configure Channels.
telemetry::Configuration csv_roles() {
    using telemetry::LabeledChannel;
    telemetry::Configuration configuration;
    // The first entry spells out std::pair because the element type of the braced list is deduced
    // from it; the shorter entries are then converted to that type. The names leave out the
    // bracketed units of the header, so "Speed [km/h]" is assigned as "Speed".
    for (const auto& [role, name] : {std::pair{LabeledChannel::Speed, "Speed"},
                                     {LabeledChannel::Heading, "Heading"},
                                     {LabeledChannel::Latitude, "Lat"},
                                     {LabeledChannel::Longitude, "Lon"},
                                     {LabeledChannel::Distance, "Dist"}})
        configuration.assignments[role] = telemetry::LabeledChannelAssignment::explicit_choice(
            telemetry::ChannelName("csv", name));
    return configuration;
}

// An outing whose channels the person configured, extended by a later recording configured the
// same way, comes back extended: the later file, read as its source gives it, takes the outing's
// channel configuration before it is appended.
TEST(WorkspaceStore, AConfiguredExtendedOutingComesBackExtended) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    const fs::path first = write_csv_recording(folder.path() / "first.csv");
    const fs::path later = write_csv_recording(folder.path() / "later.csv");
    std::size_t extended_samples = 0;
    telemetry::Configuration configured;
    {
        StateRun run(persistence);
        // The order fixes the positions checked after the restart: the outing to be extended is at
        // 0, the appended one at 1.
        auto outing = run.panel.add(run.app, first, csv_roles());
        auto appended = run.panel.add(run.app, later, csv_roles());
        ASSERT_TRUE(outing && appended);
        extend_outing(*outing, *appended, kui::WindowHandle{}, run.app);
        run.test_app.run_until_parked();
        const LoadedOuting& state = outing->read(run.app);
        ASSERT_EQ(state.extended_by, std::vector<fs::path>{later});
        extended_samples = state.telemetry->sample_count();
        // Two recordings of 50 samples each, joined with none dropped.
        ASSERT_EQ(extended_samples, 100u);
        configured = telemetry::Configuration::of_file(*state.telemetry);
        save_workspace_on_quit(run.app);
        EXPECT_TRUE(run.writer.flush_with_deadline(10s));
    }

    const testing::LogCapture log;
    StateRun again(persistence);
    // The appended recording was open as an outing of its own and is still one after the restart,
    // besides being part of the first.
    ASSERT_EQ(again.panel.outings.size(), 2u);
    const LoadedOuting& outing = again.panel.outings[0].read(again.app);
    EXPECT_FALSE(log.contains("Could not extend a restored outing"));
    EXPECT_EQ(outing.telemetry->sample_count(), extended_samples);
    EXPECT_EQ(outing.extended_by, std::vector<fs::path>{later});
    // The configuration was noted after the extension, so this shows that the restored outing has
    // the chosen roles with the later file already appended.
    EXPECT_EQ(telemetry::Configuration::of_file(*outing.telemetry), configured);
}

}  // namespace
}  // namespace kelvanor::desk
