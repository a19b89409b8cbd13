#pragma once
// A test app with real Qt windows (offscreen in the tests), driven with Qt's test events, and a
// root view that renders what the test gives it.

#include <QTest>
#include <QWindow>
#include <functional>

#include "platform/window_platform.hpp"
#include "support/test_app.hpp"
#include "ui-framework/ui.hpp"

namespace kui::testing {

struct Root {
    std::function<AnyElement(Window&, App&)> build;
    AnyElement render(Window& window, Context<Root>& cx) { return build(window, cx); }
};

struct QtWindowTest {
    TestApp t{TestAppOptions{.platform_windows = true}};
    WindowHandle handle;

    WindowHandle open(Size size, std::function<AnyElement(Window&, App&)> build) {
        handle = t.open_window<Root>(
            size, [&](Window&, Context<Root>&) { return Root{std::move(build)}; });
        park_pointer();
        draw();
        return handle;
    }
    Window& window() { return t.window(handle); }
    QWindow* qwindow() { return detail::WindowPlatform::qwindow_of(window()); }
    void draw() { t.draw(handle); }
    // Draws if anything asked for a frame, as the event loop would.
    void settle() {
        t.run_until_parked();
        t.app().draw_windows();
    }
    // Qt drops a move to the position the pointer last had in any window, so a test whose first
    // move went where an earlier test's last one did would see nothing. The pointer starts each
    // test outside the window, before a frame gives it anything to hover.
    void park_pointer() {
        QTest::mouseMove(qwindow(), QPoint(-16, -16));
        t.run_until_parked();
    }
    static QPoint at(Point p) { return QPoint(static_cast<int>(p.x), static_cast<int>(p.y)); }
    void click(Point p, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(qwindow(), Qt::LeftButton, mods, at(p));
        settle();
    }
    void move(Point p) {
        QTest::mouseMove(qwindow(), at(p));
        settle();
    }
    void press(Point p) {
        QTest::mousePress(qwindow(), Qt::LeftButton, {}, at(p));
        settle();
    }
    void release(Point p) {
        QTest::mouseRelease(qwindow(), Qt::LeftButton, {}, at(p));
        settle();
    }
    // Types ASCII text one key at a time.
    void type(const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(qwindow(), *c);
        settle();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(qwindow(), key, mods);
        settle();
    }
};

}  // namespace kui::testing
