#include <gtest/gtest.h>

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/launch_request/launch_activation.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/shell/main_window.hpp"
#include "kelvanor-desk/shell/main_window_neighbours.hpp"
#include "kelvanor-desk/shell/workspace_hooks.hpp"
#include "kelvanor-desk/state/app_globals.hpp"
#include "kelvanor-desk/state/workspace_store.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "state/state_fixture.hpp"
#include "support/screenshot.hpp"
#include "ui-framework/test_app.hpp"

namespace kelvanor::desk {
namespace {

// The program's own main window: the real files panel and the "Basic Telemetry" page.
struct DesktopWindow {
    std::filesystem::path folder;
    PreferencesWriter writer{[this] { return folder; }};
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle{};

    explicit DesktopWindow(std::filesystem::path persistence) : folder(std::move(persistence)) {
        app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init_widget_kit(app);
        init_app_globals(
            app, PersistentStorage::load_from({.own = folder, .installed = std::nullopt}, writer));
        handle = *open_main_window(app, main_window_neighbours(app));
        window().resize({1440, 900});
        install_workspace_hooks(app, handle);
        open_last_workspace(app);
        settle();
    }
    const root::Root& root() { return root::root_of_window(handle, app)->read(app); }
    ~DesktopWindow() {
        app.close_window(handle);
        EXPECT_TRUE(
            app.global_mut<PersistentStorage>().flush_with_deadline(std::chrono::seconds(30)));
    }
    kui::Window& window() { return test_app.window(handle); }
    void settle() {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    bool click_text(std::string_view wanted) {
        test_app.draw(handle);
        for (const kui::TextPrimitive* text : window().scene().all<kui::TextPrimitive>()) {
            if (text->line.text() == wanted) {
                const kui::Point at{text->origin.x + 2, text->origin.y + text->line_height / 2};
                test_app.simulate_mouse_down(handle, at);
                test_app.simulate_mouse_up(handle, at);
                settle();
                return true;
            }
        }
        return false;
    }
};

TEST(DesktopWindow, ALaunchedOutingLandsInTheFilesPanelBesideTheBasicTelemetryPage) {
    testing::TempFolder folder;
    DesktopWindow w(folder.path());
    const auto& root = w.root();
    ASSERT_EQ(root.pages().size(), 1U);
    EXPECT_EQ(root.page_name(root.pages().front(), w.app), "Basic Telemetry");

    activate_main_window_for_launch(
        LaunchRequest{.files = {std::filesystem::path(KELVANOR_TESTDATA_DIR) / "ibt/amg.ibt"}},
        w.handle, w.app);
    w.settle();
    ASSERT_TRUE(w.click_text("Create a new track")) << "no track is loaded yet";
    w.settle();
    auto panel = files_panel(w.app);
    ASSERT_TRUE(panel.has_value());
    ASSERT_EQ(panel->read(w.app).outings.size(), 1U);
    EXPECT_FALSE(panel->read(w.app).outings.front().read(w.app).laps.empty());
    EXPECT_TRUE(testing::save_screenshot(w.window(), w.app, "desktop_window_outing_loaded.png"));
}

TEST(DesktopWindow, PagesAndOutingsComeBackAfterARestart) {
    testing::TempFolder folder;
    const auto amg = std::filesystem::path(KELVANOR_TESTDATA_DIR) / "ibt/amg.ibt";
    {
        DesktopWindow first(folder.path());
        activate_main_window_for_launch(LaunchRequest{.files = {amg}}, first.handle, first.app);
        first.settle();
        ASSERT_TRUE(first.click_text("Create a new track"));
        EXPECT_TRUE(first.test_app.simulate_keystroke(first.handle, "secondary-t"));
        first.settle();
        ASSERT_EQ(first.root().pages().size(), 2U);
        save_workspace_now(first.app);
    }
    DesktopWindow second(folder.path());
    ASSERT_EQ(second.root().pages().size(), 2U);
    EXPECT_EQ(second.root().page_name(second.root().pages()[1], second.app), "New Page");
    EXPECT_EQ(second.root().active_page(), 1U);
    auto panel = files_panel(second.app);
    ASSERT_TRUE(panel.has_value());
    ASSERT_EQ(panel->read(second.app).outings.size(), 1U);
    EXPECT_EQ(panel->read(second.app).outings.front().read(second.app).path, amg);
}

}  // namespace
}  // namespace kelvanor::desk
