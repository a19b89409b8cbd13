#include "kelvanor-desk/files_panel/files_toolbar.hpp"

#include <gtest/gtest.h>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "laps/circuit_fixture.hpp"
#include "support/temporary_folder.hpp"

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
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track({})}, false,
                           false, w.app);
    state = files_toolbar_state(w.app);
    const std::string name = current_track_handle(w.app)->name();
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
    w.click(*edit);
    w.settle();
    ASSERT_EQ(w.dialog_count(), 1u);
    EXPECT_NE(w.node(kui::AccessRole::label, "Edit Track"), nullptr);
    EXPECT_NE(w.node(kui::AccessRole::button, "Save"), nullptr) << "it saves to its own file";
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
    EXPECT_EQ(w.node(kui::AccessRole::button, "Laptime cursor")->info.state.toggled,
              kui::Toggled::on);
}

}  // namespace
}  // namespace kelvanor::desk
