/*
 * Checks the toolbar from two sides: as the state that files_toolbar_state computes from the app,
 * and as drawn buttons that a PanelWindow finds by role and label and then clicks. The tests pass
 * their data through the app's globals: a track goes in with track_state::set_track, outings are
 * added through the window, and the state or the window is then read again. The editor tests
 * follow the current track into its dialog and check which lap goes with it. The upload test first
 * puts a signed-in cloud account in place by hand.
 */
#include "kelvanor-desk/files_panel/files_toolbar.hpp"

#include <gtest/gtest.h>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/files_panel/track_editing_lap.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/shortcuts/shortcut_table.hpp"
#include "kelvanor-desk/track_editor/track_editor.hpp"
#include "kelvanor-desk/track_editor/track_editor_dialog.hpp"
#include "laps/circuit_fixture.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/scene.hpp"

#include <spdlog/sinks/ringbuffer_sink.h>

namespace kelvanor::desk {
namespace {

using testing::PanelWindow;

TEST(FilesToolbar, TheTrackGroupFollowsTheCurrentTrack) {
    PanelWindow w;
    auto state = files_toolbar_state(w.app);
    EXPECT_EQ(state.track_header, "No track loaded");
    EXPECT_EQ(state.edit_label, "No track loaded");
    EXPECT_FALSE(state.edit_enabled);
    EXPECT_FALSE(state.upload_enabled);
    EXPECT_EQ(state.workspace_name, "Default");
    // The track is given no source path, and editing does not need one: the edit button turns on
    // all the same.
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track({})}, false,
                           false, w.app);
    // The state is a snapshot, so it has to be computed again after the track changes.
    state = files_toolbar_state(w.app);
    const std::string name = current_track_handle(w.app)->name();
    // With an empty name the checks below would also hold for a header that shows nothing.
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(state.track_header, name);
    EXPECT_EQ(state.edit_label, "Edit track: " + name);
    EXPECT_TRUE(state.edit_enabled);
    EXPECT_FALSE(state.upload_enabled) << "no cloud session";
    EXPECT_EQ(toolbar_id("expanded", "load-track"), "expanded-toolbox-load-track");
}

TEST(FilesToolbar, EditTrackOpensTheEditorOnTheCurrentTrack) {
    PanelWindow w({1200, 900});
    testing::TemporaryFolder folder;
    // The writer asks for its folder through a lambda that refers to `folder`, so `folder` is
    // declared first and destroyed after the writer.
    PreferencesWriter writer([&] { return folder.path() / "state"; });
    w.app.set_global(PersistentStorage::load_from({.own = folder.path() / "state"}, writer));
    install_last_used_folders(w.app);
    w.settle();
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                        .source_path = "/tracks/circuit.ktrck"},
                           false, false, w.app);
    w.settle();
    const std::string name = current_track_handle(w.app)->name();
    const auto* edit = w.node(kui::AccessRole::button, "Edit track: " + name);
    ASSERT_NE(edit, nullptr);
    // The ring keeps the last 16 records. It is installed just before the click and taken out once
    // the window has settled, so the records searched below come from opening the editor and not
    // from setting up the track.
    auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    telemetry::set_module_log_sinks({ring});
    w.click(*edit);
    w.settle();
    telemetry::set_module_log_sinks({});
    ASSERT_EQ(w.dialog_count(), 1u);
    EXPECT_NE(w.node(kui::AccessRole::label, "Edit Track"), nullptr);
    // The editor says how many points of the track it opened with.
    const std::string opened = "[kelvanor_desk::track_editor] [info] gps_points: " +
                               std::to_string(current_track_handle(w.app)->points().size());
    // The formatted records begin with a time that the test cannot know, so the expected text is
    // looked for inside each record instead of being compared with the whole of it.
    const auto records = ring->last_formatted();
    EXPECT_TRUE(std::ranges::any_of(records, [&](const std::string& record) {
        return record.find(opened) != std::string::npos;
    })) << opened;
    EXPECT_NE(w.node(kui::AccessRole::button, "Save"), nullptr) << "it saves to its own file";

    // A track from the cloud is edited without the file it was downloaded to.
    w.app.global_mut<GlobalTrack>().from_cloud = true;
    // Just the flag on the global was changed and the source path is still set, so a missing track
    // file here can come from the flag alone. The same call with the flag cleared gives the path
    // back.
    const auto from_cloud = open_current_track_editor(w.window, w.app);
    ASSERT_TRUE(from_cloud);
    EXPECT_FALSE(from_cloud->read(w.app).track_file());
    w.app.global_mut<GlobalTrack>().from_cloud = false;
    const auto local = open_current_track_editor(w.window, w.app);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->read(w.app).track_file(), std::filesystem::path("/tracks/circuit.ktrck"));
}

