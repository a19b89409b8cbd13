// Navigation of the stint widget's trace view as tables of wheel, pinch and drag cases.

#include "kelvanor-desk/widgets/stint/stint_navigation.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// A graph 1000 pixels wide from x = 0 over a stint of [0, 200] showing [50, 150].
const StintTraceGeometry zoomed{.left = 0, .width = 1000, .full = {0, 200}, .visible = {50, 150}};
// Same range as the geometry's visible one. An empty optional in its place means the whole stint
// is shown.
const std::optional<StintRange> window = StintRange{50, 150};

// A wheel that reports lines, each worth 10 pixels. The pointer at pixel 500 lies over value 100,
// the middle of the window, so zooming leaves the centre in place.
StintWheel mouse(double dy, bool shift = false, bool command = false) {
    return {.dx = 0,
            .dy = dy,
            .lines = true,
            .line_height_px = 10,
            .command = command,
            .shift = shift,
            .wheel_pans = false,
            .pointer_x = 500};
}

TEST(StintNavigation, WheelTurnsZoomOrPanAsTheirModifiersSay) {
    struct Case {
        std::string name;
        StintWheel wheel;
        std::optional<StintRange> expected;
    };
    // A trackpad reports pixels instead of lines, so dy is 50 pixels here and not 50 turns.
    StintWheel swipe_down{.dx = 0,
                          .dy = 50,
                          .lines = false,
                          .line_height_px = 10,
                          .command = false,
                          .shift = false,
                          .wheel_pans = false,
                          .pointer_x = 500};
    StintWheel swipe_zoom = swipe_down;
    swipe_zoom.command = true;
    StintWheel swipe_left = swipe_down;
    swipe_left.dx = 100;
    swipe_left.dy = 0;
    StintWheel pans_setting = mouse(3);
    pans_setting.wheel_pans = true;
    // Each pixel adds 0.002 to the zoom factor, so 50 pixels give 1.1. At -40 lines the factor is
    // 1 - 0.8 = 0.2 and the span of 500 exceeds the stint's 200, so the window is dropped. At -400
    // lines it would be -7, which is ignored.
    const std::vector<Case> cases = {
        // 3 lines of 10 pixels: factor 1.06 around the middle.
        {"a wheel turn zooms at the pointer", mouse(3),
         StintRange{100 - 50 / 1.06, 100 + 50 / 1.06}},
        {"with Shift it pans", mouse(3, true), StintRange{40, 140}},
        {"so does the setting", pans_setting, StintRange{40, 140}},
        {"40 lines pan one span, no more", mouse(40, true), StintRange{0, 100}},
        {"a trackpad's vertical swipe does nothing", swipe_down, window},
        {"with Ctrl it zooms", swipe_zoom, StintRange{100 - 50 / 1.1, 100 + 50 / 1.1}},
        {"a trackpad's sideways swipe pans", swipe_left, StintRange{40, 140}},
        {"zooming out past the data shows all of it", mouse(-40), std::nullopt},
        {"a factor that is not positive changes nothing", mouse(-400), window},
    };
    for (const Case& c : cases) {
        const auto result = scroll_stint_window(zoomed, window, c.wheel);
        // An empty result is a valid answer, the whole stint, so presence is compared before the
        // bounds.
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
        if (result) {
            EXPECT_NEAR(result->first, c.expected->first, 1e-9) << c.name;
            EXPECT_NEAR(result->second, c.expected->second, 1e-9) << c.name;
        }
    }
}

TEST(StintNavigation, DragsAndPinchesStopAtTheEnds) {
    // 1000 pixels cover 100 units, so dragging 100 pixels to the left moves the window 10 units
    // later.
    const auto dragged = pan_stint_window(zoomed, window, {50, 150}, 500, 400);
    EXPECT_NEAR(dragged->first, 60, 1e-9);
    EXPECT_NEAR(dragged->second, 160, 1e-9);
    // The drag asks for 550 units. The window stops at 200 and keeps its span of 100 instead of
    // shrinking against the end.
    EXPECT_EQ(pan_stint_window(zoomed, window, {50, 150}, 500, -5000), (StintRange{100, 200}))
        << "past the end, with the span kept";
    EXPECT_EQ(pan_stint_window(zoomed, window, {50, 150}, 0, 5000), (StintRange{0, 100}));
    // Factor 2 halves the span to 50, and the value under pixel 0, which is 50, stays where it is.
    const auto pinched = zoom_stint_window(zoomed, window, 2.0, 0);
    EXPECT_EQ(pinched, (StintRange{50, 100})) << "zoom around the left edge";
    EXPECT_EQ(zoom_stint_window(zoomed, window, 0.0, 500), window) << "no usable factor";
    // Limits that are not numbers count as no window, so the whole stint is shown.
    EXPECT_EQ(stint_visible_window({0, 200}, NAN, NAN), std::nullopt);
}

}  // namespace
}  // namespace kelvanor::desk
