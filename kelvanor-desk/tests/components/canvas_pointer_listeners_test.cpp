// The pointer listeners that canvas views register while painting, on a real window driven with
// Qt's own mouse events. The views here only count what reaches them.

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

#include <vector>

namespace kelvanor::desk {
namespace {

struct Counts {
    int right_drags = 0;
    int right_releases = 0;
    int sector_releases = 0;
    int finish_releases = 0;
    int downs = 0;
    int moves = 0;
    int exits = 0;
    std::vector<bool> hovered;
};

struct CountingViews final : StintPointerHandlers,
                             SectorMapPointerHandlers,
                             FinishPointMapPointerHandlers,
                             VideoPointerHandlers,
                             HoverSliderPointerHandlers {
    Counts counts;

    void on_right_drag(const kui::MouseMoveEvent&) override { ++counts.right_drags; }
    void on_right_release() override { ++counts.right_releases; }
    void on_sector_map_release() override { ++counts.sector_releases; }
    void on_map_release() override { ++counts.finish_releases; }
    void on_pointer_down(const kui::MouseDownEvent&) override { ++counts.downs; }
    void on_pointer_move(const kui::MouseMoveEvent&) override { ++counts.moves; }
    void on_pointer_exit() override { ++counts.exits; }
    void set_hovered(bool hovered) override { counts.hovered.push_back(hovered); }
};

// The page column's handlers share names with the video panel's, so it is its own view.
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
    std::shared_ptr<CountingViews> views;
    std::weak_ptr<CountingColumn> column;

    kui::AnyElement render(kui::Window&, kui::Context<CanvasHost>&) {
        auto views_now = views;
        std::weak_ptr<PageColumnPointerHandlers> column_now = column;
        return kui::into_any(kui::div().size_full().child(
            kui::canvas([views_now, column_now](kui::Bounds, kui::Window& window, kui::App&) {
                listen_stint_pointer(window, views_now);
                listen_sector_map_pointer(window, views_now);
                listen_finish_point_map_pointer(window, views_now);
                listen_video_pointer(window, views_now);
                listen_page_column_pointer(window, column_now);
                // The slider spans x 100..200 and y 20..40.
                listen_hover_slider_pointer(window, {{100, 20}, {100, 20}}, views_now);
            }).size_full()));
    }
};

struct CanvasWindow : ::testing::Test {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    std::shared_ptr<CountingViews> views = std::make_shared<CountingViews>();
    std::shared_ptr<CountingColumn> column = std::make_shared<CountingColumn>();
    kui::WindowHandle handle;
    QWindow* qwindow = nullptr;

    void SetUp() override {
        handle = test_app.open_window<CanvasHost>({300, 100},
                                                  [&](kui::Window&, kui::Context<CanvasHost>&) {
                                                      return CanvasHost{views, column};
                                                  });
        settle();
        const QWindowList windows = QGuiApplication::topLevelWindows();
        ASSERT_FALSE(windows.isEmpty());
        qwindow = windows.last();
    }
    void settle() {
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    void leave() {
        QEvent leaving(QEvent::Leave);
        QCoreApplication::sendEvent(qwindow, &leaving);
        settle();
    }
    Counts& counts() { return views->counts; }
};

TEST_F(CanvasWindow, RightButtonMovesAndReleasesReachTheStintWidgetInBothPhases) {
    QTest::mouseMove(qwindow, QPoint(50, 50));
    settle();
    EXPECT_EQ(counts().right_drags, 0) << "a move without a button is no drag";

    QTest::mousePress(qwindow, Qt::RightButton, {}, QPoint(50, 50));
    QTest::mouseMove(qwindow, QPoint(80, 50));
    settle();
    EXPECT_EQ(counts().right_drags, 2);
    QTest::mouseRelease(qwindow, Qt::RightButton, {}, QPoint(80, 50));
    settle();
    EXPECT_EQ(counts().right_releases, 2);
    EXPECT_EQ(counts().sector_releases, 0) << "the maps place only on a left release";

    QTest::mousePress(qwindow, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(qwindow, QPoint(60, 50));
    QTest::mouseRelease(qwindow, Qt::LeftButton, {}, QPoint(60, 50));
    settle();
    EXPECT_EQ(counts().right_drags, 2) << "a left drag does not pan the stint widget";
    EXPECT_EQ(counts().right_releases, 2);
    EXPECT_EQ(counts().sector_releases, 2);
    EXPECT_EQ(counts().finish_releases, 2);
}

TEST_F(CanvasWindow, TheVideoPanelHearsPressesMovesAndLeavingOnceEach) {
    QTest::mousePress(qwindow, Qt::MiddleButton, {}, QPoint(50, 50));
    settle();
    EXPECT_EQ(counts().downs, 1);
    const int moves_before = counts().moves;
    QTest::mouseMove(qwindow, QPoint(70, 50));
    settle();
    EXPECT_EQ(counts().moves, moves_before + 1);
    QTest::mouseRelease(qwindow, Qt::MiddleButton, {}, QPoint(70, 50));
    leave();
    EXPECT_EQ(counts().exits, 1);
    EXPECT_EQ(counts().moves, moves_before + 1) << "leaving is not a move";
}

TEST_F(CanvasWindow, TheSideColumnHearsMovesAndLeavingOnceEachAndNothingOnceGone) {
    // The move alone, without the frame a test draws after it.
    const auto move_to = [&](QPoint at) {
        QTest::mouseMove(qwindow, at);
        QCoreApplication::processEvents();
    };
    move_to(QPoint(40, 40));
    settle();
    const int moves_before = column->moves;
    move_to(QPoint(45, 40));
    EXPECT_EQ(column->moves, moves_before + 1);
    settle();

    column->changes = true;
    move_to(QPoint(50, 40));
    EXPECT_EQ(column->moves, moves_before + 2);
    settle();
    leave();
    EXPECT_EQ(column->exits, 1);

    std::weak_ptr<CountingColumn> gone = column;
    column.reset();
    QTest::mouseMove(qwindow, QPoint(60, 40));
    settle();
    EXPECT_TRUE(gone.expired()) << "the listeners keep no column alive";
}

TEST_F(CanvasWindow, TheHoverSliderContainsItsLeftAndTopEdgesOnly) {
    struct Case {
        const char* name;
        QPoint at;
        bool hovered;
    };
    const Case cases[] = {
        {"inside", {150, 30}, true},       {"left edge", {100, 30}, true},
        {"top edge", {150, 20}, true},     {"right edge", {200, 30}, false},
        {"bottom edge", {150, 40}, false}, {"outside", {20, 80}, false},
    };
    for (const Case& c : cases) {
        counts().hovered.clear();
        QTest::mouseMove(qwindow, c.at);
        settle();
        ASSERT_EQ(counts().hovered.size(), 2U) << c.name << ": told in both phases";
        EXPECT_EQ(counts().hovered[0], c.hovered) << c.name;
        EXPECT_EQ(counts().hovered[1], c.hovered) << c.name;
    }
    QTest::mouseMove(qwindow, QPoint(150, 30));
    settle();
    counts().hovered.clear();
    leave();
    ASSERT_FALSE(counts().hovered.empty());
    EXPECT_FALSE(counts().hovered.back()) << "leaving the window leaves the slider";
}

}  // namespace
}  // namespace kelvanor::desk