// An outing of flying laps of the given times around the synthetic circuit.
telemetry::FileHandle circuit_outing(std::vector<double> lap_seconds) {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
    // `drive` takes the seconds to drive and the lap time that sets the pace. For {60, 58} this is
    // 60 * 30 / 360 = 5 s at a 60 s pace, 30 degrees of the circle. The list must not be empty, as
    // its first and last times are read unchecked.
    builder.drive(lap_seconds.front() * 30.0 / 360.0, lap_seconds.front());  // to the line
    for (double seconds : lap_seconds)
        builder.drive(seconds, seconds);
    // Five seconds more at the last pace carry the outing past the line, so the last timed lap has
    // its end inside the recording.
    builder.drive(5, lap_seconds.back());
    return builder.build();
}

// The current track's editor takes a lap driven on it: the selection's reference, else the first
// complete lap of the enabled outings in panel order, else none.
TEST(FilesToolbar, EditTrackTakesTheReferenceElseTheFirstCompleteLapOfTheEnabledOutings) {
    PanelWindow w;
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track({})}, false,
                           false, w.app);
    EXPECT_EQ(track_editing_lap(w.app), nullptr) << "no outing";
    auto first = w.add(circuit_outing({60, 58}), "first");
    auto second = w.add(circuit_outing({61, 59}), "second");
    // Gives the outing's n-th regular lap, counted from 0, skipping laps without data and laps of
    // other kinds. Past the last one it gives null.
    const auto regular_of = [&](const kui::Entity<LoadedOuting>& outing, std::size_t n) {
        std::vector<telemetry::LapPtr> regular;
        for (const auto& lap : w.app.read(outing).laps)
            if (const auto& data = w.app.read(lap).lap;
                data && (*data)->kind.kind == telemetry::LapKind::RegularLap)
                regular.push_back(*data);
        return n < regular.size() ? regular[n] : nullptr;
    };
    // Two nulls would compare equal below, so the laps must be known to exist. Finding lap 1 of
    // the first outing proves its lap 0 as well.
    ASSERT_NE(regular_of(first, 1), nullptr);
    ASSERT_NE(regular_of(second, 0), nullptr);
    // Lap pointers are compared, so it must be the very lap object the outing holds and not one
    // with equal values.
    EXPECT_EQ(track_editing_lap(w.app), regular_of(first, 0)) << "not the lap to the line";

    set_outing_enabled(w.app, first, false);
    w.settle();
    EXPECT_EQ(track_editing_lap(w.app), regular_of(second, 0));
    // With the first outing enabled again its lap would be the choice without a reference, so the
    // last check shows that the reference goes before it.
    set_outing_enabled(w.app, first, true);
    w.settle();

    // The reference wins, wherever it is.
    const auto& laps = w.app.read(second).laps;
    // The panel's rows are found by the lap entity's id, so the entity holding the wanted lap is
    // searched for first.
    const auto reference = std::find_if(laps.begin(), laps.end(), [&](const auto& lap) {
        return *w.app.read(lap).lap == regular_of(second, 1);
    });
    ASSERT_NE(reference, laps.end());
    w.click(*w.lap_row(reference->id()));
    ASSERT_TRUE(w.selection().reference);
    EXPECT_EQ(track_editing_lap(w.app), regular_of(second, 1));
}

