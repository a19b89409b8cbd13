/*
 * Renders two coloured blocks inside a scrollable area in a real window and judges scrolling by
 * the colour found at fixed pixels. The host builds the content for either axis, and the window
 * wrapper sends wheel events, redraws and samples the captured frame. The blocks total 300 px in a
 * 200 px area, so there are 100 px to scroll, and a 60 px wheel step is enough to change the
 * colour at the sampled point.
 */
#include "scroll_fixture.hpp"

#include "orsolt-ui/scroll/scrollable.hpp"

namespace orsolt::ui::testing {
namespace {

// Two 150 px blocks in a 200 px high scroll area (or side by side in a 200 px wide one).
struct ScrollableHost {
    ScrollbarAxis axis = ScrollbarAxis::Vertical;
    // Any value but 0 turns the second block from "success" to "danger", which lets a test tell a
    // new render from the old one.
    int generation = 0;
    kui::AnyElement render(kui::Window&, kui::Context<ScrollableHost>&) {
        bool vertical = axis == ScrollbarAxis::Vertical;
        auto block = [&](const char* color) {
            auto b = kui::div();
            // Without the zero shrink factor the flex layout could squeeze both blocks into the
            // 200 px, and nothing would be left to scroll.
            b.flex_shrink(0).bg(design::design_color(color));
            if (vertical)
                b.w_full().h(kui::px(150));
            else
                b.h_full().w(kui::px(150));
            return b;
        };
        auto content = kui::div();
        content.flex().bg(design::design_color("app"));
        if (vertical)
            content.flex_col().h(kui::px(200)).w(kui::px(120));
        else
            content.flex_row().w(kui::px(200)).h(kui::px(120));
        content.child(block("primary")).child(block(generation == 0 ? "success" : "danger"));
        return kui::into_any(kui::div().size_full().child(Scrollable(std::move(content), axis)));
    }
};

struct ScrollableWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<ScrollableHost>> host;

    explicit ScrollableWindow(ScrollbarAxis axis) {
        // The kit is initialised before the window opens, since the host's first render already
        // uses its colours and its scrollable element.
        init(app);
        kui::WindowOptions options;
        options.size = {300, 300};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            host = a.new_entity_with(ScrollableHost{axis});
            return kui::to_any_view(*host);
        });
        test_app.window(handle).set_rem_size(14);
        test_app.draw(handle);
    }
    void wheel(kui::Point at, kui::Point delta) {
        test_app.window(handle).dispatch_scroll_wheel({at, kui::ScrollDelta::pixels(delta), {}});
        // Draws at once, so the next pixel check sees the new offset.
        test_app.draw(handle);
    }
    bool shows(int x, int y, const char* token) {
        kui::Rgba p = test_app.window(handle).capture_frame(app).pixel(x, y);
        kui::Rgba want = kui::to_rgba(design::design_color(token));
        // Each colour channel may differ by just under 0.03, which absorbs rounding in the
        // captured frame; alpha is not compared.
        return std::abs(p.r - want.r) < 0.03 && std::abs(p.g - want.g) < 0.03 &&
               std::abs(p.b - want.b) < 0.03;
    }
};

TEST(Scrollable, AVerticalAreaKeepsTheElementsHeightAndScrollsItsContent) {
    ScrollableWindow w(ScrollbarAxis::Vertical);
    EXPECT_TRUE(w.shows(60, 100, "primary"));
    EXPECT_TRUE(w.shows(60, 190, "success"));
    EXPECT_FALSE(w.shows(60, 210, "success")) << "the outer box is the element's 200 px";
    // A purely horizontal wheel does not scroll a vertical area.
    w.wheel({60, 100}, {-60, 0});
    EXPECT_TRUE(w.shows(60, 100, "primary"));
    w.wheel({60, 100}, {0, -60});
    // Pixel 100 now shows content position 100 + 60 = 160, past the first block's end at 150.
    EXPECT_TRUE(w.shows(60, 100, "success"));
    // New content on the next render keeps the offset.
    w.app.update(*w.host, [](ScrollableHost& h, kui::Context<ScrollableHost>& cx) {
        h.generation = 1;
        cx.notify();
    });
    w.test_app.draw(w.handle);
    // Had the offset gone back to 0, this pixel would show "primary" again.
    EXPECT_TRUE(w.shows(60, 100, "danger"));
    // The scrollbar is drawn over the content at the right edge, which it does not narrow.
    EXPECT_FALSE(w.shows(115, 100, "danger"));
    // The same row further left, clear of the scrollbar, still shows the block.
    EXPECT_TRUE(w.shows(100, 100, "danger"));
}

TEST(Scrollable, AHorizontalAreaScrollsOnlyHorizontally) {
    ScrollableWindow w(ScrollbarAxis::Horizontal);
    EXPECT_TRUE(w.shows(100, 60, "primary"));
    // The mirror of the vertical case: a wheel step along the other axis must leave the offset
    // alone.
    w.wheel({100, 60}, {0, -60});
    EXPECT_TRUE(w.shows(100, 60, "primary"));
    w.wheel({100, 60}, {-60, 0});
    EXPECT_TRUE(w.shows(100, 60, "success"));
}

}  // namespace
}  // namespace orsolt::ui::testing
