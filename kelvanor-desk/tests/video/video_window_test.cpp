/*
 * Tests how a remembered placement, the font size and the connected displays become the options of
 * the video window, and how that window is opened. open_video_window asks the panel for its
 * placement, passes the resulting options to the panel's open_window and, on success, hands the
 * handle back through set_window. A fake panel records both steps, so a refused window can be told
 * from one that was never asked for. The last test follows the busy notice into the notification
 * list of a window's Root.
 */
#include "kelvanor-desk/video/video_window.hpp"

#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using State = VideoWindowPlacement::State;

// The centre is (960, 540), so the default 800 x 400 window starts at (960 - 400, 540 - 200) =
// (560, 340). The second display is known by its id alone.
const DisplayLayout two_displays{.primary = {{0, 0}, {1920, 1080}},
                                 .connected = {kui::DisplayId{1}, kui::DisplayId{2}}};

// Default and minimum sizes are given for a 14 px font and grow with it. At 18 px the width is 18
// * 800 / 14 = 1028.57, and half of that left of 960 puts the window at x = 445.71, so it stays
// centred.
TEST(VideoWindowOptions, RememberedPlacementOrACentredDefaultWithAMinimum) {
    const kui::Bounds remembered{{100, 50}, {1000, 600}};
    struct Case {
        const char* name;
        VideoWindowPlacement tracker;
        float font_size;
        kui::Point position;
        kui::Size size;
        bool maximized;
        // Empty when no display was remembered or when the remembered one is no longer connected.
        std::optional<kui::DisplayId> display;
        kui::Size minimum;
    };
    // Position and display are decided separately: fullscreen drops the remembered bounds but
    // keeps display 1, while the missing display 9 is dropped and its bounds are kept.
    const Case cases[] = {
        {"nothing remembered", {}, 14, {560, 340}, {800, 400}, false, std::nullopt, {400, 300}},
        {"nothing remembered at 18 px",
         {},
         18,
         {960 - 9 * 800 / 14.f, 540 - 9 * 400 / 14.f},
         {18 * 800 / 14.f, 18 * 400 / 14.f},
         false,
         std::nullopt,
         {18 * 400 / 14.f, 18 * 300 / 14.f}},
        {"windowed",
         {State::windowed, remembered, kui::DisplayId{2}},
         14,
         {100, 50},
         {1000, 600},
         false,
         kui::DisplayId{2},
         {400, 300}},
        {"maximised",
         {State::maximized, remembered, kui::DisplayId{1}},
         14,
         {100, 50},
         {1000, 600},
         true,
         kui::DisplayId{1},
         {400, 300}},
        {"fullscreen opens the default",
         {State::fullscreen, remembered, kui::DisplayId{1}},
         14,
         {560, 340},
         {800, 400},
         false,
         kui::DisplayId{1},
         {400, 300}},
        {"display gone",
         {State::windowed, remembered, kui::DisplayId{9}},
         14,
         {100, 50},
         {1000, 600},
         false,
         std::nullopt,
         {400, 300}},
    };
    for (const Case& c : cases) {
        VideoWindowOptions o = video_window_options(c.tracker, c.font_size, two_displays);
        // Guards the dereferences below; a failure here ends the whole test, so later cases do not
        // run.
        ASSERT_TRUE(o.window.position.has_value()) << c.name;
        EXPECT_FLOAT_EQ(o.window.position->x, c.position.x) << c.name;
        EXPECT_FLOAT_EQ(o.window.position->y, c.position.y) << c.name;
        EXPECT_FLOAT_EQ(o.window.size.width, c.size.width) << c.name;
        EXPECT_FLOAT_EQ(o.window.size.height, c.size.height) << c.name;
        // The flag is held both in the video options and in the nested window options, and the two
        // must agree.
        EXPECT_EQ(o.maximized, c.maximized) << c.name;
        EXPECT_EQ(o.window.maximized, c.maximized) << c.name;
        EXPECT_EQ(o.window.display, c.display) << c.name;
        ASSERT_TRUE(o.window.minimum_size.has_value());
        EXPECT_FLOAT_EQ(o.window.minimum_size->width, c.minimum.width) << c.name;
        EXPECT_FLOAT_EQ(o.window.minimum_size->height, c.minimum.height) << c.name;
        EXPECT_TRUE(o.window.transparent_titlebar);
        EXPECT_EQ(o.window.title.str(), "Kelvanor - Video Panel")
            << "the system lists the window by it";
        EXPECT_EQ(o.window.app_id, "com.orsolt-telemetry.kelvanor");
    }
}

// An empty layout has no centre to work from, so the position is left unset while the size keeps
// its default.
TEST(VideoWindowOptions, WithoutADisplayTheWindowManagerPlacesTheDefaultWindow) {
    VideoWindowOptions o = video_window_options({}, 14, DisplayLayout{});
    EXPECT_FALSE(o.window.position.has_value());
    EXPECT_FLOAT_EQ(o.window.size.width, 800);
}

