/*
 * Checks the functions that turn pointer input on a plot into a new state, called directly without
 * a window or real events. They get the current range and the surface's bounds as arguments, and
 * apart from plot_click they answer with an optional that is empty when there is nothing to change
 * or to paint. Most cases share one surface and range on which a pixel equals a unit, so the
 * expected numbers can be worked out by hand. The tables name each case through SCOPED_TRACE, and
 * expect_range compares the optional ranges.
 */
#include "kelvanor-desk/plot/plot_pointer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk {
namespace {

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

// A surface 300 px wide at x 0 over the values 0 to 300: one pixel is one unit of x.
constexpr PlotSurface surface{.left = 0, .width = 300};
constexpr VisibleXRange range{0, 300};

// Two empty optionals count as equal, so a table can expect "no change". The tolerance leaves room
// for float inputs such as -0.2F, which have no exact binary value.
void expect_range(std::optional<VisibleXRange> actual, std::optional<VisibleXRange> expected) {
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!expected)
        return;
    EXPECT_NEAR(actual->min, expected->min, 1e-5);
    EXPECT_NEAR(actual->max, expected->max, 1e-5);
}

// The cases set more than one condition at a time to fix their priority: the suppressed click also
// has a selected range and a view, and still only the suppression is consumed.
TEST(PlotClick, AClickFirstConsumesTheSuppressionThenClearsARangeThenSetsTheCursor) {
    struct Case {
        const char* name;
        PlotClickInput input;
        PlotClickAction action;
    };
    const Case cases[] = {
        {"suppressed",
         {.suppress_next_click = true, .has_selected_range = true, .range = range},
         PlotClickAction::consume_suppressed},
        {"selected range",
         {.has_selected_range = true, .range = range},
         PlotClickAction::clear_range},
        {"no visible range", {}, PlotClickAction::none},
        {"plain click", {.range = range}, PlotClickAction::set_cursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plot_click(c.input, surface, 120).action, c.action);
    }
    // Uses a surface and a view that do not start at 0: pixel 80 is 30 px into the surface, so the
    // cursor lands on 100 + 30 = 130.
    EXPECT_DOUBLE_EQ(
        plot_click({.range = VisibleXRange{100, 400}}, {.left = 50, .width = 300}, 80).cursor_x,
        130);
}

// An empty result means that the hover stays as it is. A result without an owner means that the
// hover is to be cleared.
TEST(PlotHover, APlotTakesTheHoverInsideAndGivesUpOnlyItsOwnOutside) {
    const PlotMoveInput plot{.plot_id = 7, .range = range};
    const CursorHover own{.owner = 7, .x = 50};
    const CursorHover other{.owner = 9, .x = 50};

    // Inside the surface the plot takes the hover even though plot 9 holds it.
    auto taken = plot_hover_after_move(other, plot, surface, 80);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->owner, 7U);
    EXPECT_DOUBLE_EQ(taken->x, 80);

    EXPECT_FALSE(plot_hover_after_move(own, plot, surface, 50)) << "same value, no change";
    // The surface spans 0 to 300 with both ends included, so 301 below is the first whole pixel
    // outside.
    EXPECT_TRUE(plot_hover_after_move(own, plot, surface, 300)) << "the right edge is inside";

    auto left = plot_hover_after_move(own, plot, surface, 301);
    ASSERT_TRUE(left);
    EXPECT_FALSE(left->owner);
    EXPECT_FALSE(plot_hover_after_move(other, plot, surface, 301)) << "another plot's hover stays";

    // The pointer is at 80, well inside, so only the pressed button can make the plot give up its
    // hover.
    PlotMoveInput pressed = plot;
    pressed.button_pressed = true;
    auto while_pressed = plot_hover_after_move(own, pressed, surface, 80);
    ASSERT_TRUE(while_pressed);
    EXPECT_FALSE(while_pressed->owner) << "a pressed button counts as outside";
}

