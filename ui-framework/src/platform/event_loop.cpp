/*
 * Runs the app's work, drawing and sleeping on Qt's event loop. Each pump performs a step of
 * pending work, draws, and then either quits or arms a single-shot timer for the next moment
 * something is due. Work posted in between wakes it through a queued call, so an idle app needs no
 * polling.
 */
#include "platform/event_loop.hpp"

#include <QGuiApplication>
#include <algorithm>
#include <chrono>

#include "ui-framework/app.hpp"
#include "ui-framework/app_hooks.hpp"
#include "ui-framework/window.hpp"

namespace kui::detail {

namespace {
constexpr int frame_interval_ms = 16;
}

EventLoop::EventLoop(App& app) : app(app), timer(std::make_unique<QTimer>()) {
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [this] { pump(); });
}

// The waker captures this object, so it must not stay registered after the loop is gone.
EventLoop::~EventLoop() {
    app.foreground().set_waker(nullptr);
}

void EventLoop::wake() {
    // Safe from any thread: the call is queued to the timer's (the UI) thread.
    QMetaObject::invokeMethod(
        timer.get(), [this] { pump(); }, Qt::QueuedConnection);
}

void EventLoop::pump() {
    run_ui_step(app);
    // Remembers that a window has existed, so that an app which has not opened its first one yet
    // is not taken for one whose last window closed.
    if (!app.windows().empty())
        any_window_opened = true;
    app.draw_windows();
    if (app.quit_requested_ || (any_window_opened && app.windows().empty())) {
        QCoreApplication::quit();
        return;
    }
    // A negative wait means nothing is due: the timer is not started and the loop sleeps until
    // wake is called.
    int wait = -1;
    for (WindowHandle h : app.windows()) {
        if (Window* w = app.find_window(h); w && w->needs_draw())
            wait = frame_interval_ms;
    }
    if (auto deadline = app.foreground().next_deadline()) {
        auto ms =
            std::chrono::ceil<std::chrono::milliseconds>(*deadline - app.clock().now()).count();
        // Rounding up keeps the timer from firing just before the deadline, and the clamp turns
        // overdue deadlines into 0 and keeps distant ones within an int. With a frame pending (16
        // ms) and a deadline 5.2 ms away, the wait is 6.
        int until = static_cast<int>(std::clamp<long long>(ms, 0, 1 << 30));
        wait = wait < 0 ? until : std::min(wait, until);
    }
    if (wait >= 0)
        timer->start(wait);
}

void EventLoop::run() {
    app.foreground().set_waker([this] { wake(); });
    wake();
    QGuiApplication::exec();
    app.foreground().set_waker(nullptr);
}

}  // namespace kui::detail
