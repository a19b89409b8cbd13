/*
 * Checks the looks that elements take on under the pointer by drawing one bordered square and
 * reading its pixels. A test passes a look to open, which wraps it in a Square view, then
 * simulates mouse events and samples the centre for the background or the left edge for the
 * border. Looks taken from the theme are tested on a fixture that initialises the kit first. The
 * last test builds a text tooltip directly and reads its text, without pixels.
 */
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/theme/theme_color_names.hpp"
#include "orsolt-ui/tooltip/tooltip.hpp"

#include "support/test_app.hpp"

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
        // The look is applied while rendering, not when the window is opened, so anything it
        // captures by reference must still be alive at later draws.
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
        // Drawing first brings the effect of the latest simulated event into the frame that is
        // captured.
        test_app.draw(h);
        return test_app.window(h).capture_frame(test_app.app()).pixel(x, y);
    }
};

// Compares red, green and blue within 0.02 and leaves alpha out.
void expect_rgb(kui::Rgba got, kui::Hsla want) {
    kui::Rgba w = kui::to_rgba(want);
    EXPECT_NEAR(got.r, w.r, 0.02);
    EXPECT_NEAR(got.g, w.g, 0.02);
    EXPECT_NEAR(got.b, w.b, 0.02);
}

// The pointer moves in before the button goes down at the same point, so the square is hovered and
// pressed at once. The last check shows that the pressed colour then wins over the hover colour.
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

// The square starts at x = 20 with a 4 px border, so x = 22 lies in the border and x = 50 in the
// background.
TEST_F(StateLooksTest, FieldHoverChangesOnlyTheBorder) {
    auto h = open([](kui::Div d) { return field_hover(std::move(d)); });
    test_app.simulate_mouse_move(h, {50, 50});
    expect_rgb(pixel(h, 22, 50), design::design_color("border"));
    expect_rgb(pixel(h, 50, 50), kui::rgb(0x404040));
}

// Hover looks replace each other rather than merge: once list_row_hover is applied, the border
// colour set by field_hover is gone and the square's own 0x101010 shows.
TEST_F(StateLooksTest, ALaterLookReplacesTheEarlierOne) {
    auto h = open([](kui::Div d) { return list_row_hover(field_hover(std::move(d))); });
    test_app.simulate_mouse_move(h, {50, 50});
    expect_rgb(pixel(h, 50, 50), design::design_color("hover"));
    expect_rgb(pixel(h, 22, 50), kui::rgb(0x101010));
}

// GoogleTest calls SetUp on a new fixture before each test body, so the kit is initialised before
// a test reads Theme::global or builds a tooltip. Tests on the plain StateLooksTest run without
// init.
struct ThemedLooksTest : StateLooksTest {
    void SetUp() override { init(test_app.app()); }
};

TEST_F(ThemedLooksTest, TabHoverTakesTheThemeColours) {
    struct Case {
        const char* name;
        std::function<kui::Div(kui::Div, const kui::App&)> look;
        std::function<kui::Hsla(const Theme&)> background;
    };
    Case cases[] = {
        {"tab", tab_hover, theme_hover},
    };
    for (const Case& c : cases) {
        const kui::App& app = test_app.app();
        auto h = open([&](kui::Div d) { return c.look(std::move(d), app); });
        // The colour at rest is checked first, so a look that painted its hover colour all the
        // time would fail here.
        expect_rgb(pixel(h, 50, 50), kui::rgb(0x404040));
        test_app.simulate_mouse_move(h, {50, 50});
        kui::Rgba hovered = pixel(h, 50, 50);
        expect_rgb(hovered, c.background(Theme::global(app)));
        // Only the listed properties change: the border stays.
        expect_rgb(pixel(h, 22, 50), kui::rgb(0x101010));
        SCOPED_TRACE(c.name);
    }
}

TEST_F(ThemedLooksTest, TextTooltipShowsTheKitsTooltipAnewAtEveryShowing) {
    kui::TooltipBuilder tooltip = text_tooltip("Lap 3 of 12");
    // This look returns the square unchanged; the window is needed just as an argument for the
    // tooltip builder.
    auto h = open([](kui::Div d) { return d; });
    kui::Window& window = test_app.window(h);
    kui::AnyView first = tooltip(window, test_app.app());
    kui::AnyView second = tooltip(window, test_app.app());
    EXPECT_NE(first.entity_id(), second.entity_id());
    // The kit's own tooltip, so it wraps, floats and is set like every other tooltip.
    auto shown = first.downcast<Tooltip>();
    // The downcast gives nothing if the view is of another type, and the next line dereferences
    // it, so the test must stop here in that case.
    ASSERT_TRUE(shown);
    EXPECT_EQ(test_app.app().read(*shown).text().view(), "Lap 3 of 12");
}

}  // namespace
}  // namespace orsolt::ui
