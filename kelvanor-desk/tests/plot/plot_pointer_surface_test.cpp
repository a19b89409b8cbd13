// Pointer handling of a plot on a real window, driven with Qt's own mouse, wheel and gesture
// events.

#include "kelvanor-desk/plot/plot_pointer_surface.hpp"

#include "support/test_app.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

namespace kelvanor::desk {
namespace {

// Root view of the test window. It passes its shared state on to the surface, so a test can set a
// field before an event and read the result from the same object afterwards.
struct PlotHost {
    std::shared_ptr<PlotPointerState> state;
    kui::AnyElement render(kui::Window&, kui::Context<PlotHost>&) {
        // The surface is 300 px wide from x 10, over the values 0 to 300.
        return kui::into_any(kui::div()
                                 .p(kui::px(10))
                                 .child(kui::div()

                                            .w(kui::px(300))
                                            .h(kui::px(100))
                                            .child(plot_pointer_surface(state))));
    }
};

// Opens a new window for each test. A test sends Qt events to qwindow and calls settle() before it
// reads state; wheel() does both steps itself.
struct PlotWindow : ::testing::Test {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    std::shared_ptr<PlotPointerState> state = std::make_shared<PlotPointerState>();
    kui::WindowHandle handle;
    QWindow* qwindow = nullptr;

