// What the program sets up before its main window opens: every app-wide state a view may ask
// for is there once the window shows, and what the user kept from the last run is in effect.

#include <gtest/gtest.h>

#include <fstream>

#include <QGuiApplication>

#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/channel_picker_sections.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/labeled_channel_history.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/script_argument_units.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/main/global_maps_config.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "kelvanor-platform/file_associations.hpp"
#include "orsolt-ui/init.hpp"
#include "road/road_program.hpp"
#include "road/road_views.hpp"
#include "support/cloud_test_server.hpp"
#include "support/test_app.hpp"
#include "ui-framework/http_client.hpp"

namespace kelvanor::desk {
namespace {

using testing::ProgramHome;
using testing::RoadProgram;

struct Named {
    const char* name;
    bool present;
};

std::vector<Named> app_wide_state(const kui::App& app) {
    return {{"storage", app.has_global<PersistentStorage>()},
            {"keyboard shortcuts", app.has_global<ShortcutBindingRange>()},
            {"interaction changes", app.has_global<InteractionChangesEntity>()},
            {"maps", app.has_global<GlobalMapsConfig>()},
            {"app settings", app.has_global<AppSettingsEntity>()},
            {"selected laps", app.has_global<SelectedLapsEntity>()},
            {"live lap roles", app.has_global<LiveLapRoles>()},
            {"track", app.has_global<GlobalTrack>()},
            {"prepared track", app.has_global<Prepared>()},
            {"last used folders", app.has_global<LastUsedFolders>()},
            {"managed downloads", app.has_global<ManagedDownloadsEntity>()},
            {"workspace store", app.has_global<WorkspacesEntity>()},
            {"labeled channel history", app.has_global<LabeledChannelHistoryEntity>()},
            {"argument units", app.has_global<ArgumentUnitsEntity>()},
            {"script settings", app.has_global<ScriptSettingsEntity>()},
            {"extra channels", app.has_global<AvailableExtraChannels>()},
            {"lap data updates", app.has_global<LapDataUpdatesEntity>()},
            {"cursor", app.has_global<CursorEntity>()},
            {"live coordinator", app.has_global<live_telemetry::LiveCoordinatorEntity>()},
            {"math channel registry", app.has_global<MathChannelRegistryEntity>()}};
}

TEST(TheProgramsStart, SetsUpEveryAppWideStateWithTheSavedShortcutsBeforeTheWindowShows) {
    ProgramHome home;
    std::filesystem::create_directories(home.persistence());
    std::ofstream(home.persistence() / "keyboard-shortcuts.json")
        << R"({"other":{"pages.add":"alt-n"}})";
    {
        RoadProgram program(home);
        for (const Named& state : app_wide_state(program.app()))
            EXPECT_TRUE(state.present) << state.name;
        // The cloud keeps the list of downloads the launch opened, not one of its own.
        const auto cloud = orsolt_cloud_entity(program.app());
        ASSERT_TRUE(cloud);
        const auto& kept = cloud->read(program.app()).managed_downloads;
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->id(), program.app().global<ManagedDownloadsEntity>().entity.id());

        // The saved chord adds a page; the default one no longer does.
        const std::size_t pages = testing::pages_and_rows(program).size();
        program.key(Qt::Key_T, Qt::ControlModifier);
        EXPECT_EQ(testing::pages_and_rows(program).size(), pages);
        program.key(Qt::Key_N, Qt::AltModifier);
        EXPECT_EQ(testing::pages_and_rows(program).size(), pages + 1);
    }
    // The overrides are the process's; the next program in this process starts from none.
    replace_shortcut_overrides({});
}

std::vector<std::string> described(const std::vector<kui::KeyBinding>& bindings) {
    std::vector<std::string> out;
    for (const kui::KeyBinding& binding : bindings)
        out.push_back(binding.keystroke.unparse() + " " +
                      std::string(binding.action ? binding.action->name() : "") + " " +
                      (binding.context ? binding.context->str() : "") +
                      (binding.predicate ? binding.predicate->text() : ""));
    return out;
}

// The shortcuts are bound right after the widget kit's own bindings: where a shortcut and one of
// the kit's hold at the same depth, the shortcut, registered later, is the one that runs.
TEST(TheProgramsStart, BindsTheShortcutsRightAfterTheWidgetKitsOwnBindings) {
    std::vector<std::string> kit;
    {
        kui::TestApp bare;
        orsolt::ui::init_widget_kit(bare.app());
        kit = described(bare.app().keymap().bindings());
    }
    ASSERT_FALSE(kit.empty());
    ProgramHome home;
    RoadProgram program(home);
    const std::vector<std::string> all = described(program.app().keymap().bindings());
    const auto range = program.app().global<ShortcutBindingRange>();
    EXPECT_EQ(range.start, kit.size());
    ASSERT_GE(all.size(), kit.size());
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + kit.size()), kit);
}

// The main window names the program to the desktop by the identifier its other windows use, the
// one its registered desktop entry gives for them.
TEST(TheProgramsStart, NamesTheProgramToTheDesktopByItsIdentifier) {
    ProgramHome home;
    RoadProgram program(home);
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), "com.orsolt-telemetry.kelvanor");
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(),
              platform::desktop_window_identifier);
}

// The views fetch through the program's HTTP client from its start: it names the product and
// follows a redirect only when asked to.
TEST(TheProgramsStart, InstallsTheViewsHttpClient) {
    using orsolt::api::testing::CloudTestServer;
    using orsolt::api::testing::TestReply;
    CloudTestServer server(
        {{"GET /moved", {TestReply{.status = 302, .headers = {{"location", "/landed"}}}}},
         {"GET /landed", {TestReply{.status = 200, .body = "here"}}}},
        CloudTestServer::Mode::http);
    ProgramHome home;
    RoadProgram program(home);
    const kui::UiHttpClient client = kui::ui_http_client(program.app());
    ASSERT_TRUE(client.installed());
    const auto followed = client.get(server.url("moved"), true);
    ASSERT_TRUE(followed.has_value()) << followed.error();
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->body, "here");
    const auto direct = client.get(server.url("moved"), false);
    ASSERT_TRUE(direct.has_value()) << direct.error();
    EXPECT_EQ(direct->status, 302);
    for (const auto& request : server.requests())
        EXPECT_EQ(request.headers.at("user-agent"), "Kelvanor") << request.target;
}

// The window's first frame already shows the pages the last run left: the page the window is
// built with never shows before the workspace replaces it.
TEST(TheProgramsStart, DrawsItsFirstFrameWithThePagesOfTheLastRun) {
    ProgramHome home;
    std::vector<std::pair<std::string, std::size_t>> kept;
    {
        RoadProgram last(home);
        last.key(Qt::Key_T, Qt::ControlModifier);
        kept = testing::pages_and_rows(last);
        ASSERT_EQ(kept.size(), 2U);
    }
    RoadProgram program(home, {}, testing::ServicesStart::as_the_program_launches);
    const std::vector<std::string>& first = program.first_frame_texts();
    for (const auto& [name, rows] : kept)
        EXPECT_TRUE(std::ranges::find(first, name) != first.end()) << name << " is not drawn";
    EXPECT_EQ(testing::pages_and_rows(program), kept);
}

}  // namespace
}  // namespace kelvanor::desk
