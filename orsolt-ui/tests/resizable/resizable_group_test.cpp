/*
 * Opens a window filled by two resizable panels, drags the divider between them with simulated
 * mouse input and checks the lengths that result. SplitWindow creates the ResizableState and hands
 * it to SplitView, which passes it to the group on each render, so the tests read the same lengths
 * that the group works with. A finished drag is reported along two paths, the group's callback and
 * an event on the state, and each has its own counter. Layout may need several frames, so settle()
 * has to run before lengths or pixels are read.
 */
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/resizable/resizable.hpp"
#include "support/kit_screen.hpp"

#include "support/test_app.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace orsolt::ui {
namespace {

// Two panels side by side (or stacked) filling an 800 x 400 window; the first asks for 300 px.
struct SplitView {
    kui::Axis axis = kui::Axis::horizontal;
    bool show_dividers = true;
    // Must be set before the first render, which dereferences it.
    std::optional<kui::Entity<ResizableState>> state;
    int resized = 0;
    kui::AnyElement render(kui::Window&, kui::Context<SplitView>& cx) {
        // The callback goes into a group that this view renders, so it holds the view weakly and
        // does not keep it alive.
        auto weak = cx.weak_entity();
        auto group =
            ResizablePanelGroup("split")
                .axis(axis)
                .show_dividers(show_dividers)
                .state(*state)
                .on_resize([weak](const kui::Entity<ResizableState>&, kui::Window&, kui::App& a) {
                    (void)a.update(weak,
                                   [](SplitView& v, kui::Context<SplitView>&) { ++v.resized; });
                })
                .child(ResizablePanel()
                           .initial_size(300)
                           .bg(design::design_color("panel"))
                           .child(kui::text("Left")))
                .child(ResizablePanel().bg(design::design_color("app")).child(kui::text("Right")));
        return kui::into_any(kui::div().size_full().child(std::move(group)));
    }
};

struct SplitWindow {
    // The order of the members matters: app refers into test_app, and state is created through
    // app.
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<SplitView>> view;
    kui::Entity<ResizableState> state = app.new_entity_with(ResizableState{});
    int resized_events = 0;
    kui::Subscription sub;

