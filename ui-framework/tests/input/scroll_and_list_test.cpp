// Scrolling on a real Qt window: wheel turns moving a scroll container within its bounds, one
// axis or both, nested containers, scroll handles, and a uniform list of a million rows.

#include <gtest/gtest.h>

#include <vector>

#include "input/qt_window_fixture.hpp"

namespace kui {
namespace {

using testing::QtWindowTest;

// Builds a wheel event by hand and delivers it with sendEvent, so the window has handled it by the
// time this returns. The same point serves as local and global position, and a negative y delta
// moves the content up. Callers settle the window before they read an offset.
void wheel_pixels(QWindow* w, Point at, QPoint pixels) {
    QPointF p(at.x, at.y);
    QWheelEvent e(p, p, pixels, pixels * 4, Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(w, &e);
}

// Ten rows of 30 pixels in a 100-pixel-tall container scrolled by `handle`.
AnyElement rows_in_scroller(const ScrollHandle& handle, bool horizontal, bool restrict_axis) {
    std::vector<AnyElement> rows;
    // Without flex_shrink_0 the ten rows would be squeezed into the 100 pixels and leave nothing
    // to scroll. Kept whole, they take 10 * 30 = 300.
    for (int i = 0; i < 10; ++i)
        rows.push_back(into_any(div().flex_shrink_0().size(px(30))));
    Div scroller = div().id("scroller");
    scroller.w(px(100)).h(px(100)).track_scroll(handle).children(std::move(rows));
    if (horizontal)
        scroller.flex_row().overflow_x_scroll();
    else
        scroller.flex_col().overflow_y_scroll();
    if (restrict_axis)
        scroller.restrict_scroll_to_axis();
    return into_any(std::move(scroller));
}

TEST(Scrolling, WheelMovesTheContentAndStopsAtItsEnds) {
    QtWindowTest f;
    ScrollHandle handle;
    f.open({200, 200}, [&](Window&, App&) { return rows_in_scroller(handle, false, false); });
    // The column is 300 tall in a 100-pixel box, so 200 can be scrolled. The 30-pixel rows fit
    // across, so the width has no range.
    EXPECT_EQ(handle.max_offset(), (Size{0, 200}));
    wheel_pixels(f.qwindow(), {50, 50}, {0, -50});
    f.settle();
    EXPECT_EQ(handle.offset(), (Point{0, -50}));
    // Item bounds include the scroll: the third row starts at 2 * 30 = 60 in the content and shows
    // 50 higher.
    EXPECT_EQ(handle.bounds_for_item(2)->top(), 60 - 50);
    // From -50 this turn would reach -1050, far past the end at -200.
    wheel_pixels(f.qwindow(), {50, 50}, {0, -1000});
    f.settle();
    EXPECT_EQ(handle.offset(), (Point{0, -200})) << "clamped at the end";
    wheel_pixels(f.qwindow(), {50, 50}, {0, 5000});
    f.settle();
    EXPECT_EQ(handle.offset(), (Point{0, 0})) << "clamped at the start";
    // This point lies inside the 200-pixel window but beyond the 100-pixel container.
    wheel_pixels(f.qwindow(), {150, 150}, {0, -50});
    f.settle();
    EXPECT_EQ(handle.offset(), (Point{0, 0})) << "a wheel outside the container does nothing";
}

TEST(Scrolling, OneAxisContainerTakesTheOtherAxisUnlessRestricted) {
    // Window and handle are made anew for both values, so the offset starts from 0 each time.
    for (bool restrict_axis : {false, true}) {
        QtWindowTest f;
        ScrollHandle handle;
        f.open({200, 200},
               [&](Window&, App&) { return rows_in_scroller(handle, true, restrict_axis); });
        // A purely vertical turn over a row that scrolls only sideways: free, its 40 pixels go to
        // x; restricted, it moves nothing.
        wheel_pixels(f.qwindow(), {50, 50}, {0, -40});
        f.settle();
        EXPECT_EQ(handle.offset(), (Point{restrict_axis ? 0.f : -40.f, 0}))
            << (restrict_axis ? "restricted" : "free");
    }
}

TEST(Scrolling, HandleMovesTheContainerAndScrollsToAChild) {
    QtWindowTest f;
    ScrollHandle handle;
    f.open({200, 200}, [&](Window&, App&) { return rows_in_scroller(handle, false, false); });
    handle.scroll_to_item(5);  // rows 150..180, below the 100-pixel view
    // The row's bottom at 180 has to come up to 100, so the offset is 100 - 180 = -80. It can be
    // read at once, with no frame drawn in between.
    EXPECT_EQ(handle.offset(), (Point{0, -80}));
    handle.set_offset({0, -500});
    // The clamp from -500 to -200 is checked only after a drawn frame; the test says nothing about
    // the offset before it.
    f.window().refresh();
    f.draw();
    EXPECT_EQ(handle.offset(), (Point{0, -200})) << "kept in range at the next frame";
    EXPECT_EQ(handle.bounds(), (Bounds{{0, 0}, {100, 100}}));
}

TEST(Scrolling, AnInnerContainerAtItsEndLetsTheOuterOneScroll) {
    QtWindowTest f;
    ScrollHandle outer, inner;
    f.open({200, 200}, [&](Window&, App&) {
        return into_any(div()
                            .id("outer")
                            .w(px(100))
                            .h(px(100))
                            .flex_col()
                            .overflow_y_scroll()
                            .track_scroll(outer)
                            .child(div().flex_shrink_0().h(px(100)).child(
                                rows_in_scroller(inner, false, false)))
                            .child(div().flex_shrink_0().h(px(100))));
    });
    // The inner range is 200, so it takes the whole 150 and leaves nothing for the outer
    // container, which could move by 100.
    wheel_pixels(f.qwindow(), {50, 50}, {0, -150});
    f.settle();
    EXPECT_EQ(inner.offset(), (Point{0, -150}));
    EXPECT_EQ(outer.offset(), (Point{0, 0}));
    // This turn brings the inner offset from -150 back to 0. The next one finds no room there, and
    // the outer container, still at 0, has none in that direction either.
    wheel_pixels(f.qwindow(), {50, 50}, {0, 150});
    wheel_pixels(f.qwindow(), {50, 50}, {0, 100});
    f.settle();
    EXPECT_EQ(inner.offset(), (Point{0, 0}));
    EXPECT_EQ(outer.offset(), (Point{0, 0})) << "the outer one is at its start too";
}

constexpr std::size_t million = 1'000'000;

// Opens a list of 20-pixel rows in a 200-pixel-tall window and logs which rows it is asked for.
// The render closure captures `this`, so the fixture must stay where it is while the window is
// open.
struct MillionRows : QtWindowTest {
    UniformListScrollHandle handle;
    // One half-open [start, end) range for each call of the row builder. Tests look only at the
    // last entry, so earlier calls do not matter.
    std::vector<std::pair<std::size_t, std::size_t>> built;
    void open_list() {
        open({300, 200}, [this](Window&, App&) {
            return into_any(div().size_full().child(
                uniform_list("rows", million,
                             [this](std::size_t start, std::size_t end, Window&, App&) {
                                 built.emplace_back(start, end);
                                 std::vector<AnyElement> rows;
                                 for (std::size_t i = start; i < end; ++i)
                                     rows.push_back(
                                         into_any(div().id(ElementId("row", i)).h(px(20))));
                                 return rows;
                             })
                    .track_scroll(handle)
                    .size_full()));
        });
    }
};

TEST(UniformList, BuildsOnlyTheRowsInView) {
    MillionRows m;
    m.open_list();
    EXPECT_EQ(m.handle.item_height(), 20);
    ASSERT_FALSE(m.built.empty());
    // 200 / 20 = 10 rows fill the view, so the last range built is rows 0 to 9 out of the million.
    EXPECT_EQ(m.built.back(), (std::pair<std::size_t, std::size_t>{0, 10}));
    // 20,000,000 - 200 = 19,999,800. Floats of this size are 2 apart, and this even value can be
    // held exactly.
    EXPECT_EQ(m.handle.base().max_offset().height, 20.f * million - 200);
}

TEST(UniformList, RowsFollowTheListWhenAnOuterContainerScrolls) {
    QtWindowTest f;
    ScrollHandle outer;
    UniformListScrollHandle rows;
    f.open({200, 200}, [&](Window&, App&) {
        auto list =
            uniform_list("rows", 100, [](std::size_t start, std::size_t end, Window&, App&) {
                std::vector<AnyElement> built;
                for (std::size_t i = start; i < end; ++i)
                    built.push_back(into_any(div().id(ElementId("row", i)).h(px(20))));
                return built;
            });
        list.track_scroll(rows).w(px(100)).h(px(100)).flex_shrink_0();
        Div page;
        // The page holds 150 + 100 = 250 pixels in a 200-pixel box, so exactly 50 can be scrolled.
        // Both children refuse to shrink, or that range would vanish.
        page.id("page").flex_col().w(px(100)).h(px(200)).overflow_y_scroll().track_scroll(outer);
        page.child(div().flex_shrink_0().h(px(150))).child(std::move(list));
        return into_any(std::move(page));
    });
    // The page scrolls 50 px: the list's box now starts at 100, and its first row with it.
    wheel_pixels(f.qwindow(), {50, 20}, {0, -50});
    f.settle();
    ASSERT_EQ(outer.offset(), (Point{0, -50}));
    // The list itself has not scrolled, so its first built child is row 0. Its top was at 150 and
    // follows the page to 100.
    auto first = rows.base().bounds_for_item(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->top(), 100);
}

TEST(UniformList, ScrolledToItsEndShowsTheLastRowAtTheBottom) {
    MillionRows m;
    m.open_list();
    // The request is checked after the next drawn frame, hence the refresh and draw that follow.
    m.handle.scroll_to_item(million - 1, ScrollStrategy::bottom);
    m.window().refresh();
    m.draw();
    EXPECT_EQ(m.built.back().second, million);
    // Ten rows fit; the limit leaves room for one more that rounding may bring into view.
    EXPECT_LE(m.built.back().second - m.built.back().first, 11u);
    EXPECT_EQ(m.handle.logical_scroll_top_index(), million - 10);
    // The base handle counts the rows built, not the million in the list, so the last row is its
    // last child.
    auto last = m.handle.base().bounds_for_item(m.handle.base().child_count() - 1);
    ASSERT_TRUE(last);
    EXPECT_NEAR(last->bottom(), 200, 2) << "float offsets are coarse this far down";

    // Wheel turns past the end stay there.
    wheel_pixels(m.qwindow(), {50, 50}, {0, -5000});
    m.settle();
    EXPECT_EQ(m.handle.base().offset().y, -(20.f * million - 200));
    wheel_pixels(m.qwindow(), {50, 50}, {0, 40});
    m.settle();
    // Turning back by 40 pixels is two rows of 20, so the top row goes from million - 10 to
    // million - 12.
    EXPECT_EQ(m.handle.logical_scroll_top_index(), million - 12);
}

TEST(UniformList, ScrollToItemPlacesTheRowByStrategy) {
    struct Case {
        ScrollStrategy strategy;
        float row_top;  // where row 5000 lands in the 200-pixel view
    };
    // The free space around a 20-pixel row is 200 - 20 = 180: none of it above for top, half (90)
    // for center, all of it for bottom.
    for (Case c : {Case{ScrollStrategy::top, 0}, Case{ScrollStrategy::center, 90},
                   Case{ScrollStrategy::bottom, 180}}) {
        MillionRows m;
        m.open_list();
        m.handle.scroll_to_item(5000, c.strategy);
        m.window().refresh();
        m.draw();
        std::size_t first = m.built.back().first;
        // Child indices start at the first row built, so the list index has to be reduced by
        // `first`.
        auto row = m.handle.base().bounds_for_item(5000 - first);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->top(), c.row_top);
    }
}

}  // namespace
}  // namespace kui
