/*
 * Checks how the main window's opening options are worked out, and how the window draws, keeps its
 * place and closes. The options tests call plain functions on a saved place, a screen, a root size
 * and the connected displays, and need no app. The window tests build an app in a fixed order:
 * assets, widget kit, then the persistent storage as a global, and only then the window. Those
 * that look at stored files flush the writer first, because saving goes through it.
 */
#include "kelvanor-desk/shell/main_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "state/state_fixture.hpp"
#include "support/screenshot.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

// Last: Qt's keywords stay out of the program's own headers.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

namespace kelvanor::desk {
namespace {

// The ordinary options for a 1600 by 1000 screen go in, and a larger, unmaximised 1920 by 1080
// comes out, so the size doesn't follow the screen. The minimum size is carried over.
TEST(MainWindowOptions, TheProfilingViewportIsAlwaysTheSameWindowedSize) {
    const kui::DisplayInfo screen{
        .id = kui::DisplayId{2}, .bounds = {{0, 0}, {1600, 1000}}, .primary = true};
    const kui::WindowOptions fixed =
        profiling_window_options(main_window_options(std::nullopt, screen));
    EXPECT_EQ(fixed.size, (kui::Size{1920, 1080}));
    EXPECT_FALSE(fixed.maximized);
    EXPECT_EQ(fixed.minimum_size, (kui::Size{800, 500}));
}

TEST(MainWindowOptions, FirstRunMaximisedThenWhereItWasLeftNeverBelowTheMinimum) {
    const kui::WindowOptions first = main_window_options(std::nullopt);
    EXPECT_EQ(first.title, kui::SharedString("Kelvanor"));
    EXPECT_TRUE(first.maximized);
    EXPECT_EQ(first.minimum_size, (kui::Size{800, 500}));
    EXPECT_EQ(first.rem_size, 14);
    // A first run covers the primary display, so it fills the screen where nothing maximises it.
    const kui::DisplayInfo screen{
        .id = kui::DisplayId{2}, .bounds = {{0, 0}, {1600, 1000}}, .primary = true};
    const kui::WindowOptions covering = main_window_options(std::nullopt, screen);
    EXPECT_TRUE(covering.maximized);
    EXPECT_EQ(covering.size, (kui::Size{1600, 1000}));
    EXPECT_EQ(covering.position, (kui::Point{0, 0}));

    // A saved place, and whether the window should open maximised and at what size.
    struct Case {
        WindowPositionTracker saved;
        bool maximized;
        kui::Size size;
    };
    // In turn: a windowed place kept as it was; 300 by 200 raised to the 800 by 500 minimum; a
    // maximised place that keeps its bounds; and a place with no bounds, which opens maximised at
    // the default size.
    const std::vector<Case> cases = {
        {{WindowBounds{WindowState::Windowed, {{40, 30}, {1000, 700}}}, 1}, false, {1000, 700}},
        {{WindowBounds{WindowState::Windowed, {{0, 0}, {300, 200}}}, std::nullopt},
         false,
         {800, 500}},
        {{WindowBounds{WindowState::Maximized, {{0, 0}, {1920, 1080}}}, 0}, true, {1920, 1080}},
        {{std::nullopt, 2}, true, main_window_default_size},
    };
    // Displays 0 and 1 are connected now.
    const std::vector<kui::DisplayInfo> connected = {
        {.id = {0}, .bounds = {{0, 0}, {1920, 1080}}, .primary = true},
        {.id = {1}, .bounds = {{1920, 0}, {1600, 1000}}, .primary = false}};
    for (const auto& c : cases) {
        const kui::WindowOptions options =
            main_window_options(c.saved, std::nullopt, main_window_rem_px, connected);
        EXPECT_EQ(options.maximized, c.maximized);
        EXPECT_EQ(options.size, c.size);
        // Without saved bounds there is no origin to compare, so the last case skips the position
        // and display checks.
        if (c.saved.bounds) {
            const WindowOrigin& origin = c.saved.bounds->bounds.origin;
            EXPECT_EQ(options.position, (kui::Point{static_cast<kui::Pixels>(origin.x),
                                                    static_cast<kui::Pixels>(origin.y)}));
            // This holds because the displays saved along with bounds, 1 and 0, are both
            // connected. The second case saved none and gets none.
            EXPECT_EQ(options.display.has_value(), c.saved.display.has_value());
        }
    }

    // A saved display that is no longer connected: the bounds still go on, the display is left
    // to the framework.
    const WindowPositionTracker gone{WindowBounds{WindowState::Windowed, {{40, 30}, {1000, 700}}},
                                     7};
    const kui::WindowOptions elsewhere =
        main_window_options(gone, std::nullopt, main_window_rem_px, connected);
    EXPECT_FALSE(elsewhere.display.has_value());
    EXPECT_EQ(elsewhere.position, (kui::Point{40, 30}));
    EXPECT_EQ(elsewhere.size, (kui::Size{1000, 700}));
    // The same bounds with display 1, which is connected, so only the display's presence makes the
    // difference.
    const kui::WindowOptions there = main_window_options(
        WindowPositionTracker{gone.bounds, 1}, std::nullopt, main_window_rem_px, connected);
    ASSERT_TRUE(there.display.has_value());
    EXPECT_EQ(there.display->value, 1U);
}

// The smallest main window follows the font size: 400/7 by 250/7 root sizes.
TEST(MainWindowOptions, TheMinimumSizeFollowsTheRootSize) {
    struct Case {
        kui::Pixels root;
        kui::Size minimum;
    };
    // At root 10 the minimum is about 571.4 by 357.1, at 14 exactly 800 by 500, and at 18 about
    // 1028.6 by 642.9. The float literals keep the division from dropping the fraction.
    const Case cases[] = {
        {10, {4000.f / 7, 2500.f / 7}}, {14, {800, 500}}, {18, {7200.f / 7, 4500.f / 7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        const kui::WindowOptions options = main_window_options(std::nullopt, std::nullopt, c.root);
        // Sevenths have no exact float value, so the sizes are compared within float tolerance.
        EXPECT_FLOAT_EQ(options.minimum_size->width, c.minimum.width);
        EXPECT_FLOAT_EQ(options.minimum_size->height, c.minimum.height);
        // A window left smaller than that opens at the minimum.
        const WindowPositionTracker small{WindowBounds{WindowState::Windowed, {{0, 0}, {300, 200}}},
                                          std::nullopt};
        EXPECT_FLOAT_EQ(main_window_options(small, std::nullopt, c.root).size.width,
                        c.minimum.width);
    }
}

// Without a page the body is empty, and the title bar holds no title of its own: the window's
// name is the platform's to show.
TEST(MainWindow, OpensWithAnEmptyBodyAndIsSavedAsAPicture) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init_widget_kit(app);
    testing::TemporaryFolder folder;
    PreferencesWriter writer([path = folder.path()] { return path; });
    // The storage has to be in place before the window opens, because the window's place is looked
    // up there.
    app.set_global(PersistentStorage::load_from({.own = folder.path()}, writer));
    auto handle = open_main_window(app);
    ASSERT_TRUE(handle.has_value()) << handle.error().message;
    kui::Window& window = test_app.window(*handle);
    window.resize({1024, 640});
    test_app.draw(*handle);
    EXPECT_EQ(window.title(), kui::SharedString("Kelvanor"));
    std::vector<std::string> texts;
    for (const kui::TextPrimitive* text : window.scene().all<kui::TextPrimitive>()) {
        texts.push_back(text->line.text());
    }
    // Reaching the end of the list means the text was not drawn anywhere in the window.
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "No outing is loaded"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), main_window_title), texts.end());
    EXPECT_TRUE(testing::save_screenshot(window, app, "main_window.png"));
    // A headless window has no place on a desktop, so closing it stores nothing.
    app.close_window(*handle);
    // Flushing first makes the next check mean something: a write still waiting would otherwise be
    // missed.
    EXPECT_TRUE(writer.flush_with_deadline(std::chrono::seconds(30)));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "main_window_position.json"));
}