    void SetUp() override {
        state->plot_id = 7;
        state->range = VisibleXRange{0, 300};
        handle = test_app.open_window<PlotHost>(
            {340, 140}, [&](kui::Window&, kui::Context<PlotHost>&) { return PlotHost{state}; });
        // By the end of this draw state->surface holds the laid-out bounds, which the first test
        // reads before it sends any event.
        draw();
        const QWindowList windows = QGuiApplication::topLevelWindows();
        ASSERT_FALSE(windows.isEmpty());
        // QTest needs the QWindow rather than the kit's handle. The last top-level window is taken
        // to be the one opened above.
        qwindow = windows.last();
    }
    void draw() { test_app.draw(handle); }
    // Runs the pending work first and then redraws, so that the next event meets a surface built
    // from the current state.
    void settle() {
        test_app.run_until_parked();
        draw();
    }
    // Sends one wheel event at a fixed point. A null pixel delta gives the event no scroll phase,
    // as from a mouse wheel; otherwise it is a scroll update, as from a trackpad. An angle of 120
    // is one notch.
    void wheel(QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers) {
        const QPointF at(160, 50);  // the value 150
        QWheelEvent event(at, at, pixels, angle, Qt::NoButton, modifiers,
                          pixels.isNull() ? Qt::NoScrollPhase : Qt::ScrollUpdate, false);
        // sendEvent delivers before it returns, so the event can live on the stack.
        QCoreApplication::sendEvent(qwindow, &event);
        settle();
    }
    void expect_range(double min, double max) {
        // Keeps the lines below from reading an empty optional. A failure here leaves only this
        // helper; the calling test goes on.
        ASSERT_TRUE(state->range);
        EXPECT_NEAR(state->range->min, min, 1e-6);
        EXPECT_NEAR(state->range->max, max, 1e-6);
    }
};

// Covers the order of two clicks at the same point. The pixel is 160 and the surface starts at 10,
// so the value is 150, but only the second click may set it.
TEST_F(PlotWindow, AClickClearsTheSelectedRangeFirstAndThenMovesTheCursor) {
    EXPECT_FLOAT_EQ(state->surface.left, 10);
    EXPECT_FLOAT_EQ(state->surface.width, 300);
    state->has_selected_range = true;
    QTest::mouseClick(qwindow, Qt::LeftButton, {}, QPoint(160, 50));
    settle();
    EXPECT_FALSE(state->has_selected_range);
    // The cursor still has its initial 0, so the first click did not also move it.
    EXPECT_EQ(state->cursor_x, 0) << "the first click only clears the range";

    QTest::mouseClick(qwindow, Qt::LeftButton, {}, QPoint(160, 50));
    settle();
    EXPECT_DOUBLE_EQ(state->cursor_x, 150);
}

// Pixel 70 less the surface's left edge of 10 is the value 60, and the owner becomes the plot_id
// given in SetUp.
TEST_F(PlotWindow, MovingThePointerTakesTheHover) {
    QTest::mouseMove(qwindow, QPoint(70, 50));
    settle();
    EXPECT_EQ(state->hover.owner, 7U);
    EXPECT_DOUBLE_EQ(state->hover.x, 60);
}

TEST_F(PlotWindow, TheWheelZoomsWithControlAndPansWithShiftOrATrackpad) {
    // Control with 100 px divides the span by 1.2 around the value under the pointer.
    wheel(QPoint(0, 100), QPoint(0, 120), Qt::ControlModifier);
    // The factor is 1 + 0.002 * 100 = 1.2, so the span shrinks from 300 to 250. The pointer is on
    // 150, the middle, which leaves 125 on either side.
    expect_range(25, 275);

    // A notch scrolls the desktop's lines; shift pans by a thirtieth of the span per line.
    state->range = VisibleXRange{0, 300};
    // The lines per notch are a desktop setting, so the expected values are computed from it
    // instead of being fixed.
    const double lines = QGuiApplication::styleHints()->wheelScrollLines();
    wheel(QPoint(), QPoint(0, 120), Qt::ShiftModifier);
    // A thirtieth of 300 is 10 units per line. With 3 lines per notch the view would become -30 to
    // 270.
    expect_range(-10 * lines, 300 - 10 * lines);

    // A trackpad pans by its horizontal pixels.
    state->range = VisibleXRange{0, 300};
    wheel(QPoint(30, 0), QPoint(120, 0), Qt::NoModifier);
    // 30 px over this surface are 30 units, and a positive delta moves the view towards smaller
    // values.
    expect_range(-30, 270);

    // A plain notch zooms in by 1 + 0.002 r, r in pixels at the window's line height.
    state->range = VisibleXRange{0, 300};
    wheel(QPoint(), QPoint(0, 120), Qt::NoModifier);
    kui::Window& window = test_app.window(handle);
    // With 3 lines of 20 px, for example, r is 60 and the factor 1.12, so the view would reach
    // about 133.9 to either side of 150.
    const double f = 1 + 0.002 * lines * window.line_height();
    expect_range(150 - 150 / f, 150 + 150 / f);
}

TEST_F(PlotWindow, APinchZoomsAroundThePointerUnlessItsFactorIsNotPositive) {
    // Gestures reach the element under the pointer.
    QTest::mouseMove(qwindow, QPoint(160, 50));
    settle();
    const QPointF at(160, 50);
    // The 2 is the number of fingers and 0.25 the change in scale. The factor is 1.25, so the span
    // becomes 300 / 1.25 = 240, or 120 on either side of 150.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                              at, at, at, 0.25, QPointF(), 0);
    QCoreApplication::sendEvent(qwindow, &pinch);
    settle();
    expect_range(30, 270);

    // Here the factor is 1 - 1.5 = -0.5, which would swap the ends of the range. The view has to
    // stay as the first pinch left it.
    QNativeGestureEvent inverting(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(),
                                  2, at, at, at, -1.5, QPointF(), 0);
    QCoreApplication::sendEvent(qwindow, &inverting);
    settle();
    expect_range(30, 270);
}

// The pointer travels from 100 to 130, so the view shifts by 30 units towards smaller values. The
// release has to end the pan, and the ranges that belong to the other two buttons stay empty.
TEST_F(PlotWindow, ARightButtonDragPansTheViewAndLeavesTheDragRanges) {
    QTest::mousePress(qwindow, Qt::RightButton, {}, QPoint(100, 50));
    QTest::mouseMove(qwindow, QPoint(130, 50));
    settle();
    expect_range(-30, 270);
    QTest::mouseRelease(qwindow, Qt::RightButton, {}, QPoint(130, 50));
    settle();
    EXPECT_FALSE(state->pan);
    EXPECT_FALSE(state->zoom);
    EXPECT_FALSE(state->comparison);
}

// A right drag pans the view; with Control it moves the highlighted lap instead, by as far as
// the pointer moved along the x axis (30 px over this surface are 30 units), when there is one.
TEST_F(PlotWindow, ARightDragWithControlMovesTheHighlightedLapInsteadOfTheView) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        std::optional<MovableLap> lap;
        std::optional<double> lap_offset;  // what the drag gives the lap
        double range_min;                  // where the view ends up
    };
    const MovableLap lap{.lap = 3, .on_time = false, .offset = 5.0};
    // The lap starts at an offset of 5, so 30 units of travel give 35 while the view stays at 0.
    // In the last case Control has no lap to act on and the drag pans as usual.
    const Case cases[] = {
        {"without Control", Qt::NoModifier, lap, std::nullopt, -30},
        {"with Control", Qt::ControlModifier, lap, 35.0, 0},
        {"with Control and no lap to move", Qt::ControlModifier, std::nullopt, std::nullopt, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->range = VisibleXRange{0, 300};
        state->movable_lap = c.lap;
        // Stays empty unless some change carries a lap offset, so the cases that only pan compare
        // equal to an empty expectation.
        std::optional<double> reached;
        state->on_change = [&](const PlotPointerState&, PlotPointerState& after, kui::App&) {
            if (after.lap_offset)
                reached = after.lap_offset;
        };
        QTest::mousePress(qwindow, Qt::RightButton, c.modifiers, QPoint(100, 50));
        QTest::mouseMove(qwindow, QPoint(130, 50));
        settle();
        EXPECT_EQ(reached, c.lap_offset);
        expect_range(c.range_min, c.range_min + 300);
        QTest::mouseRelease(qwindow, Qt::RightButton, c.modifiers, QPoint(130, 50));
        settle();
        EXPECT_FALSE(state->lap_move);
        EXPECT_FALSE(state->pan);
        // The callback refers to reached, which ends with this pass of the loop, so it must not
        // stay installed.
        state->on_change = nullptr;
    }
}

// Calls the two anchor functions without a window. The surface spans pixels 10 to 310 and the view
// 100 to 400, so a pixel is again one unit and the edges map exactly to 100 and 400.
TEST(LapMoveAnchor, APressAtTheSurfacesEdgesGrabsTheViewsEnds) {
    const VisibleXRange range{100, 400};
    const PlotSurface surface{.left = 10, .width = 300};
    const MovableLap lap{.lap = 1, .on_time = true, .offset = -2.0};
    const auto left = start_lap_move(range, surface, 10, lap);
    const auto right = start_lap_move(range, surface, 310, lap);
    ASSERT_TRUE(left && right);
    EXPECT_DOUBLE_EQ(left->pointer_value, 100);
    EXPECT_DOUBLE_EQ(left->view_start, 100);
    EXPECT_DOUBLE_EQ(right->pointer_value, 400);
    // Pixel 160 is the value 250, which is 150 beyond the grabbed 100. Added to the lap's offset
    // of -2 this gives 148.
    EXPECT_EQ(moved_lap_offset(*left, range, surface, 160), 148.0);
    EXPECT_FALSE(start_lap_move(std::nullopt, surface, 10, lap)) << "no view range";
    EXPECT_FALSE(start_lap_move(range, surface, 10, std::nullopt)) << "no lap";
}

// At the test window's rem of 16 px the dead zone is 16 * 2/7 = 4.57 px.
TEST_F(PlotWindow, AMiddleDragZoomsToTheDraggedRangeAndAMiddleClickShowsTheWholeExtent) {
    const float rem = test_app.window(handle).rem_size();
    // These two bounds keep the cases below meaningful: 4 px must fall inside the dead zone and 5
    // px outside it.
    ASSERT_GT(drag_dead_zone(rem), 4.0F);
    ASSERT_LT(drag_dead_zone(rem), 5.0F);
    struct Case {
        const char* name;
        int release_x;
        // Both the zoom range shown during a drag and the view after the release. For a click it
        // is the unchanged view.
        std::optional<VisibleXRange> range;
        bool whole_extent;
    };
    // The press at pixel 100 is the value 90. A release at 160 gives 150 and one at 40 gives 30;
    // the smaller value becomes the minimum whichever way the drag went.
    const std::vector<Case> cases = {
        {"a drag to the right", 160, VisibleXRange{90, 150}, false},
        {"a drag to the left over the same span", 40, VisibleXRange{30, 90}, false},
        {"five pixels is a drag", 105, VisibleXRange{90, 95}, false},
        {"four pixels is a click", 104, VisibleXRange{0, 300}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before has changed both fields, so each case starts from the full view with the
        // flag down.
        state->range = VisibleXRange{0, 300};
        state->show_whole_extent = false;
        QTest::mousePress(qwindow, Qt::MiddleButton, {}, QPoint(100, 50));
        QTest::mouseMove(qwindow, QPoint(c.release_x, 50));
        settle();
        if (!c.whole_extent) {
            ASSERT_TRUE(state->zoom);
            EXPECT_EQ(state->zoom, c.range);
        }
        QTest::mouseRelease(qwindow, Qt::MiddleButton, {}, QPoint(c.release_x, 50));
        settle();
        EXPECT_FALSE(state->zoom_drag);
        EXPECT_FALSE(state->zoom);
        // The release turns the marked zoom into the view. A click leaves the view alone and only
        // raises show_whole_extent.
        EXPECT_EQ(state->range, c.range);
        EXPECT_EQ(state->show_whole_extent, c.whole_extent);
    }
}

TEST_F(PlotWindow, AMiddleReleaseWithoutAVisibleRangeEndsTheGestureWithoutZooming) {
    QTest::mousePress(qwindow, Qt::MiddleButton, {}, QPoint(100, 50));
    QTest::mouseMove(qwindow, QPoint(160, 50));
    settle();
    // The range goes away while the button is still down. The release must still end the drag, and
    // must neither bring back a range nor ask for the whole extent.
    state->range.reset();
    QTest::mouseRelease(qwindow, Qt::MiddleButton, {}, QPoint(160, 50));
    settle();
    EXPECT_FALSE(state->zoom_drag);
    EXPECT_FALSE(state->range);
    EXPECT_FALSE(state->show_whole_extent);
}

TEST_F(PlotWindow, ALeftDragMarksTheComparisonRangeOnceItLeavesTheDeadZone) {
    QTest::mousePress(qwindow, Qt::LeftButton, {}, QPoint(100, 50));
    // Inside the dead zone nothing is marked.
    QTest::mouseMove(qwindow, QPoint(104, 50));
    settle();
    EXPECT_FALSE(state->comparison);
    QTest::mouseMove(qwindow, QPoint(150, 50));
    settle();
    // The range starts at the press, pixel 100 or value 90, and not where the pointer left the
    // dead zone.
    EXPECT_EQ(state->comparison, (VisibleXRange{90, 140}));
    // Once out of it, a move back inside it still marks.
    QTest::mouseMove(qwindow, QPoint(102, 50));
    settle();
    EXPECT_EQ(state->comparison, (VisibleXRange{90, 92}));
    // A release outside the plot ends the drag; its click does not clear the range.
    QTest::mouseMove(qwindow, QPoint(335, 50));
    QTest::mouseRelease(qwindow, Qt::LeftButton, {}, QPoint(335, 50));
    settle();
    EXPECT_FALSE(state->comparison_drag);
    // The surface ends at pixel 310, yet the range follows the pointer to 335 - 10 = 325, past the
    // view's end at 300.
    EXPECT_EQ(state->comparison, (VisibleXRange{90, 325}));
    EXPECT_TRUE(state->has_selected_range);
}

}  // namespace
}  // namespace kelvanor::desk
