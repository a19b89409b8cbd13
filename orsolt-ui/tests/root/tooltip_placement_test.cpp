// Where the tooltip layer places a tooltip next to its element.

#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/root/window_overlays.hpp"
#include "support/chrome_window.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orsolt::ui {
namespace {

TEST(TooltipPlacement, AboveWhenThereIsRoomElseBelowAndAlwaysInsideTheWindow) {
    struct Case {
        const char* name;
        kui::Bounds anchor;
        kui::Size content;
        kui::Pixels inset;
        // Origin of the layer's own box. The result is relative to it: the window position {350,
        // 170} less {5, 7} gives {345, 163}.
        kui::Point own;
        kui::Point want;
    };
    // With no inset the tooltip keeps 4 px from the window's edges. Above is tried first: 200 - 30
    // = 170 fits, but 10 - 30 = -20 does not, so that tooltip goes below at 10 + 20 = 30. On the
    // right, x is held at 800 - 4 - 100 = 696. An inset of 10 makes the margin 14.
    const std::vector<Case> cases{
        {"room above", {{350, 200}, {100, 20}}, {100, 30}, 0, {0, 0}, {350, 170}},
        {"too close to the top: below", {{350, 10}, {100, 20}}, {100, 30}, 0, {0, 0}, {350, 30}},
        {"at the right edge", {{760, 200}, {60, 20}}, {100, 30}, 0, {0, 0}, {696, 170}},
        {"at the left edge", {{0, 200}, {40, 20}}, {100, 30}, 0, {0, 0}, {4, 170}},
        {"no room either way: the larger side, then clamped",
         {{350, 300}, {100, 10}},
         {100, 590},
         0,
         {0, 0},
         {350, 4}},
        {"the client inset widens the margin",
         {{0, 200}, {40, 20}},
         {100, 30},
         10,
         {0, 0},
         {14, 170}},
        {"relative to the layer's own box",
         {{350, 200}, {100, 20}},
         {100, 30},
         0,
         {5, 7},
         {345, 163}},
        {"halves round away from zero",
         {{350.5f, 200}, {100, 20}},
         {100, 30},
         0,
         {0, 0},
         {351, 170}},
    };
    for (const Case& c : cases) {
        // The child starts at the origin, so the shift returned is also its final position within
        // the layer.
        std::vector<kui::Bounds> children{{{0, 0}, c.content}};
        kui::Point got =
            place_tooltip(c.anchor, {c.own, {0, 0}}, children, {800, 600}, 14, c.inset);
        EXPECT_EQ(got.x, c.want.x) << c.name;
        EXPECT_EQ(got.y, c.want.y) << c.name;
    }
}

TEST(TooltipPlacement, NothingToPlaceLeavesNoShift) {
    // With an empty list of children there is no size to place, and the result is zero although
    // the anchor is at {10, 10}.
    kui::Point got = place_tooltip({{10, 10}, {10, 10}}, {}, {}, {800, 600}, 14, 0);
    EXPECT_EQ(got.x, 0);
    EXPECT_EQ(got.y, 0);
}

TEST(TooltipPlacement, TheWindowsTooltipLayerDrawsItAboveItsElement) {
    testing::ChromeWindow w{{800, 600}};
    auto overlay = Root::tooltip_overlay(w.window(), w.app);
    ASSERT_TRUE(overlay);
    auto builder = std::make_shared<const TooltipViewBuilder>(
        [](kui::Window&, kui::App& a) { return tooltip_view("Kelvanor - Scripts", a); });
    w.app.update(*overlay, [&](TooltipOverlay& o, kui::Context<TooltipOverlay>& cx) {
        o.show(TooltipRequest{.builder = builder, .anchor = {{350, 200}, {100, 20}}}, cx);
    });
    // The tooltip appears only after its delay, so the clock has to pass it before settling can
    // bring the tooltip up.
    w.test_app.advance_clock(TooltipOverlay::show_delay);
    w.settle();
    // Past the entrance animation.
    w.test_app.advance_clock(std::chrono::milliseconds(200));
    kui::FrameImage frame = w.shoot("tooltip.png");
    // The card's bottom border line ends its own margin (8 px) above the element.
    EXPECT_TRUE(testing::pixel_is(frame, 400, 191, testing::token_rgba("border")));
    // The element's top is at 200 and the margin takes rows 192 to 199, which leaves the border on
    // row 191. Row 195 is inside the margin and must not show it.
    EXPECT_FALSE(testing::pixel_is(frame, 400, 195, testing::token_rgba("border")));
}

}  // namespace
}  // namespace orsolt::ui
