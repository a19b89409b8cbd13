// Turns of the real event loop: work that steps itself one turn at a time, by posting its next
// step or by a timer without delay, leaves Qt's input in between, so a long chain of steps does
// not hold back a key the user pressed meanwhile.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <functional>

#include "input/qt_window_fixture.hpp"

namespace kui {
namespace {

using testing::QtWindowTest;

TEST(EventLoop, AKeyQueuedDuringAStepPerTurnLoopIsHandledBeforeTheLoopEnds) {
    struct Case {
        const char* name;
        bool by_timer;  // the next step waits on a timer without delay, else it is posted
    };
    constexpr int steps = 200;
    for (const Case& c : {Case{"posted steps", false}, Case{"zero-delay timers", true}}) {
        SCOPED_TRACE(c.name);
        QtWindowTest w;
        FocusHandle focus;
        int step = 0;
        int key_seen_at = -1;
        w.open({100, 100}, [&](Window&, App&) {
            return into_any(div().size_full().track_focus(focus).on_key_down(
                [&](const KeyDownEvent&, Window&, App&) {
                    if (key_seen_at < 0)
                        key_seen_at = step;
                }));
        });
        w.window().focus(focus);
        w.draw();
        App& app = w.t.app();
        std::function<void()> next = [&] {
            if (++step == steps) {
                app.quit();
                return;
            }
            if (c.by_timer)
                app.foreground().post_after(Duration::zero(), next);
            else
                app.foreground().post(next);
        };
        app.foreground().post([&] {
            // Queued as the platform queues a key press, behind the loop's first step.
            QCoreApplication::postEvent(
                w.qwindow(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
            next();
        });
        app.run();
        QCoreApplication::sendPostedEvents();  // a key still queued arrives now, too late
        EXPECT_EQ(step, steps);
        EXPECT_GE(key_seen_at, 0) << "the key reached the window";
        EXPECT_LT(key_seen_at, steps / 2) << "the key waited for the whole loop";
    }
}

}  // namespace
}  // namespace kui
