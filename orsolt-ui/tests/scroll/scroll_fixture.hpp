#pragma once
// A 200 x 200 scroll box holding 1000 px of content, with the kit's scrollbar laid over it, in a
// real window of the test app (its clock moves only when the test says so).

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/scroll/scrollbar.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orsolt::ui::testing {

struct ScrollHost {
    kui::ScrollHandle handle;
    std::optional<ScrollbarShow> show;
    kui::AnyElement render(kui::Window&, kui::Context<ScrollHost>&) {
        auto bar = Scrollbar::make(handle).axis(ScrollbarAxis::Vertical);
        if (show)
            bar.show(*show);
        return kui::into_any(
            kui::div()
                .w(kui::px(200))
                .h(kui::px(200))
                .relative_position()
                .overflow_hidden()
                .child(kui::div()
                           .id("content")
                           .size_full()
                           .overflow_y_scroll()
                           .track_scroll(handle)
                           .bg(design::design_color("app"))
                           .child(kui::div().w_full().h(kui::px(1000)).flex_shrink(0)))
                .child(std::move(bar)));
    }
};

struct ScrollWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;
    std::optional<kui::Entity<ScrollHost>> host;

    explicit ScrollWindow(std::optional<ScrollbarShow> show = ScrollbarShow::WhileScrolling) {
        init(app);
        kui::WindowOptions options;
        options.size = {300, 300};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            host = a.new_entity_with(ScrollHost{kui::ScrollHandle(), show});
            return kui::to_any_view(*host);
        });
        window().set_rem_size(14);  // the kit's lengths are given at 14 px per rem
        draw();
    }
    kui::Window& window() { return test_app.window(handle); }
    kui::ScrollHandle scroll() { return app.read(*host).handle; }
    void draw() { test_app.draw(handle); }
    void wait(double seconds) {
        test_app.advance_clock(
            std::chrono::duration_cast<kui::Duration>(std::chrono::duration<double>(seconds)));
        draw();
    }
    // How much of the thumb colour shows at a point of the thumb's column (0 none, 1 full).
    float thumb_strength(float y) {
        kui::FrameImage frame = window().capture_frame(app);
        kui::Rgba bg = kui::to_rgba(design::design_color("app"));
        kui::Rgba thumb = kui::to_rgba(design::design_color("border"));
        kui::Rgba px = frame.pixel(193, static_cast<int>(y));
        return (px.r - bg.r) / (thumb.r - bg.r);
    }
    void move(kui::Point p) { test_app.simulate_mouse_move(handle, p); }
    void press(kui::Point p) { test_app.simulate_mouse_down(handle, p); }
    void release(kui::Point p) { test_app.simulate_mouse_up(handle, p); }
};

}  // namespace orsolt::ui::testing
