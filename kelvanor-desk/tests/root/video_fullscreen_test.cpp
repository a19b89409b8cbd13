// Escape in the main window, once no expanded view is left to restore, leaves full-screen video:
// the selection's full-screen lap is cleared and its observers hear of it.

#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/video_fullscreen.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/shortcuts/shortcut_actions.hpp"
#include "kelvanor-desk/video/video_panel.hpp"
#include "root/root_fixture.hpp"
#include "support/lap_fixture.hpp"

namespace kelvanor::desk {
namespace {

TEST(VideoFullscreen, EscapeClearsTheFullScreenLapAndIsLeftForOthersWithoutOne) {
    testing::RootFixture f;
    auto selection = f.app.global<SelectedLapsEntity>().entity;
    const testing::FixtureOuting outing = testing::make_outing(f.app, "amg", {11, 12});
    std::vector<SelectedLapsEvent> heard;
    auto subscription = f.app.subscribe<SelectedLapsEvent>(
        selection,
        [&](const auto&, const SelectedLapsEvent& event, kui::App&) { heard.push_back(event); });
    f.app.update(selection, [&](SelectedLaps& laps, SelectionContext& cx) {
        select_lap(laps, cx, outing.handle(1), ChangeOrigin{0});
        set_fullscreen_lap(laps, cx, outing.handle(1));
    });
    f.settle();
    ASSERT_TRUE(selection.read(f.app).fullscreen);
    heard.clear();

    EXPECT_TRUE(f.test_app.simulate_keystroke(f.handle, "escape"));
    f.settle();
    EXPECT_FALSE(selection.read(f.app).fullscreen);
    EXPECT_EQ(heard, std::vector<SelectedLapsEvent>{SelectedLapsEvent::FullscreenChanged});
    EXPECT_TRUE(selection.read(f.app).contains(outing.handle(1).id())) << "the lap stays selected";

    heard.clear();
    EXPECT_FALSE(leave_video_fullscreen(f.app)) << "nothing is full screen any more";
    (void)f.test_app.simulate_keystroke(f.handle, "escape");
    f.settle();
    EXPECT_TRUE(heard.empty());
}

// The start of full-screen video gives the root the focus, where escape leaves it; once, so a
// view focused while the video stays full screen keeps the focus.
TEST(VideoFullscreen, TheStartOfFullScreenVideoTakesTheFocusOnce) {
    testing::RootFixture f;
    auto selection = f.app.global<SelectedLapsEntity>().entity;
    const testing::FixtureOuting outing = testing::make_outing(f.app, "amg", {11, 12});
    const kui::FocusHandle elsewhere;
    f.window().focus(elsewhere);
    f.window().refresh();
    f.settle();
    ASSERT_FALSE(f.root().read(f.app).page_has_focus(f.window(), f.app));
    f.app.update(selection, [&](SelectedLaps& laps, SelectionContext& cx) {
        select_lap(laps, cx, outing.handle(1), ChangeOrigin{0});
        set_fullscreen_lap(laps, cx, outing.handle(1));
    });
    f.settle();
    EXPECT_TRUE(f.root().read(f.app).page_has_focus(f.window(), f.app));
    f.window().focus(elsewhere);
    f.window().refresh();
    f.settle();
    EXPECT_FALSE(f.root().read(f.app).page_has_focus(f.window(), f.app));
}

// A full-screen lap is the window body's whole content also when no clip of it is loaded: the
// panel says it has no video in place of the page, and the expand key leaves full screen.
TEST(VideoFullscreen, ALapWithoutAClipFillsTheBodyAndTheExpandKeyLeavesIt) {
    testing::RootFixture f;
    install_video_panel(f.app);
    f.update_root([](root::Root& view, kui::Window& w, kui::Context<root::Root>& cx) {
        view.add_empty_page(w, cx);
    });
    auto selection = f.app.global<SelectedLapsEntity>().entity;
    const testing::FixtureOuting outing = testing::make_outing(f.app, "amg", {11, 12});
    const std::string page_name =
        f.root().read(f.app).page_name(f.root().read(f.app).pages().back(), f.app);
    const auto drawn = [&](std::string_view text) {
        return std::ranges::count(f.drawn_texts(), std::string(text));
    };
    const auto shown_before = drawn(page_name);
    ASSERT_EQ(drawn("No laps with videos selected"), 0);
    f.app.update(selection, [&](SelectedLaps& laps, SelectionContext& cx) {
        select_lap(laps, cx, outing.handle(1), ChangeOrigin{0});
        set_fullscreen_lap(laps, cx, outing.handle(1));
    });
    f.settle();
    EXPECT_EQ(drawn("No laps with videos selected"), 1);
    EXPECT_EQ(drawn(page_name), shown_before - 1) << "only its tab is left of the page";
    std::optional<kui::Bounds> videos;
    for (const auto& node : f.window().access_nodes())
        if (node.info.label.view() == video_panel_title)
            videos = node.bounds;
    ASSERT_TRUE(videos.has_value());
    EXPECT_LT(videos->origin.x, 2.0F) << "the body has no padding";
    EXPECT_GT(videos->size.width, f.window().viewport_size().width - 4.0F);

    (void)f.app.update_window(f.handle, [](kui::Window& window, kui::App&) {
        EXPECT_TRUE(window.dispatch_action(ToggleExpandedView{}));
    });
    f.settle();
    EXPECT_FALSE(selection.read(f.app).fullscreen);
    EXPECT_EQ(drawn(page_name), shown_before);
}

// Choosing a page, even the one shown, or adding one shows the page: a docked video leaves full
// screen.
TEST(VideoFullscreen, ChoosingOrAddingAPageLeavesFullScreen) {
    testing::RootFixture f;
    auto selection = f.app.global<SelectedLapsEntity>().entity;
    const testing::FixtureOuting outing = testing::make_outing(f.app, "amg", {11, 12});
    const auto full_screen = [&] {
        f.app.update(selection, [&](SelectedLaps& laps, SelectionContext& cx) {
            select_lap(laps, cx, outing.handle(1), ChangeOrigin{0});
            set_fullscreen_lap(laps, cx, outing.handle(1));
        });
        f.settle();
        ASSERT_TRUE(selection.read(f.app).fullscreen);
    };
    full_screen();
    const std::size_t pages = f.root().read(f.app).pages().size();
    f.update_root([](root::Root& view, kui::Window& w, kui::Context<root::Root>& cx) {
        view.add_empty_page(w, cx);
    });
    f.settle();
    ASSERT_EQ(f.root().read(f.app).pages().size(), pages + 1);
    EXPECT_FALSE(selection.read(f.app).fullscreen) << "a page added";

    full_screen();
    f.update_root([](root::Root& view, kui::Window& w, kui::Context<root::Root>& cx) {
        view.select_page(view.pages()[view.active_page()].sequence, w, cx);
    });
    f.settle();
    EXPECT_FALSE(selection.read(f.app).fullscreen) << "the page already shown";
}

}  // namespace
}  // namespace kelvanor::desk