// Only the optional argument names the primary display: in the second case `main` still has true
// as its last field, yet the bounds of `left` are expected because it comes first in the list.
// With no display at all, the bounds are empty and no id is listed.
TEST(DisplayLayout, TakesThePrimaryDisplayAndEveryConnectedId) {
    const kui::DisplayInfo left{kui::DisplayId{0}, {{-1280, 0}, {1280, 1024}}, false};
    const kui::DisplayInfo main{kui::DisplayId{1}, {{0, 0}, {1920, 1080}}, true};
    struct Case {
        const char* name;
        std::optional<kui::DisplayInfo> primary;
        std::vector<kui::DisplayInfo> displays;
        kui::Bounds expected_primary;
        std::vector<kui::DisplayId> connected;
    };
    const Case cases[] = {
        {"primary second", main, {left, main}, main.bounds, {left.id, main.id}},
        {"none primary: the first", std::nullopt, {left, main}, left.bounds, {left.id, main.id}},
        {"no display", std::nullopt, {}, kui::Bounds{}, {}},
    };
    for (const Case& c : cases) {
        DisplayLayout l = display_layout(c.primary, c.displays);
        EXPECT_EQ(l.primary, c.expected_primary) << c.name;
        EXPECT_EQ(l.connected, c.connected) << c.name;
    }
}

// The least a window needs as content: a black area filling it.
struct VideoView {
    kui::AnyElement render(kui::Window&, kui::Context<VideoView>&) {
        return kui::into_any(kui::div().size_full().bg(kui::black()));
    }
};

// Stands in for the panel that owns the window. `tracker` and `refuse` are set by a test
// beforehand; `asked` and `window` record what open_video_window did.
struct FakePanel final : VideoPanelWindows {
    VideoWindowPlacement tracker;
    bool refuse = false;
    std::optional<kui::WindowHandle> window;
    std::optional<VideoWindowOptions> asked;
    const VideoWindowPlacement& window_position() const override { return tracker; }
    std::expected<kui::WindowHandle, kui::UiError> open_window(const VideoWindowOptions& options,
                                                               kui::App& app) override {
        // Recorded before the refusal, so that a failed attempt still shows the options it was
        // made with.
        asked = options;
        if (refuse)
            return std::unexpected(kui::UiError{"no display"});
        auto handle = app.open_window(options.window, [](kui::Window& w, kui::App& a) {
            w.set_title(video_window_title);
            return kui::to_any_view(a.new_entity_with(VideoView{}));
        });
        return handle;
    }
    // open_window does not fill `window` itself, so a value here proves that the opener passed the
    // handle on.
    void set_window(kui::WindowHandle handle) override { window = handle; }
};

TEST(VideoWindow, OpensAtTheThemeFontSizeAndHandsTheWindowToThePanel) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    FakePanel panel;
    open_video_window(app, panel);
    // The default window is centred on the display the desktop names primary now.
    const DisplayLayout now = display_layout(app);
    ASSERT_TRUE(panel.asked.has_value());
    EXPECT_EQ(now.primary, app.primary_display().value().bounds);
    ASSERT_TRUE(panel.asked->window.position.has_value());
    // 400 and 200 are half of the default size, so adding them to the top left corner gives the
    // window's centre. This holds only while the theme's font size is 14.
    EXPECT_FLOAT_EQ(panel.asked->window.position->x + 400, now.primary.center().x);
    EXPECT_FLOAT_EQ(panel.asked->window.position->y + 200, now.primary.center().y);
    ASSERT_TRUE(panel.window.has_value());
    EXPECT_EQ(test_app.window(*panel.window).title().str(), "Kelvanor - Video Panel");
    EXPECT_EQ(test_app.window(*panel.window).viewport_size(), (kui::Size{800, 400}));

    // Changed after the first window was opened, to show that the font size is read anew on each
    // call.
    orsolt::ui::Theme::global_mut(app).font_size = 18;
    FakePanel refusing;
    refusing.refuse = true;
    open_video_window(app, refusing);
    ASSERT_TRUE(refusing.asked.has_value());
    EXPECT_FLOAT_EQ(refusing.asked->window.size.width, 18 * 800 / 14.f);
    EXPECT_FALSE(refusing.window.has_value()) << "the failure is dropped";
}

TEST(VideoWindow, BusyNoticeGoesToTheFirstWindowAndNowhereWithoutOne) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    notify_video_navigation_busy(app);  // no window: nothing happens, nothing is reported

    kui::WindowOptions options;
    options.size = {400, 300};
    // The view is wrapped in a Root because the notices are kept in the Root's notification list,
    // which is read below.
    kui::WindowHandle handle = *app.open_window(options, [](kui::Window& w, kui::App& a) {
        return kui::to_any_view(
            orsolt::ui::Root::make(kui::to_any_view(a.new_entity_with(VideoView{})), w, a));
    });
    test_app.draw(handle);
    notify_video_navigation_busy(app);
    notify_video_navigation_busy(app);  // each busy request is told
    // Lets work queued by the two calls finish before the list is inspected.
    test_app.run_until_parked();
    test_app.draw(handle);
    kui::Window& window = test_app.window(handle);
    const auto& list = app.read(orsolt::ui::Root::read(window, app).notification_list());
    // Two equal notices stay two entries and are not merged. The check also guards front() below.
    ASSERT_EQ(list.notifications().size(), 2u);
    const orsolt::ui::Notification& notice = app.read(list.notifications().front());
    ASSERT_TRUE(notice.message.has_value());
    EXPECT_EQ(notice.message->str(), "Video navigation is busy. Try again shortly.");
    EXPECT_EQ(notice.kind, orsolt::ui::NotificationKind::Warning);
}

}  // namespace
}  // namespace kelvanor::desk