// The window's place is the persisted entity of "main_window_position": a place stored by an
// earlier run opens the window there, and the place it is left at goes back through the entity.
TEST(MainWindow, ItsPlaceIsThePersistedEntityOfItsKey) {
    // Starts before the app and the storage, so messages from loading and opening are captured
    // too.
    testing::LogCapture log;
    // Real platform windows are asked for here, since a headless one stores no place.
    kui::TestApp test_app(kui::TestAppOptions{.platform_windows = true});
    kui::App& app = test_app.app();
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init_widget_kit(app);
    testing::TemporaryFolder folder;
    const auto stored = folder.path() / "main_window_position.json";
    // Written before the storage loads the folder, so it stands for what an earlier run left. The
    // null display means that none was saved.
    testing::write_text(stored, R"({"bounds":{"Windowed":{"origin":{"x":40.0,"y":30.0},)"
                                R"("size":{"width":1000.0,"height":700.0}}},"display":null})");
    PreferencesWriter writer([path = folder.path()] { return path; });
    app.set_global(PersistentStorage::load_from({.own = folder.path()}, writer));
    auto handle = open_main_window(app);
    ASSERT_TRUE(handle.has_value()) << handle.error().message;
    test_app.draw(*handle);
    EXPECT_TRUE(app.global<PersistentStorage>().registered_keys().contains(
        std::string(main_window_position_key)));
    // With no such message, the entity was filled from the stored file and not from a default.
    EXPECT_FALSE(log.contains("No persistent value found for entity main_window_position"));
    const WindowPositionTracker opened = main_window_position(test_app.window(*handle));
    ASSERT_TRUE(opened.bounds.has_value());
    EXPECT_EQ(opened.bounds->state, WindowState::Windowed);
    EXPECT_EQ(opened.bounds->bounds.size, (WindowSize{1000, 700}));

    (void)app.update_window(*handle, remember_main_window_position);
    // The file is read back only after the flush, when the new value has been written.
    ASSERT_TRUE(writer.flush_with_deadline(std::chrono::seconds(30)));
    EXPECT_TRUE(log.contains("Saving value for entity main_window_position"));
    const auto written = PersistedForm<WindowPositionTracker>::decode(
        application::Json::parse(std::ifstream(stored)));
    ASSERT_TRUE(written.has_value()) << written.error();
    // Nothing moves the window in between, so the place read back equals the one it opened with.
    EXPECT_EQ(*written, opened);
    app.close_window(*handle);
}

