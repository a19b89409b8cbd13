#include <gtest/gtest.h>

#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/launch_request/launch_activation.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/shell/main_window.hpp"
#include "kelvanor-desk/shell/main_window_neighbours.hpp"
#include "kelvanor-desk/state/app_globals.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "state/state_fixture.hpp"
#include "support/screenshot.hpp"
#include "ui-framework/test_app.hpp"

namespace kelvanor::desk {
namespace {

// The program's own main window: the real files panel and the "Basic Telemetry" page.
struct DesktopWindow {
    testing::TempFolder folder;
    PreferencesWriter writer{[this] { return folder.path(); }};
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle{};

    DesktopWindow() {
        app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init_widget_kit(app);
        init_app_globals(app, PersistentStorage::load_from(
                                  {.own = folder.path(), .installed = std::nullopt}, writer));
        handle = *open_main_window(app, main_window_neighbours(app));
        window().resize({1440, 900});
        settle();
    }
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
    DesktopWindow w;
    const auto& root = root::root_of_window(w.window(), w.app)->read(w.app);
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

}  // namespace
}  // namespace kelvanor::desk