    explicit SplitWindow(kui::Axis axis, bool show_dividers = true) {
        init(app);
        kui::WindowOptions options;
        options.size = {800, 400};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            view = a.new_entity_with(SplitView{axis, show_dividers, state, 0});
            return kui::to_any_view(*view);
        });
        window().set_rem_size(14);
        // Listens to the state directly, independently of the on_resize callback that the view
        // counts.
        sub = app.subscribe<PanelsResized>(
            state, [this](const kui::Entity<ResizableState>&, const PanelsResized&, kui::App&) {
                ++resized_events;
            });
        settle();
    }
    kui::Window& window() { return test_app.window(handle); }
    // Draws until the panels' lengths stop changing, as the event loop would.
    void settle() {
        // Work queued by one frame runs before the next is drawn. The count is fixed, so a layout
        // that kept changing could not hang the test.
        for (int i = 0; i < 5; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    std::vector<float> sizes() { return app.read(state).sizes; }
    // The group starts at the window's corner, so a pointer position along the axis is also the
    // first panel's length. `from` must lie on the divider; two moves follow while the button is
    // down, the last one exactly at `to`.
    void drag(kui::Point from, kui::Point to) {
        test_app.simulate_mouse_move(handle, from);
        test_app.simulate_mouse_down(handle, from);
        kui::Point mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
        test_app.simulate_mouse_move(handle, mid);
        test_app.simulate_mouse_move(handle, to);
        test_app.simulate_mouse_up(handle, to);
        settle();
    }
    int resized() { return app.read(*view).resized; }
};

TEST(ResizableGroup, DraggingTheDividerResizesWithinTheRanges) {
    SplitWindow w(kui::Axis::horizontal);
    ASSERT_EQ(w.sizes().size(), 2u);
    EXPECT_FLOAT_EQ(w.sizes()[0] + w.sizes()[1], 800);
    // The length is read back rather than taken as 300, so that the press lands on the divider
    // wherever the layout put it.
    float edge = w.sizes()[0];

    w.drag({edge, 200}, {200, 200});
    EXPECT_FLOAT_EQ(w.sizes()[0], 200);
    EXPECT_FLOAT_EQ(w.sizes()[1], 600);
    // The drag made two moves but gives one report on each path.
    EXPECT_EQ(w.resized(), 1);
    EXPECT_EQ(w.resized_events, 1);
    EXPECT_FALSE(w.app.read(w.state).resizing_panel);

    // The first panel stops at the 100 px a panel without a range keeps; the pointer may leave
    // the group.
    w.drag({200, 200}, {-40, 390});
    // A pointer at -40 would mean a negative length, so the panel is held at 100 and the other
    // takes the remaining 700. The move in y from 200 to 390 has no effect.
    EXPECT_FLOAT_EQ(w.sizes()[0], 100);
    EXPECT_FLOAT_EQ(w.sizes()[1], 700);
    EXPECT_EQ(w.resized(), 2);

    // A click on the divider without a drag reports nothing.
    float at = w.sizes()[0];
    w.test_app.simulate_mouse_down(w.handle, {at, 200});
    w.test_app.simulate_mouse_up(w.handle, {at, 200});
    w.settle();
    EXPECT_EQ(w.resized(), 2);
    EXPECT_EQ(w.resized_events, 2);
    EXPECT_FALSE(w.app.read(w.state).resizing_panel);

    // Moving the pointer with no drag going on changes nothing.
    w.test_app.simulate_mouse_move(w.handle, {500, 100});
    w.settle();
    // A drag that had outlived the click would have made the first panel 500 px long here.
    EXPECT_FLOAT_EQ(w.sizes()[0], 100);
    EXPECT_EQ(w.resized(), 2);

    ASSERT_TRUE(testing::save_screenshot(w.window(), w.app, "resizable_split.png"));
    kui::FrameImage frame = w.window().capture_frame(w.app);
    // Allows each channel to differ by 0.03. With the divider at 100, x = 50 lies in the first
    // panel and x = 400 in the second.
    auto near = [&](int x, int y, const char* token) {
        kui::Rgba p = frame.pixel(x, y);
        kui::Rgba want = kui::to_rgba(design::design_color(token));
        return std::abs(p.r - want.r) < 0.03 && std::abs(p.g - want.g) < 0.03 &&
               std::abs(p.b - want.b) < 0.03;
    };
    EXPECT_TRUE(near(50, 300, "panel"));
    EXPECT_TRUE(near(400, 300, "app"));
    EXPECT_TRUE(near(100, 300, "border")) << "the divider line on the second panel's edge";
}

// Captures the window anew at each call, so a caller settles first to see the effect of its input.
bool border_at(SplitWindow& w, int x, int y) {
    kui::Rgba p = w.window().capture_frame(w.app).pixel(x, y);
    kui::Rgba want = kui::to_rgba(design::design_color("border"));
    return std::abs(p.r - want.r) < 0.03 && std::abs(p.g - want.g) < 0.03;
}

TEST(ResizableGroup, HiddenDividersShowOnlyUnderThePointer) {
    SplitWindow w(kui::Axis::horizontal, false);
    int edge = static_cast<int>(w.sizes()[0]);
    EXPECT_FALSE(border_at(w, edge, 300));
    // The pointer rests 1 px past the edge at y = 200 while the colour is read at y = 300, so
    // hovering at one spot must show the line further along too.
    w.test_app.simulate_mouse_move(w.handle, {static_cast<float>(edge) + 1, 200});
    w.settle();
    EXPECT_TRUE(border_at(w, edge, 300));
    // The hidden divider still works.
    w.drag({static_cast<float>(edge), 200}, {400, 200});
    EXPECT_FLOAT_EQ(w.sizes()[0], 400);
}

// Here the group is 400 px long, so a first panel of 250 leaves 150. The pointer's x stays at 400
// and plays no part.
TEST(ResizableGroup, AVerticalGroupMeasuresAlongY) {
    SplitWindow w(kui::Axis::vertical);
    EXPECT_FLOAT_EQ(w.sizes()[0] + w.sizes()[1], 400);
    w.drag({400, w.sizes()[0]}, {400, 250});
    EXPECT_FLOAT_EQ(w.sizes()[0], 250);
    EXPECT_FLOAT_EQ(w.sizes()[1], 150);
}

TEST(ResizableGroup, ARemChangeRefitsAndScalesTheDefaultMinimum) {
    SplitWindow w(kui::Axis::horizontal);
    // 280 differs from the initial 300, so the check after the rem change also shows that the
    // dragged length is kept and the initial size is not applied again.
    w.drag({w.sizes()[0], 200}, {280, 200});
    ASSERT_NEAR(w.sizes()[0], 280, 1e-3);
    w.window().set_rem_size(16);
    w.settle();
    // Both lengths grow by 16/14, and the refit brings them back to the group's 800 px.
    EXPECT_NEAR(w.sizes()[0], 280, 1e-2);
    // 280 and 520 grow to 320 and about 594.3, together 914.3. Scaling by 800 / 914.3, which is
    // 0.875, gives 280 and 520 again.
    EXPECT_NEAR(w.sizes()[0] + w.sizes()[1], 800, 1e-2);
    // A panel without a range now keeps 100/14 rem: about 114.3 px.
    w.drag({w.sizes()[0], 200}, {20, 200});
    // The pointer asks for 20 px, below the minimum, so the length read here is the minimum
    // itself.
    EXPECT_NEAR(w.sizes()[0], 16 * 100.f / 14, 1e-3);
}

}  // namespace
}  // namespace orsolt::ui