// A reference lap without sectors (here one found before any track was loaded, while the new
// track's laps are still being found) still goes into the editor with its pedals and braking.
TEST(FilesToolbar, EditTrackTakesAReferenceLapWithoutSectors) {
    PanelWindow w;
    // The outing is added while there is no track, which is what leaves its laps without sectors.
    // Setting the track first would defeat the test.
    auto outing = w.add(circuit_outing({60, 58}), "before the track");
    const auto lap = w.app.read(outing).laps.front();
    w.click(*w.lap_row(lap.id()));
    ASSERT_TRUE(w.selection().reference);
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track({})}, false,
                           false, w.app);
    // Nothing settles the window after set_track: the test needs the moment when the outing still
    // holds its old laps, and this check stops it if that moment has passed.
    ASSERT_EQ(w.app.read(outing).laps.front(), lap) << "the new track's laps are not found yet";
    ASSERT_EQ((*w.app.read(lap).lap)->track_sector_count(), 0u);
    EXPECT_EQ(track_editing_lap(w.app), *w.app.read(lap).lap);
}

TEST(FilesToolbar, ThePanelDrawsTheToolsAndACursorButtonMovesTheAxis) {
    PanelWindow w;
    w.settle();
    for (const char* label : {"Orsolt Cloud", "Scripts", "Settings", "Load Track",
                              "Track Distance cursor", "Laptime cursor", "Distance cursor"})
        EXPECT_NE(w.node(kui::AccessRole::button, label), nullptr) << label;
    const auto* laptime = w.node(kui::AccessRole::button, "Laptime cursor");
    ASSERT_NE(laptime, nullptr);
    w.click(*laptime);
    w.settle();
    EXPECT_EQ(files_toolbar_state(w.app).axis, CursorAxis::time);
    // The button is looked up again because the node found before the click describes an earlier
    // draw.
    EXPECT_EQ(w.node(kui::AccessRole::button, "Laptime cursor")->info.state.toggled,
              kui::Toggled::on);

    // Only the current mode's button is filled, in the selected tool's colour.
    const kui::Hsla selected =
        orsolt::ui::design::design_control_colors("selected_tool", "normal").background;
    // A button counts as filled when some quad has exactly the selected colour and exactly the
    // button's bounds. The label must belong to a drawn button, as the node is used without a
    // check.
    const auto filled = [&](const char* label) {
        const auto* button = w.node(kui::AccessRole::button, label);
        for (const kui::QuadPrimitive* quad : w.window.scene().all<kui::QuadPrimitive>())
            if (quad->background == selected && quad->bounds == button->bounds)
                return true;
        return false;
    };
    EXPECT_TRUE(filled("Laptime cursor"));
    EXPECT_FALSE(filled("Distance cursor"));
    EXPECT_FALSE(filled("Track Distance cursor"));
}

// The expanded toolbar labels the track's edit and upload buttons as it labels the others, greyed
// and deaf to clicks while they cannot act, and shows the settings' key binding once one is bound.
TEST(FilesToolbar, TheExpandedToolbarLabelsEveryButtonWithItsStateAndBinding) {
    ShortcutOverrides settings_bound;
    set_shortcut_override(settings_bound, ShortcutPlatform::other,
                          shortcut_definition(ShortcutId::GeneralSettings), "ctrl-,");
    // The override is in force before the window is made and, being declared first, until after it
    // is destroyed. The binding "ctrl-," is drawn as "Ctrl+,".
    const testing::ShortcutsInForce in_force(std::move(settings_bound));
    PanelWindow w;
    // Gives the texts drawn within the button's bounds, or none if there is no such button, so
    // that a missing button fails the comparison instead of being dereferenced.
    const auto shown = [&](const char* label) {
        const auto* button = w.node(kui::AccessRole::button, label);
        return button ? w.texts_within(button->bounds) : std::vector<std::string>{};
    };
    EXPECT_EQ(shown("Settings"), (std::vector<std::string>{"Settings", "Ctrl+,"}));
    struct Case {
        const char* label;
        bool enabled;
    };
    for (const Case& c : {Case{no_track_loaded_text, false}, Case{"Upload to cloud", false},
                          Case{"Load Track", true}}) {
        // Exactly one text is expected, so a button without a binding must not draw an empty or
        // stray second one.
        EXPECT_EQ(shown(c.label), std::vector<std::string>{c.label});
        ASSERT_NE(w.node(kui::AccessRole::button, c.label), nullptr) << c.label;
        EXPECT_EQ(w.node(kui::AccessRole::button, c.label)->info.state.disabled, !c.enabled)
            << c.label;
    }
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track({})}, false,
                           false, w.app);
    w.settle();
    const std::string edit = "Edit track: " + current_track_handle(w.app)->name();
    EXPECT_EQ(shown(edit.c_str()), std::vector<std::string>{edit});
    EXPECT_FALSE(w.node(kui::AccessRole::button, edit)->info.state.disabled);
}

