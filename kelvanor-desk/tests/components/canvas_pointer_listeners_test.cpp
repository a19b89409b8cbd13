// The pointer listener that a page's side column registers while painting, on a real window
// driven with Qt's own mouse events. The column here only counts what reaches it.

#include "kelvanor-desk/components/canvas_listeners/canvas_pointer_listeners.hpp"

#include "support/test_app.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <QEvent>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>

namespace kelvanor::desk {
namespace {

// Both handlers return the flag changes, so a test can play a column that reacts to the pointer as
// well as one that does not.
struct CountingColumn final : PageColumnPointerHandlers {
    bool changes = false;
    int moves = 0;
    int exits = 0;
    bool on_pointer_move(const kui::MouseMoveEvent&) override {
        ++moves;
        return changes;
    }
    bool on_pointer_exit() override {
        ++exits;
        return changes;
    }
};

struct CanvasHost {
    // Weak, like the copy the listener gets, so that the fixture's pointer alone keeps the column
    // alive.
    std::weak_ptr<CountingColumn> column;

    kui::AnyElement render(kui::Window&, kui::Context<CanvasHost>&) {
        std::weak_ptr<PageColumnPointerHandlers> column_now = column;
        return kui::into_any(kui::div().size_full().child(
            kui::canvas([column_now](kui::Bounds, kui::Window& window, kui::App&) {
                // Runs at each paint, so each drawn frame registers the listener again. The exact
                // counts in the test would show a listener of an earlier frame that still hears
                // events.
                listen_page_column_pointer(window, column_now);
            }).size_full()));
    }
};

struct CanvasWindow : ::testing::Test {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    std::shared_ptr<CountingColumn> column = std::make_shared<CountingColumn>();
    kui::WindowHandle handle;
    QWindow* qwindow = nullptr;

    void SetUp() override {
        handle = test_app.open_window<CanvasHost>(
            {300, 100},
            [&](kui::Window&, kui::Context<CanvasHost>&) { return CanvasHost{column}; });
        settle();
        const QWindowList windows = QGuiApplication::topLevelWindows();
        ASSERT_FALSE(windows.isEmpty());
        // Takes the last top-level window as the one just opened; the check before it keeps last()
        // off an empty list.
        qwindow = windows.last();
    }
    void settle() {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // Sends the leave event straight to the window, since the simulated pointer does not really
    // leave it.
    void leave() {
        QEvent leaving(QEvent::Leave);
        QCoreApplication::sendEvent(qwindow, &leaving);
        settle();
    }
};

TEST_F(CanvasWindow, TheSideColumnHearsMovesAndLeavingOnceEachAndNothingOnceGone) {
    // The move alone, without the frame a test draws after it.
    const auto move_to = [&](QPoint at) {
        QTest::mouseMove(qwindow, at);
        QCoreApplication::processEvents();
    };
    move_to(QPoint(40, 40));
    settle();
    // The first move just brings the pointer in; counting starts after it.
    const int moves_before = column->moves;
    move_to(QPoint(45, 40));
    EXPECT_EQ(column->moves, moves_before + 1);
    settle();

    // From here the column reports a change, and a move or a leave must still reach it once.
    column->changes = true;
    move_to(QPoint(50, 40));
    EXPECT_EQ(column->moves, moves_before + 2);
    settle();
    leave();
    EXPECT_EQ(column->exits, 1);

    // After the reset, a move reaches listeners whose column is gone, and they have to pass it
    // over.
    std::weak_ptr<CountingColumn> gone = column;
    column.reset();
    QTest::mouseMove(qwindow, QPoint(60, 40));
    settle();
    EXPECT_TRUE(gone.expired()) << "the listeners keep no column alive";
}

}  // namespace
}  // namespace kelvanor::desk
