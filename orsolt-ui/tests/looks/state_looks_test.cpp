#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/test_app.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace orsolt::ui {
namespace {

// One 60 px square at (20, 20) with a 4 px border, styled by `look`.
struct Square {
    std::function<kui::Div(kui::Div)> look;
    kui::AnyElement render(kui::Window&, kui::Context<Square>&) {
        auto square = kui::div();
        square.id("square")
            .absolute()
            .top(kui::px(20))
            .left(kui::px(20))
            .w(kui::px(60))
            .h(kui::px(60))
            .border(kui::px(4))
            .border_color(kui::rgb(0x101010))
            .bg(kui::rgb(0x404040));
        auto root = kui::div();
        root.size_full().bg(kui::rgb(0xFFFFFF)).child(look(std::move(square)));
        return kui::into_any(std::move(root));
    }
};

struct StateLooksTest : ::testing::Test {
    kui::TestApp test_app;

    kui::WindowHandle open(std::function<kui::Div(kui::Div)> look) {
        return test_app.open_window<Square>(
            {100, 100}, [&](kui::Window&, kui::Context<Square>&) { return Square{look}; });
    }
    kui::Rgba pixel(kui::WindowHandle h, int x, int y) {
        test_app.draw(h);
        return test_app.window(h).capture_frame(test_app.app()).pixel(x, y);
    }
};

void expect_rgb(kui::Rgba got, kui::Hsla want) {
    kui::Rgba w = kui::to_rgba(want);
    EXPECT_NEAR(got.r, w.r, 0.02);
    EXPECT_NEAR(got.g, w.g, 0.02);
    EXPECT_NEAR(got.b, w.b, 0.02);
}

TEST_F(StateLooksTest, ButtonHoverAndPressedTakeTheButtonColours) {
    design::ButtonVariant primary{design::ButtonKind::primary};
    auto h = open([&](kui::Div d) {
        return button_pressed(button_hover(std::move(d), primary, false), primary, false);
    });
    expect_rgb(pixel(h, 50, 50), kui::rgb(0x404040));
    test_app.simulate_mouse_move(h, {50, 50});
    expect_rgb(pixel(h, 50, 50), design::design_color("primary_hover"));
    test_app.simulate_mouse_down(h, {50, 50});
    expect_rgb(pixel(h, 50, 50), design::design_color("primary_pressed"));
}

TEST_F(StateLooksTest, FieldHoverChangesOnlyTheBorder) {
    auto h = open([](kui::Div d) { return field_hover(std::move(d)); });
    test_app.simulate_mouse_move(h, {50, 50});
    expect_rgb(pixel(h, 22, 50), design::design_color("border"));
    expect_rgb(pixel(h, 50, 50), kui::rgb(0x404040));
}

TEST_F(StateLooksTest, ALaterLookReplacesTheEarlierOne) {
    auto h = open([](kui::Div d) { return list_row_hover(field_hover(std::move(d))); });
    test_app.simulate_mouse_move(h, {50, 50});
    expect_rgb(pixel(h, 50, 50), design::design_color("hover"));
    expect_rgb(pixel(h, 22, 50), kui::rgb(0x101010));
}

}  // namespace
}  // namespace orsolt::ui
