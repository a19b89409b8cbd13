// Hover, active and group looks that change layout, and an active look on an element without an
// id, on a real Qt window.

#include <gtest/gtest.h>

#include "input/qt_window_fixture.hpp"

namespace kui {
namespace {

using testing::QtWindowTest;

// Finds an element by the colour it paints, taking the first match in the scene, so each element
// under test needs its own colour. When nothing has that colour the bounds are empty, and a width
// of 0 therefore means "not painted".
Bounds bounds_of(Window& w, Hsla color) {
    for (const QuadPrimitive* q : w.scene().all<QuadPrimitive>())
        if (q->background == color)
            return q->bounds;
    return {};
}

TEST(StateLooks, AHoverLookThatGrowsTheElementMovesItsSiblings) {
    QtWindowTest f;
    f.open({300, 100}, [](Window&, App&) {
        return into_any(div()
                            .flex()
                            .child(div()
                                       .id("grows")
                                       .w(px(50))
                                       .h(px(20))
                                       .bg(rgb(0xff0000))
                                       .hover([](StyleRefinement s) { return s.w(px(80)); }))
                            .child(div().w(px(10)).h(px(20)).bg(rgb(0x0000ff))));
    });
    EXPECT_EQ(bounds_of(f.window(), rgb(0x0000ff)).left(), 50);
    f.move({10, 10});
    EXPECT_EQ(bounds_of(f.window(), rgb(0xff0000)).size.width, 80);
    EXPECT_EQ(bounds_of(f.window(), rgb(0x0000ff)).left(), 80) << "the sibling moved over";
    // Beyond both boxes, which are 20 tall, so the hover ends and the width falls back to 50.
    f.move({200, 50});
    EXPECT_EQ(bounds_of(f.window(), rgb(0x0000ff)).left(), 50);
}

TEST(StateLooks, GroupAndActiveLooksChangeLayoutToo) {
    QtWindowTest f;
    f.open({300, 100}, [](Window&, App&) {
        return into_any(div().group("row").flex().w(px(200)).h(px(40)).child(
            div()
                .id("label")
                .h(px(20))
                .w(px(40))
                .bg(rgb(0x00ff00))
                .group_hover("row", [](StyleRefinement s) { return s.w(px(60)); })
                .active([](StyleRefinement s) { return s.h(px(30)); })));
    });
    // x = 150 is inside the 200-pixel group but past the 40-pixel label, so only the group's hover
    // can widen the label to 60.
    f.move({150, 10});
    EXPECT_EQ(bounds_of(f.window(), rgb(0x00ff00)).size.width, 60);
    // The label is now pressed itself: its active look raises the height from 20 to 30, and the
    // release undoes that.
    f.press({10, 10});
    EXPECT_EQ(bounds_of(f.window(), rgb(0x00ff00)).size.height, 30);
    f.release({10, 10});
    EXPECT_EQ(bounds_of(f.window(), rgb(0x00ff00)).size.height, 20);
}

// Neither box has an id, yet their pressed states must be kept apart: pressing one must not light
// up the other.
TEST(StateLooks, AnActiveLookNeedsNoElementId) {
    QtWindowTest f;
    f.open({200, 100}, [](Window&, App&) {
        return into_any(
            div()
                .flex()
                .child(div().size(px(40)).bg(rgb(0x112233)).active([](StyleRefinement s) {
                    return s.bg(rgb(0xaabbcc));
                }))
                .child(div().size(px(40)).bg(rgb(0x445566)).active([](StyleRefinement s) {
                    return s.bg(rgb(0xddeeff));
                })));
    });
    f.press({10, 10});
    Window& w = f.window();
    EXPECT_EQ(bounds_of(w, rgb(0xaabbcc)).size.width, 40) << "pressed";
    EXPECT_EQ(bounds_of(w, rgb(0x445566)).size.width, 40) << "the other is not";
    // The pointer is now over the second box, at 40 to 80, but the press began on the first, which
    // keeps the look.
    f.move({60, 10});
    EXPECT_EQ(bounds_of(w, rgb(0xaabbcc)).size.width, 40) << "stays active while held";
    // Empty bounds from bounds_of: the second box's active colour is nowhere in the scene.
    EXPECT_EQ(bounds_of(w, rgb(0xddeeff)).size.width, 0);
    f.release({60, 10});
    EXPECT_EQ(bounds_of(w, rgb(0x112233)).size.width, 40);
}

}  // namespace
}  // namespace kui
