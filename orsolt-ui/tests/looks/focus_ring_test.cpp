#include "orsolt-ui/looks/focus_ring.hpp"
#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "support/kit_screen.hpp"

#include "support/test_app.hpp"
#include "ui-framework/window_options.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace orsolt::ui {
namespace {

// A 40 px square control at (50, 50) on white, with or without its ring.
struct Control {
    bool ring = true;
    bool rounded = false;
    kui::AnyElement render(kui::Window& window, kui::Context<Control>& cx) {
        auto control = kui::div();
        control.absolute()
            .top(kui::px(50))
            .left(kui::px(50))
            .w(kui::px(40))
            .h(kui::px(40))
            .bg(kui::rgb(0x808080));
        if (rounded)
            control.border(kui::px(1))
                .border_color(kui::rgb(0x808080))
                .rounded(kui::rems(10.f / 14));
        auto root = kui::div();
        root.size_full()
            .bg(kui::rgb(0xFFFFFF))
            .child(with_focus_ring(std::move(control), ring, 0, window, cx.app()));
        return kui::into_any(std::move(root));
    }
};

struct FocusRingTest : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();

    kui::FrameImage shoot(Control control, float rem, const char* name) {
        auto handle = test_app.open_window<Control>(
            {140, 140}, [&](kui::Window&, kui::Context<Control>&) { return control; });
        kui::Window& window = test_app.window(handle);
        window.set_rem_size(rem);
        test_app.draw(handle);
        EXPECT_TRUE(testing::save_screenshot(window, app, name));
        return window.capture_frame(app);
    }
};

bool is_primary(kui::Rgba c) {
    kui::Rgba p = kui::to_rgba(design::design_color("primary"));
    return std::abs(c.r - p.r) < 0.03 && std::abs(c.g - p.g) < 0.03 && std::abs(c.b - p.b) < 0.03;
}

bool is_white(kui::Rgba c) {
    return c.r > 0.97 && c.g > 0.97 && c.b > 0.97;
}

TEST_F(FocusRingTest, RingSitsOutsideTheControlAtTheRemSize) {
    // 14 px per rem: ring 2 px wide, 2 px from the control, so it covers 46..48 left of it.
    kui::FrameImage at14 = shoot({true, false}, 14, "focus_ring_14.png");
    EXPECT_TRUE(is_primary(at14.pixel(47, 70)));
    EXPECT_TRUE(is_white(at14.pixel(49, 70)));
    EXPECT_TRUE(is_white(at14.pixel(45, 70)));
    EXPECT_TRUE(is_primary(at14.pixel(70, 92)));

    // 28 px per rem: ring 4 px, gap 4 px, covering 42..46.
    kui::FrameImage at28 = shoot({true, false}, 28, "focus_ring_28.png");
    EXPECT_TRUE(is_primary(at28.pixel(43, 70)));
    EXPECT_TRUE(is_primary(at28.pixel(45, 70)));
    EXPECT_TRUE(is_white(at28.pixel(47, 70)));
    EXPECT_TRUE(is_white(at28.pixel(41, 70)));

    kui::FrameImage hidden = shoot({false, false}, 14, "focus_ring_hidden.png");
    EXPECT_TRUE(is_white(hidden.pixel(47, 70)));
}

TEST_F(FocusRingTest, RoundedControlGetsAConcentricRing) {
    // A 1 px border moves the ring out by one pixel; the corner radius grows by the same reach, so
    // the ring's corner stays clear of the square corner of the frame around it.
    kui::FrameImage frame = shoot({true, true}, 14, "focus_ring_rounded.png");
    EXPECT_TRUE(is_primary(frame.pixel(46, 70)));
    EXPECT_TRUE(is_white(frame.pixel(48, 70)));
    EXPECT_TRUE(is_white(frame.pixel(46, 46)));
}

}  // namespace
}  // namespace orsolt::ui