// The least a second window needs: a view that fills it and draws nothing.
struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) {
        return kui::into_any(kui::div().size_full());
    }
};

TEST(MainWindow, ClosingItByTheWindowManagerEndsTheProgramWhileAnotherWindowIsOpen) {
    // The close is sent to a Qt window, so the test needs platform windows.
    kui::TestApp test_app(kui::TestAppOptions{.platform_windows = true});
    kui::App& app = test_app.app();
    app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
    orsolt::ui::init_widget_kit(app);
    testing::TemporaryFolder folder;
    PreferencesWriter writer([path = folder.path()] { return path; });
    app.set_global(PersistentStorage::load_from({.own = folder.path()}, writer));
    auto main = open_main_window(app);
    ASSERT_TRUE(main.has_value()) << main.error().message;
    // A second window stays open throughout, so the program can't end merely because its last
    // window closed.
    kui::WindowOptions other_options;
    other_options.title = kui::SharedString("Scripts");
    other_options.size = {300, 200};
    auto other = app.open_window(other_options, [](kui::Window&, kui::App& a) {
        return kui::to_any_view(a.new_entity_with(Blank{}));
    });
    ASSERT_TRUE(other.has_value());
    test_app.draw(*main);
    test_app.draw(*other);
    QWindow* main_qwindow = nullptr;
    // The Qt window is found by its title, which is why the other window is given a different one.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->title() == QString::fromStdString(std::string(main_window_title)))
            main_qwindow = window;
    ASSERT_NE(main_qwindow, nullptr);

    // The close a window manager sends, as the platform delivers it.
    app.foreground().post(
        [main_qwindow] { QCoreApplication::postEvent(main_qwindow, new QCloseEvent()); });
    // The mutex guards the returned flag, which this thread sets and the watchdog waits for.
    std::mutex mutex;
    std::condition_variable ended;
    bool returned = false;
    std::atomic<bool> timed_out = false;
    // Keeps a failure from hanging the test. If the loop is still running after 20 seconds, the
    // watchdog notes it and quits the app, so that run() returns and the check below can fail.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // The condition is tested before waiting as well, so a loop that ends before this thread
        // gets here is not missed.
        if (!ended.wait_for(lock, std::chrono::seconds(20), [&] { return returned; })) {
            timed_out = true;
            app.quit();
        }
    });
    // Blocks until the program ends. The close posted above is delivered from inside this loop.
    app.run();
    {
        // Set under the lock, so the change can't fall between the watchdog's test of the flag and
        // its wait.
        std::lock_guard lock(mutex);
        returned = true;
    }
    ended.notify_all();
    // Joined before the checks, so the watchdog is finished with the app and its flag is final.
    watchdog.join();
    EXPECT_FALSE(timed_out) << "the program went on with its other window open";
    // Only the second window is left, so the loop ended because the main window closed and not
    // because all windows did.
    EXPECT_EQ(app.windows().size(), 1U) << "the main window itself was closed";
}

}  // namespace
}  // namespace kelvanor::desk