TEST(PlotWheel, WheelZoomsOrPansByModeAndDelta) {
    using kui::ScrollDelta;
    struct Case {
        const char* name;
        ScrollDelta delta;
        kui::Modifiers modifiers;
        bool wheel_scrolls;
        std::optional<VisibleXRange> expected;
    };
    // The factor is 1.04, so the span becomes about 288.46 and the view about 5.77 to 294.23.
    const double f_notch = 1.0 + 0.002 * 20;  // one line of 20 px
    const double notch_span = 300 / f_notch;
    // Pans move by 10 units per line: 2 lines give 20, and 40 lines would give 400 but are held to
    // the span of 300. Zooms use 1 + 0.002 r: one line back is r = -20 and gives 0.96, -500 px
    // gives exactly 0 and -800 px gives -0.6, and the last two are refused.
    const Case cases[] = {
        {"a wheel notch zooms in around the pointer",
         ScrollDelta::lines({0, 1}),
         {},
         false,
         VisibleXRange{150 - notch_span / 2, 150 + notch_span / 2}},
        {"shift pans by a thirtieth of the span",
         ScrollDelta::lines({0, 1}),
         {.shift = true},
         false,
         VisibleXRange{-10, 290}},
        {"the scroll setting pans, clamped at one span",
         ScrollDelta::lines({0, 40}),
         {},
         true,
         VisibleXRange{-300, 0}},
        {"a mostly horizontal wheel pans",
         ScrollDelta::lines({2, 1}),
         {},
         false,
         VisibleXRange{-20, 280}},
        {"control zooms even a horizontal wheel",
         ScrollDelta::lines({-1, 0}),
         {.control = true},
         false,
         VisibleXRange{150 - 300 / 0.96 / 2, 150 + 300 / 0.96 / 2}},
        {"a trackpad pans by its horizontal pixels",
         ScrollDelta::pixels({30, 0}),
         {},
         false,
         VisibleXRange{-30, 270}},
        {"trackpad jitter changes nothing",
         ScrollDelta::pixels({0.05F, 0}),
         {},
         false,
         std::nullopt},
        {"a vertical trackpad scroll changes nothing",
         ScrollDelta::pixels({0, 10}),
         {},
         false,
         std::nullopt},
        {"control with 100 px divides the span by 1.2",
         ScrollDelta::pixels({0, 100}),
         {.control = true},
         false,
         VisibleXRange{25, 275}},
        {"a factor of zero changes nothing",
         ScrollDelta::pixels({0, -500}),
         {.control = true},
         false,
         std::nullopt},
        {"a factor below zero changes nothing",
         ScrollDelta::pixels({0, -800}),
         {.control = true},
         false,
         std::nullopt},
        {"a zero line count changes nothing",
         ScrollDelta::lines({0, 0}),
         {.shift = true},
         false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer is in the middle of the surface, so every zoom here takes or adds the same
        // amount at both ends.
        const kui::ScrollWheelEvent event{
            .position = {150, 10}, .delta = c.delta, .modifiers = c.modifiers};
        const PlotWheelInput input{
            .range = range, .line_height = 20, .wheel_scrolls = c.wheel_scrolls};
        expect_range(plot_wheel(event, input, surface), c.expected);
    }
}

TEST(PlotWheel, NoRangeOrAnUnusableSpanChangesNothing) {
    // Over the usual range this event would give 25 to 275 and the one below -10 to 290, so an
    // empty result comes from the range and not from the event.
    const kui::ScrollWheelEvent zoom{.position = {150, 0},
                                     .delta = kui::ScrollDelta::pixels({0, 100}),
                                     .modifiers = {.control = true}};
    const kui::ScrollWheelEvent pan{.position = {150, 0},
                                    .delta = kui::ScrollDelta::lines({0, 1}),
                                    .modifiers = {.shift = true}};
    // In order: no range, a span of zero, reversed ends, an infinite span, and a span so small
    // that a double holds it only as a subnormal number.
    for (std::optional<VisibleXRange> r :
         {std::optional<VisibleXRange>{}, std::optional(VisibleXRange{5, 5}),
          std::optional(VisibleXRange{5, 1}),
          std::optional(VisibleXRange{0, std::numeric_limits<double>::infinity()}),
          std::optional(VisibleXRange{0, 1e-310})}) {
        EXPECT_FALSE(plot_wheel(zoom, {.range = r, .line_height = 20}, surface));
        EXPECT_FALSE(plot_wheel(pan, {.range = r, .line_height = 20}, surface));
    }
}

TEST(PlotPinch, PinchDividesTheSpanAroundThePointerAndRefusesFactorsThatAreNotPositive) {
    struct Case {
        const char* name;
        float delta;
        std::optional<VisibleXRange> expected;
    };
    // The factor is 1 + delta. 1.25 gives a span of 240 and 0.8 one of 375, which is 187.5 on
    // either side of 150. An infinite delta would shrink the span to zero, and NaN fails every
    // ordered comparison, so a plain test for "zero or less" would let it through.
    const Case cases[] = {
        {"a quarter larger", 0.25F, VisibleXRange{30, 270}},
        {"a fifth smaller", -0.2F, VisibleXRange{-37.5, 337.5}},
        {"no change", 0.0F, std::nullopt},
        {"factor zero", -1.0F, std::nullopt},
        {"negative factor would invert the range", -1.5F, std::nullopt},
        {"infinite", inf_f, std::nullopt},
        {"not a number", nan_f, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_range(plot_pinch(c.delta, 150, range, surface), c.expected);
    }
    EXPECT_FALSE(plot_pinch(0.25F, 150, std::nullopt, surface));
    EXPECT_FALSE(plot_pinch(0.25F, 150, VisibleXRange{2, 2}, surface));
}

TEST(PlotDrag, APanDragMovesThePressRangeByThePointerTravel) {
    // The drag keeps the pointer position and the view of the press. In the second call below the
    // travel is 60 px from the press, giving -60 to 240; added to the view already moved it would
    // give -90 to 210.
    const PlotPanDrag drag{.press_x = 100, .press_range = range};
    // Pointer moved 30 px right: the view follows it towards smaller x.
    expect_range(plot_drag_pan(drag, 130, range, surface), VisibleXRange{-30, 270});
    // Later moves are measured from the press, not from the last move.
    expect_range(plot_drag_pan(drag, 160, VisibleXRange{-30, 270}, surface),
                 VisibleXRange{-60, 240});
    // The current range is still required, although the drag holds one of its own.
    EXPECT_FALSE(plot_drag_pan(drag, 130, std::nullopt, surface));
}

TEST(PlotMarkers, MarkersArePaintedInsideTheBoundsIncludingTheRightEdge) {
    // 200 px over 100 units are 2 px per unit, so 50 lands on 10 + 100 = 110. The bounds run from
    // 10 over a width of 200, which puts 100 exactly on the right edge at 210 and 100.01 just past
    // it.
    const axis::AxisScale x{
        .domain_start = 0, .domain_end = 100, .range_start = 10, .range_end = 210};
    EXPECT_EQ(marker_line_x(x, 50, 10, 200), 110.0F);
    EXPECT_EQ(marker_line_x(x, 100, 10, 200), 210.0F);
    EXPECT_FALSE(marker_line_x(x, 100.01, 10, 200));
    EXPECT_FALSE(marker_line_x(x, -0.01, 10, 200));

    // A logarithmic scale cannot start at 0, since the logarithm of 0 is not finite. No marker
    // gets a position on it, not even one at 10, inside the domain.
    const axis::AxisScale log{.domain_start = 0,
                              .domain_end = 100,
                              .range_start = 10,
                              .range_end = 210,
                              .logarithmic = true};
    EXPECT_FALSE(marker_line_x(log, 10, 10, 200));
}

}  // namespace
}  // namespace kelvanor::desk
