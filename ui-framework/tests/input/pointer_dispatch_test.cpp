// Pointer input on a real Qt window: capture and bubble order, stopping, clicks from the mouse
// and from the keyboard, hover enter and leave, presses outside, wheel and pinch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/qt_window_fixture.hpp"

namespace kui {
namespace {

using testing::QtWindowTest;

// An outer box (0..200) holding an inner box (50..150), both logging their listeners.
struct Nested : QtWindowTest {
    // Both boxes' listeners append here in the order they run, so comparing the whole vector
    // checks which listeners ran and in what order.
    std::vector<std::string> log;
    // The two flags are read when a press is dispatched, through the captured pointer to this
    // fixture, not when the tree is built.
    bool inner_stops = false;
    bool inner_stops_capture = false;

    void open_nested() {
        // The window is larger than the outer box, and the two boxes split it into nested areas:
        // (100, 100) lies in both, (20, 20) in the outer one alone.
        open({300, 300}, [this](Window&, App&) {
            auto inner =
                div()
                    .id("inner")
                    .absolute()
                    .left(px(50))
                    .top(px(50))
                    .size(px(100))
                    .capture_any_mouse_down([this](const MouseDownEvent&, Window& w, App&) {
                        // The entry is logged before the stop, so a listener that ends the
                        // dispatch still shows up as having run.
                        log.push_back("inner capture");
                        if (inner_stops_capture)
                            w.stop_propagation();
                    })
                    .on_mouse_down(MouseButton::left,
                                   [this](const MouseDownEvent&, Window& w, App&) {
                                       log.push_back("inner bubble");
                                       if (inner_stops)
                                           w.stop_propagation();
                                   });
            // The outer box's listeners have no stop of their own, so a log cut short in these
            // tests comes from the inner box.
            return into_any(
                div()
                    .id("outer")
                    .size(px(200))
                    .capture_any_mouse_down([this](const MouseDownEvent&, Window&, App&) {
                        log.push_back("outer capture");
                    })
                    .on_mouse_down(MouseButton::left,
                                   [this](const MouseDownEvent&, Window&, App&) {
                                       log.push_back("outer bubble");
                                   })
                    .child(std::move(inner)));
        });
    }
};

TEST(PointerDispatch, MousePressRunsCaptureOutsideInThenBubbleInsideOut) {
    Nested n;
    n.open_nested();
    // A click sends a press and a release, but the boxes listen to presses alone, so one click
    // gives each listener at most one entry.
    n.click({100, 100});
    EXPECT_EQ(n.log, (std::vector<std::string>{"outer capture", "inner capture", "inner bubble",
                                               "outer bubble"}));
}

// A stop in bubble costs just the outer bubble entry. A stop in capture costs both bubble entries,
// the inner box's own included, because the bubble phase does not start.
TEST(PointerDispatch, StoppingPropagationEndsTheDispatchInEitherPhase) {
    struct Case {
        const char* name;
        bool stop_bubble;
        bool stop_capture;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases = {
        {"stop in bubble", true, false, {"outer capture", "inner capture", "inner bubble"}},
        {"stop in capture", false, true, {"outer capture", "inner capture"}},
    };
    for (const Case& c : cases) {
        // A new fixture for each case starts with an empty log and a window of its own.
        Nested n;
        n.inner_stops = c.stop_bubble;
        n.inner_stops_capture = c.stop_capture;
        n.open_nested();
        n.click({100, 100});
        EXPECT_EQ(n.log, c.expected) << c.name;
    }
}

// A press stopped on its way in never reached what lies under the mouse: its release clicks
// nothing there. A press stopped on its way out was seen by all of it, and still clicks.
TEST(PointerDispatch, APressStoppedInTheCapturePhaseClicksNothing) {
    struct Case {
        const char* name;
        bool stop_in_capture;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases = {
        {"stopped in capture", true, {}},
        {"stopped in bubble", false, {"inner click", "outer click"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own window, so a press stopped in one cannot affect the click
        // counting of the next.
        QtWindowTest f;
        std::vector<std::string> clicks;
        f.open({300, 300}, [&](Window&, App&) {
            // The listener captures nothing and can be registered for either phase. The flag of
            // the case decides which one gets it.
            auto stop = [](const MouseDownEvent&, Window& w, App&) { w.stop_propagation(); };
            Div outer = div().id("outer").size(px(200)).on_click(
                [&](const ClickEvent&, Window&, App&) { clicks.push_back("outer click"); });
            // The stop sits on the outer box in both cases. Capture reaches that box first, so the
            // inner box misses the press; bubble reaches it last, after the inner box has had its
            // turn.
            outer = c.stop_in_capture ? std::move(outer).capture_any_mouse_down(stop)
                                      : std::move(outer).on_any_mouse_down(stop);
            // The inner box covers 0 to 100 and the outer one 0 to 200, so (50, 50) is over both
            // and an unhindered press and release clicks both.
            Div inner = div().id("inner").size(px(100)).on_click(
                [&](const ClickEvent&, Window&, App&) { clicks.push_back("inner click"); });
            return into_any(std::move(outer).child(std::move(inner)));
        });
        f.press({50, 50});
        f.draw();  // a frame between press and release must not count the press again
        f.release({50, 50});
        // Where the clicks do happen they bubble, which is why the inner one is expected before
        // the outer one.
        EXPECT_EQ(clicks, c.expected) << c.name;
    }
}

TEST(PointerDispatch, PressOnTheOuterBoxOnlyReachesItsOwnListeners) {
    Nested n;
    n.open_nested();
    // The point is within the outer box but short of the inner one, which starts at 50, so neither
    // inner listener may run.
    n.click({20, 20});
    EXPECT_EQ(n.log, (std::vector<std::string>{"outer capture", "outer bubble"}));
}

TEST(PointerDispatch, ClickTellsMouseFromKeyboardAndCountsClicks) {
    QtWindowTest f;
    // The handle is created outside the build function so that each frame tracks the same one and
    // the focus set further down still refers to the button.
    FocusHandle focus = FocusHandle().tab_stop(true);
    std::vector<ClickEvent> clicks;
    f.open({200, 200}, [&](Window&, App&) {
        return into_any(div().id("button").size(px(80)).track_focus(focus).on_click(
            [&](const ClickEvent& e, Window&, App&) { clicks.push_back(e); }));
    });
    // Both clicks land on the same point with no wait between them, which is what lets the second
    // count as 2.
    f.click({10, 10});
    f.click({10, 10});
    // This has to stop the test on failure, since the lines below index into the vector.
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_FALSE(clicks[0].is_keyboard());
    EXPECT_EQ(clicks[0].click_count(), 1);
    EXPECT_EQ(clicks[1].click_count(), 2) << "a second click at once is a double click";
    EXPECT_EQ(clicks[0].position(), (Point{10, 10}));

    // Key presses go to the focused element, so the button takes focus, and a frame is drawn with
    // it, before any key is sent.
    f.window().focus(focus);
    f.draw();
    // Each call sends a key press and a key release, yet is expected to add one click: two from
    // the mouse and two keys make the four checked below.
    f.key(Qt::Key_Return);
    f.key(Qt::Key_Space);
    ASSERT_EQ(clicks.size(), 4u);
    EXPECT_TRUE(clicks[2].is_keyboard());
    EXPECT_TRUE(clicks[3].is_keyboard());
}

// Presses of other buttons between left clicks at one spot do not make a double click.
TEST(PointerDispatch, OnlyPressesOfTheSameButtonCountTowardsAMultipleClick) {
    QtWindowTest f;
    // Holds the click count carried by each press, whichever button made it, in the order the
    // presses arrive.
    std::vector<int> counts;
    f.open({200, 200}, [&](Window&, App&) {
        return into_any(div().size(px(80)).on_any_mouse_down(
            [&](const MouseDownEvent& e, Window&, App&) { counts.push_back(e.click_count); }));
    });
    // Qt's helper is called directly because the fixture's click sends the left button alone. All
    // four clicks hit the same point, so just the change of button can keep the count at 1.
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::LeftButton})
        QTest::mouseClick(f.qwindow(), b, {}, QPoint(10, 10));
    f.settle();
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 1}));
    // The press before this one was also a left one, so the count goes on from 1 to 2.
    QTest::mouseClick(f.qwindow(), Qt::LeftButton, {}, QPoint(10, 10));
    f.settle();
    EXPECT_EQ(counts.back(), 2) << "a left click right after the left one is a double click";
}

TEST(PointerDispatch, ClickNeedsPressAndReleaseOnTheSameElement) {
    QtWindowTest f;
    // The boxes sit side by side in a row: a covers x from 0 to 50 and b from 50 to 100.
    int a = 0, b = 0;
    f.open({200, 100}, [&](Window&, App&) {
        return into_any(
            div()
                .flex()
                .child(div().size(px(50)).on_click([&](const ClickEvent&, Window&, App&) { ++a; }))
                .child(
                    div().size(px(50)).on_click([&](const ClickEvent&, Window&, App&) { ++b; })));
    });
    // The press is on a and the release at x = 60 is on b, so neither box has both halves of a
    // click.
    f.press({10, 10});
    f.release({60, 10});
    EXPECT_EQ(a + b, 0);
    // A full click on b right afterwards must count once, which also shows that the split press
    // before it left nothing behind.
    f.press({60, 10});
    f.release({60, 10});
    EXPECT_EQ(b, 1);
}

TEST(PointerDispatch, HoverReportsEnterAndLeaveOnce) {
    QtWindowTest f;
    std::vector<bool> seen;
    // The hovered box covers 0 to 50 inside a larger parent, so the pointer can leave it while
    // staying in the window.
    f.open({200, 200}, [&](Window&, App&) {
        return into_any(div().size(px(200)).child(
            div().size(px(50)).on_hover([&](bool h, Window&, App&) { seen.push_back(h); })));
    });
    f.move({10, 10});
    // This move stays inside the box and must add nothing. The first move gives true and the last
    // one, at (100, 100), gives false.
    f.move({20, 20});
    f.move({100, 100});
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

// A frame that changes what lies under a still pointer makes no move of its own: an element with
// an id hears of its leave from that frame, and the pointer's next move, wherever it goes, tells
// it no second time.
TEST(PointerDispatch, AnElementWithAnIdHearsOfALeaveThatAFrameMadeUnderAStillPointer) {
    // Two ways for an element to stop being under a pointer that has not moved: its bounds go
    // elsewhere, or something on top takes the mouse.
    enum class Change { moved_away, covered };
    struct Case {
        const char* name;
        Change change;
    };
    for (const Case& c : {Case{"moved away", Change::moved_away},
                          Case{"covered by a box that blocks the mouse", Change::covered}}) {
        // Adds the name of the case to the message of any check that fails in this pass of the
        // loop.
        SCOPED_TRACE(c.name);
        QtWindowTest f;
        std::vector<bool> seen;
        // Read by the build function on each render, so flipping it takes effect with the next
        // frame and not before.
        bool changed = false;
        f.open({300, 300}, [&](Window&, App&) {
            auto root = div().size(px(300));
            // At left 0 the element is under (10, 10) and (20, 20). Once moved it spans 200 to
            // 250, clear of each point the test uses.
            root.child(div()
                           .id("tracked")
                           .absolute()
                           .left(px(changed && c.change == Change::moved_away ? 200 : 0))
                           .top(px(0))
                           .size(px(50))
                           .on_hover([&](bool h, Window&, App&) { seen.push_back(h); }));
            // The cover is added after the tracked element, so it lies on top, and its zero insets
            // stretch it over the whole root. The tracked element keeps its bounds and loses just
            // the mouse.
            if (changed && c.change == Change::covered)
                root.child(div().absolute().inset(px(0)).block_mouse());
            return into_any(std::move(root));
        });
        f.move({10, 10});
        // The leave can be checked only if the enter was reported first, so the test ends here
        // otherwise.
        ASSERT_EQ(seen, std::vector<bool>{true});
        changed = true;
        // Changing a captured variable tells the window nothing, so a frame has to be asked for.
        // settle then draws it without sending any pointer move.
        f.window().refresh();
        f.settle();
        EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "the frame tells of the leave";
        f.move({20, 20});  // over where it was, the new frame has it elsewhere or covered
        EXPECT_EQ(seen, (std::vector<bool>{true, false}));
        f.move({100, 100});
        EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "one leave, not two";
    }
}

// Two elements drawn under the same id (two of a kind, neither given an id of its own) keep what
// they last reported apart: the pointer entering one is no leave of the other.
TEST(PointerDispatch, ElementsDrawnUnderOneIdReportTheirOwnHover) {
    QtWindowTest f;
    std::vector<std::string> seen;
    f.open({300, 300}, [&](Window&, App&) {
        auto root = div().size(px(300));
        // The twins stand apart, at x from 0 to 50 and from 100 to 150, so the pointer is over one
        // of them at most.
        for (int i = 0; i < 2; ++i)
            root.child(div()
                           .id("twin")
                           .absolute()
                           .left(px(100.0F * static_cast<float>(i)))
                           .top(px(0))
                           .size(px(50))
                           .on_hover([&seen, i](bool h, Window&, App&) {
                               // The shared id cannot tell the twins apart in the log, so the
                               // index does. It is captured by value because the loop variable is
                               // gone by the time a listener runs.
                               seen.push_back(std::to_string(i) + (h ? " in" : " out"));
                           }));
        return into_any(std::move(root));
    });
    f.move({10, 10});
    // One move from twin to twin has to produce two entries, the leave of the first before the
    // enter of the second.
    f.move({110, 10});
    f.move({200, 200});
    EXPECT_EQ(seen, (std::vector<std::string>{"0 in", "0 out", "1 in", "1 out"}));
}

TEST(PointerDispatch, PressOutsideReachesOnlyTheElementsNotUnderTheMouse) {
    QtWindowTest f;
    int outside = 0;
    f.open({200, 200}, [&](Window&, App&) {
        return into_any(div().size(px(200)).child(div().size(px(50)).on_mouse_down_out(
            [&](const MouseDownEvent&, Window&, App&) { ++outside; })));
    });
    // The listening box covers 0 to 50, so this press is on it and must not count as outside.
    f.click({10, 10});
    EXPECT_EQ(outside, 0);
    // This press is on the parent and beyond the box, and the box hears of it although it is not
    // under the mouse.
    f.click({150, 150});
    EXPECT_EQ(outside, 1);
}

// A layer that blocks presses keeps a press from what lies beneath it, in both phases and for
// the click, while the hover, the wheel and the release still reach it.
TEST(PointerDispatch, APressBlockingLayerTakesThePressAloneAndLetsTheRestThrough) {
    QtWindowTest f;
    std::vector<std::string> log;
    // Makes a listener that logs a fixed text. The generic first parameter lets one maker serve
    // press, release, click and wheel events. The text pointer is copied, since the parameter ends
    // with the call, and it points at a literal that lives on.
    auto note = [&](const char* what) {
        return [&log, what](const auto&, Window&, App&) { log.push_back(what); };
    };
    f.open({200, 200}, [&](Window&, App&) {
        auto beneath = div()
                           .id("beneath")
                           .size(px(200))
                           .capture_any_mouse_down(note("beneath capture"))
                           .on_mouse_down(MouseButton::left, note("beneath press"))
                           .on_mouse_up(MouseButton::left, note("beneath release"))
                           .on_click(note("beneath click"))
                           .on_scroll_wheel(note("beneath wheel"))
                           .on_hover([&log](bool over, Window&, App&) {
                               // Hover handlers get a bool and not an event object, so the maker
                               // above does not fit here.
                               log.push_back(over ? "beneath hovered" : "beneath left");
                           });
        // The layer is a later sibling that fills the same parent, so it covers the element
        // beneath. Its own capture listener proves that the press was dispatched at all.
        auto layer = div().id("layer").absolute().inset(px(0)).block_press().capture_any_mouse_down(
            note("layer capture"));
        return into_any(div().size(px(200)).child(std::move(beneath)).child(std::move(layer)));
    });
    f.move({50, 50});
    // The press yields the layer's entry alone. The release gets through to the element beneath,
    // but makes no click there because the press did not arrive.
    f.click({50, 50});
    // The pointer stays over the element beneath, so no second hover entry and no leave may
    // appear.
    f.move({60, 60});
    QPointF at(60, 60);
    // The pixel delta is left empty and the angle delta is one notch down. The event is delivered
    // before sendEvent returns, so it can live on the stack.
    QWheelEvent notch(at, at, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.qwindow(), &notch);
    EXPECT_EQ(log, (std::vector<std::string>{"beneath hovered", "layer capture", "beneath release",
                                             "beneath wheel"}));
}

TEST(PointerDispatch, AReleaseOutsideTheElementOrTheWindowReachesItsOutsideHandler) {
    struct Case {
        const char* name;
        // The same button is used for the press and the release of a case.
        Qt::MouseButton released;
        Point at;
        int inside;
        int outside;
    };
    // The handlers are bound to the right button. The last case repeats the position of the second
    // with the left one, so that just the button explains the missing call.
    const Case cases[] = {
        {"released over the element", Qt::RightButton, {20, 20}, 1, 0},
        {"released elsewhere in the window", Qt::RightButton, {150, 150}, 0, 1},
        {"released beyond the window", Qt::RightButton, {400, -30}, 0, 1},
        {"another button released elsewhere", Qt::LeftButton, {150, 150}, 0, 0},
    };
    for (const Case& c : cases) {
        QtWindowTest f;
        int inside = 0, outside = 0;
        f.open({200, 200}, [&](Window&, App&) {
            return into_any(div().size(px(200)).child(
                div()
                    .size(px(50))
                    .on_mouse_up(MouseButton::right,
                                 [&](const MouseUpEvent&, Window&, App&) { ++inside; })
                    .on_mouse_up_out(MouseButton::right,
                                     [&](const MouseUpEvent&, Window&, App&) { ++outside; })));
        });
        // Each press starts on the element, at (10, 10), so the cases differ in where the release
        // lands and in the button.
        QTest::mousePress(f.qwindow(), c.released, {}, QPoint(10, 10));
        f.settle();
        // The release point may lie outside the 200 by 200 window, as (400, -30) does, and the
        // outside handler must still hear of it.
        QTest::mouseRelease(f.qwindow(), c.released, {}, QtWindowTest::at(c.at));
        f.settle();
        EXPECT_EQ(inside, c.inside) << c.name;
        EXPECT_EQ(outside, c.outside) << c.name;
    }
}

TEST(PointerDispatch, AWindowMoveHandlerSeesEveryMoveOnceWhereverThePointerIs) {
    QtWindowTest f;
    // The first list takes moves over the box, the second takes moves anywhere. The same element
    // registers both handlers, so their difference comes from the kind of handler.
    std::vector<Point> over, anywhere;
    f.open({200, 200}, [&](Window&, App&) {
        return into_any(div().size(px(200)).child(
            div()
                .size(px(50))
                .on_mouse_move(
                    [&](const MouseMoveEvent& e, Window&, App&) { over.push_back(e.position); })
                .on_window_mouse_move([&](const MouseMoveEvent& e, Window&, App&) {
                    anywhere.push_back(e.position);
                })));
    });
    f.move({10, 10});
    f.move({150, 150});
    // This goes straight to the window's dispatch, without a Qt event, to deliver the position
    // that marks a pointer outside the window.
    f.window().dispatch_mouse_move(MouseMoveEvent{pointer_outside_window, std::nullopt, {}});
    EXPECT_EQ(over.size(), 1u);
    // The three are the two moves in the window and the one dispatched by hand. The move that
    // parks the pointer comes before the first frame is drawn, so it is not among them.
    ASSERT_EQ(anywhere.size(), 3u) << "once per move, not once per dispatch phase";
    EXPECT_EQ(anywhere[1], (Point{150, 150}));
    // An event rebuilt from the recorded position alone still reports that the pointer left, so
    // the handler was given that marking position unchanged.
    EXPECT_TRUE((MouseMoveEvent{anywhere[2], std::nullopt, {}}.left_window()));
}

TEST(PointerDispatch, WindowListenersLastOneFrame) {
    QtWindowTest f;
    int moves = 0;
    bool listen = true;
    // A minimal element that exposes painting to the test: it lays out as a leaf with a default
    // style and hands the window to a function when painted.
    struct Probe : Element {
        std::function<void(Window&)> paint_fn;
        LayoutId request_layout(Window& w, App&) override { return w.request_layout(Style{}, {}); }
        void paint(Bounds, Window& w, App&) override { paint_fn(w); }
    };
    f.open({100, 100}, [&](Window&, App&) {
        Probe p;
        // Runs at each paint, so the listener is registered anew for each frame for as long as the
        // flag is set.
        p.paint_fn = [&](Window& w) {
            if (listen)
                w.on_mouse_move([&](const MouseMoveEvent&, DispatchPhase phase, Window&, App&) {
                    // A window listener is called in both phases. Counting one of them makes one
                    // move add one.
                    if (phase == DispatchPhase::bubble)
                        ++moves;
                });
        };
        return into_any(std::move(p));
    });
    f.move({10, 10});
    EXPECT_EQ(moves, 1);
    // The flag is cleared before the new frame is drawn, so that frame paints without registering.
    // Nothing removes the old listener explicitly.
    listen = false;
    f.window().refresh();
    f.draw();
    f.move({20, 20});
    EXPECT_EQ(moves, 1) << "a frame that did not register the listener drops it";
}

TEST(PointerDispatch, WheelGivesLinesFromAMouseAndPixelsFromATouchpad) {
    QtWindowTest f;
    std::vector<ScrollWheelEvent> wheels;
    std::vector<PinchEvent> pinches;
    f.open({100, 100}, [&](Window&, App&) {
        return into_any(
            div()
                .size(px(100))
                .on_scroll_wheel(
                    [&](const ScrollWheelEvent& e, Window&, App&) { wheels.push_back(e); })
                .on_pinch([&](const PinchEvent& e, Window&, App&) { pinches.push_back(e); }));
    });
    QPointF at(50, 50);
    // A plain mouse wheel: no pixel delta, just an angle, which is expected to arrive as lines and
    // not as precise pixels.
    QWheelEvent notch(at, at, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.qwindow(), &notch);
    // A touchpad event carries both deltas. The pixel one must win, so the angle of -120 has no
    // effect on the result.
    QWheelEvent pixels(at, at, QPoint(0, -7), QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier,
                       Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(f.qwindow(), &pixels);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                              at, at, at, 0.25, QPointF(), 0);
    QCoreApplication::sendEvent(f.qwindow(), &pinch);
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_FALSE(wheels[0].delta.precise());
    EXPECT_LT(wheels[0].delta.delta.y, 0);
    // The argument is the height of a line, so a delta in lines is scaled by 10.
    EXPECT_FLOAT_EQ(wheels[0].delta.pixel_delta(10).y, wheels[0].delta.delta.y * 10);
    EXPECT_TRUE(wheels[1].delta.precise());
    // A precise delta ignores the line height: -7 pixels stay -7 and do not become -70.
    EXPECT_EQ(wheels[1].delta.pixel_delta(10), (Point{0, -7}));
    EXPECT_TRUE(wheels[1].modifiers.shift);
    ASSERT_EQ(pinches.size(), 1u);
    EXPECT_FLOAT_EQ(pinches[0].delta, 0.25f);
}

// The platform sends no move to where the pointer already is, so a window that opened under a
// still pointer has seen none: a pinch still reaches the element under its own position, and
// the next one, elsewhere, the element there.
TEST(PointerDispatch, APinchReachesTheElementUnderItWithoutAMoveBefore) {
    QtWindowTest f;
    std::vector<std::string> pinched;
    // The name is captured by value as a pointer to a literal, while the log is shared by
    // reference, so the boxes of each frame can report into the same vector.
    auto box = [&](const char* name, Pixels left) {
        return div().absolute().left(px(left)).size(px(50)).on_pinch(
            [&pinched, name](const PinchEvent&, Window&, App&) { pinched.push_back(name); });
    };
    // The two boxes fill the window, left from 0 to 50 and right from 50 to 100, so each pinch
    // below is over exactly one.
    f.open({100, 50}, [&](Window&, App&) {
        return into_any(div().size_full().child(box("left", 0)).child(box("right", 50)));
    });
    auto pinch = [&](QPointF at) {
        QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                              at, at, at, 0.1, QPointF(), 0);
        QCoreApplication::sendEvent(f.qwindow(), &e);
        f.settle();
    };
    // The pointer is still parked outside the window here, so the right box can be found just from
    // the position in the pinch event.
    pinch(QPointF(75, 25));
    // The second pinch goes to the other box, which would fail if the target of the first one were
    // kept.
    pinch(QPointF(25, 25));
    EXPECT_EQ(pinched, (std::vector<std::string>{"right", "left"}));
}

}  // namespace
}  // namespace kui