// Signed in with two teams the account may upload for, so an upload asks which.
void sign_in_with_two_upload_teams(kui::App& app) {
    OrsoltCloud cloud;
    cloud.runtime = std::make_shared<CloudRuntime>("production", nullptr);
    // One list serves as the account's teams and as its upload teams, so the active team "team-1"
    // is in both.
    const std::vector<OrganizationRef> teams = {
        {.id = "team-1", .name = "Team 1", .logo_url = std::nullopt},
        {.id = "team-2", .name = "Team 2", .logo_url = std::nullopt}};
    cloud.account = CloudAccount{
        .user = {.id = "user-1", .email = "a@b.c", .display_name = "Ana", .avatar_url = {}},
        .teams = teams,
        .active_team_id = "team-1",
        .upload_teams = teams};
    // The toolbar finds the session through this global, so states computed before this call are
    // those of a signed-out user.
    app.set_global(OrsoltCloudGlobal{app.new_entity_with(std::move(cloud))});
}

// An upload needs a session, a track file and a track that is not from the cloud. Each refused
// case lacks just one of the three, so each refusal has a single cause.
TEST(FilesToolbar, UploadToCloudTakesANamedLocalTrackFileToTheCloudsConfirmation) {
    PanelWindow w({1200, 900});
    // Sets a track and its cloud flag together and returns the state that results. The flag is
    // written on each call, after the track, so no case inherits it from the one before.
    const auto set = [&](std::optional<std::filesystem::path> source, bool from_cloud) {
        track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                            .source_path = std::move(source)},
                               /*picked_from_list=*/true, false, w.app);
        w.app.global_mut<GlobalTrack>().from_cloud = from_cloud;
        return files_toolbar_state(w.app);
    };
    // The file is local and named, as in the case accepted at the end, so the session alone is
    // missing here.
    EXPECT_FALSE(set("/tracks/circuit.ktrck", false).upload_enabled) << "no cloud session";
    sign_in_with_two_upload_teams(w.app);
    EXPECT_FALSE(set(std::nullopt, false).upload_enabled) << "a track without a file";
    const FilesToolbarState cloud_track = set("/downloads/circuit.ktrck", true);
    EXPECT_FALSE(cloud_track.upload_enabled) << "a track from the cloud is never uploaded";
    EXPECT_TRUE(cloud_track.track_from_cloud);
    // This case comes last on purpose: its track is the one the window draws and the click below
    // uploads.
    const FilesToolbarState local = set("/tracks/circuit.ktrck", false);
    EXPECT_TRUE(local.upload_enabled);
    EXPECT_FALSE(local.track_from_cloud);

    w.settle();
    const auto* upload = w.node(kui::AccessRole::button, "Upload to cloud");
    ASSERT_NE(upload, nullptr);
    w.click(*upload);
    w.settle();
    // The click leads to a dialog that asks for confirmation; the test stops there and uploads
    // nothing.
    ASSERT_EQ(w.dialog_count(), 1u);
    EXPECT_NE(w.node(kui::AccessRole::label, "Upload Track to Cloud"), nullptr);
}

}  // namespace
}  // namespace kelvanor::desk
