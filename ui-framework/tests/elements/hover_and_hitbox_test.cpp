/*
 * Drives a test window with mouse events and reads back its scene, cursor and hitboxes to check
 * hover, visibility, keyed state and overlays. The closure given to open() builds the tree anew
 * for each frame, so a captured variable changed between draws takes effect at the next one. The
 * simulate calls leave a fresh frame behind and the scene can be read straight after them, while
 * dispatch_mouse_move on the window only marks that a frame is needed. The first quad in a scene
 * is the window's own background, which is why the checks count from index 1.
 */
#include <gtest/gtest.h>

#include "elements/support.hpp"

using namespace kui;
using kui::testing::open;

namespace {

Hsla red() {
    return rgb(0xff0000);
}
Hsla blue() {
    return rgb(0x0000ff);
}
Hsla green() {
    return rgb(0x00ff00);
}

// The background colours of the quads painted in the last frame, after the window's own.
std::vector<Hsla> backgrounds(Window& w) {
    std::vector<Hsla> out;
    auto quads = w.scene().all<QuadPrimitive>();
    // With an empty scene the size is 0 and the loop does not run. Quads without a background are
    // passed over, so the result may be shorter than the quad list.
    for (std::size_t i = 1; i < quads.size(); ++i)
        if (quads[i]->background)
            out.push_back(*quads[i]->background);
    return out;
}

}  // namespace

TEST(Hover, HoverStyleAppliesOnlyWhileTheMouseIsOver) {
    TestApp t;
    auto h = open(t, {200, 100}, [](Window&, App&) {
        return into_any(div().size_full().child(div().id("box").w(px(50)).h(px(50)).bg(red()).hover(
            [](StyleRefinement s) { return s.bg(blue()); })));
    });
    t.draw(h);
    EXPECT_EQ(backgrounds(t.window(h)), (std::vector<Hsla>{red()}));
    t.simulate_mouse_move(h, {10, 10});
    EXPECT_EQ(backgrounds(t.window(h)), (std::vector<Hsla>{blue()}));
    // The box ends at x = 50, so this leaves it and the plain colour must return.
    t.simulate_mouse_move(h, {60, 10});
    EXPECT_EQ(backgrounds(t.window(h)), (std::vector<Hsla>{red()}));
}

TEST(Hover, HoverAsksForAFrameOnlyWhenTheHoveredSetChanges) {
    TestApp t;
    auto h = open(t, {200, 100}, [](Window&, App&) {
        return into_any(
            div().w(px(50)).h(px(50)).hover([](StyleRefinement s) { return s.bg(blue()); }));
    });
    t.draw(h);
    Window& w = t.window(h);
    // Goes straight to the window, because simulate_mouse_move would also draw the frame and so
    // hide whether one was asked for.
    w.dispatch_mouse_move({{10, 10}, std::nullopt, {}});
    EXPECT_TRUE(w.needs_draw());
    // Clears the pending request, so that the next check sees only what the second move asks for.
    t.draw(h);
    w.dispatch_mouse_move({{12, 12}, std::nullopt, {}});
    EXPECT_FALSE(w.needs_draw());
}

TEST(Hover, TopmostHitboxBlocksThoseBelowWhenAskedTo) {
    TestApp t;
    // Each frame inserts its hitboxes again and overwrites these, so the checks below use those of
    // the last frame drawn.
    std::optional<Hitbox> under, over;
    auto h = open(t, {200, 200}, [&](Window&, App&) {
        return into_any(div()
                            .size_full()
                            .relative_position()
                            .child(canvas(
                                       [&](Bounds, Window& w, App&) {
                                           under = w.insert_hitbox({{0, 0}, {100, 100}});
                                       },
                                       nullptr)
                                       .size_full())
                            .child(canvas(
                                       [&](Bounds, Window& w, App&) {
                                           over = w.insert_hitbox({{50, 50}, {100, 100}},
                                                                  HitboxBehavior::block_mouse);
                                       },
                                       nullptr)
                                       .absolute()
                                       .size_full()));
    });
    t.simulate_mouse_move(h, {20, 20});
    EXPECT_TRUE(t.window(h).is_hovered(*under));
    EXPECT_FALSE(t.window(h).is_hovered(*over));
    // The point lies in both boxes, 0 to 100 and 50 to 150. The later one blocks the mouse, so the
    // one below is not hovered although it contains the point.
    t.simulate_mouse_move(h, {70, 70});
    EXPECT_FALSE(t.window(h).is_hovered(*under));
    EXPECT_TRUE(t.window(h).is_hovered(*over));
}

TEST(Hover, HitboxesAreClippedByOverflowHidden) {
    TestApp t;
    auto h = open(t, {200, 200}, [](Window&, App&) {
        // flex_none keeps the child at 100 px instead of letting it shrink to its 40 px parent, so
        // that (80, 20) is inside the child's own box and only the clip can rule it out.
        return into_any(div().w(px(40)).h(px(40)).overflow_hidden().child(
            div().flex_none().w(px(100)).h(px(100)).bg(red()).hover(
                [](StyleRefinement s) { return s.bg(blue()); })));
    });
    t.simulate_mouse_move(h, {80, 20});  // over the child, outside its clipping parent
    EXPECT_EQ(backgrounds(t.window(h)), (std::vector<Hsla>{red()}));
    t.simulate_mouse_move(h, {20, 20});
    EXPECT_EQ(backgrounds(t.window(h)), (std::vector<Hsla>{blue()}));
}

TEST(Hover, GroupHoverFollowsTheNamedAncestor) {
    TestApp t;
    auto h = open(t, {200, 100}, [](Window&, App&) {
        // Behind 10 px of padding the child covers 10 to 20 each way, so (80, 30) is over the 100
        // by 40 row alone.
        return into_any(div().size_full().items_start().child(
            div().group("row").w(px(100)).h(px(40)).p(px(10)).child(
                div().w(px(10)).h(px(10)).bg(red()).group_hover(
                    "row", [](StyleRefinement s) { return s.bg(green()); }))));
    });
    t.simulate_mouse_move(h, {80, 30});  // inside the row, not over the child
    EXPECT_EQ(backgrounds(t.window(h)), (std::vector<Hsla>{green()}));
    t.simulate_mouse_move(h, {150, 30});
    EXPECT_EQ(backgrounds(t.window(h)), (std::vector<Hsla>{red()}));
}

// An invisible box keeps its place but is not there for the pointer: what lies beneath it is
// hovered and pressed, and nothing of it is painted.
TEST(Visibility, AnInvisibleBoxIsNeitherPaintedNorHitTested) {
    TestApp t;
    int pressed = 0;
    auto h = open(t, {200, 100}, [&](Window&, App&) {
        // The invisible box comes later and covers the same 50 by 50 px as the green one, so it
        // would take both the hover and the press if it had a hitbox. Its red child has no
        // invisible() of its own and must vanish with it.
        return into_any(
            div()
                .size_full()
                .relative_position()
                .child(div().w(px(50)).h(px(50)).bg(green()).hover(
                    [](StyleRefinement s) { return s.bg(blue()); }))
                .child(div()
                           .absolute()
                           .top(px(0))
                           .left(px(0))
                           .w(px(50))
                           .h(px(50))
                           .bg(red())
                           .invisible()
                           .on_mouse_down(MouseButton::left,
                                          [&](const MouseDownEvent&, Window&, App&) { ++pressed; })
                           .child(div().w(px(20)).h(px(20)).bg(red()))));
    });
    t.simulate_mouse_move(h, {10, 10});
    EXPECT_EQ(backgrounds(t.window(h)), (std::vector<Hsla>{blue()})) << "the box beneath";
    t.simulate_mouse_down(h, {10, 10});
    t.simulate_mouse_up(h, {10, 10});
    EXPECT_EQ(pressed, 0);
}

// A group hover shows an invisible box; it needs an id, as the choice is made before the frame's
// hitboxes exist.
TEST(Visibility, AGroupHoverShowsAnInvisibleBox) {
    TestApp t;
    auto h = open(t, {200, 100}, [](Window&, App&) {
        return into_any(div().size_full().items_start().child(
            div().group("row").w(px(100)).h(px(40)).p(px(10)).child(
                div().id("shown").w(px(10)).h(px(10)).bg(red()).invisible().group_hover(
                    "row", [](StyleRefinement s) { return s.visible(); }))));
    });
    // Ends away from the row again, so the box must also go back to being hidden.
    for (const bool over : {false, true, false}) {
        t.simulate_mouse_move(h, over ? Point{80, 30} : Point{150, 30});
        // The choice to show the box comes before the new frame's hitboxes, so one more frame is
        // drawn after the move to let it settle.
        t.draw(h);
        EXPECT_EQ(backgrounds(t.window(h)), over ? std::vector<Hsla>{red()} : std::vector<Hsla>{})
            << (over ? "over the row" : "away from it");
    }
}

TEST(Hover, ActiveStyleWhilePressedAndCursorOfTheTopmost) {
    TestApp t;
    // The root and the button ask for different cursors, so the one in force tells which of them
    // is topmost under the mouse.
    auto h = open(t, {200, 100}, [](Window&, App&) {
        return into_any(
            div()
                .size_full()
                .cursor(CursorStyle::crosshair)
                .child(div().id("button").w(px(50)).h(px(50)).bg(red()).cursor_pointer().active(
                    [](StyleRefinement s) { return s.bg(blue()); })));
    });
    t.simulate_mouse_move(h, {10, 10});
    EXPECT_EQ(t.window(h).cursor_style(), CursorStyle::pointing_hand);
    t.simulate_mouse_down(h, {10, 10});
    EXPECT_EQ(backgrounds(t.window(h)), (std::vector<Hsla>{blue()}));
    t.simulate_mouse_up(h, {10, 10});
    EXPECT_EQ(backgrounds(t.window(h)), (std::vector<Hsla>{red()}));
    t.simulate_mouse_move(h, {100, 10});
    EXPECT_EQ(t.window(h).cursor_style(), CursorStyle::crosshair);
}

TEST(ElementState, KeyedStateLastsWhileTheElementIsDrawn) {
    TestApp t;
    bool show = true;
    int made = 0;
    std::vector<int> seen;
    auto h = open(t, {100, 100}, [&](Window&, App&) {
        Div root = div();
        if (show)
            root.child(canvas(
                [&](Bounds, Window& w, App&) {
                    // The initialiser runs only when no state is kept under this id: it counts
                    // itself in made and starts the value at 0. The reference is to the stored
                    // value, so ++n carries over and the next frame turns 1 into 2.
                    int& n = w.element_state<int>(ElementId("counter"), [&] { return ++made, 0; });
                    seen.push_back(++n);
                },
                nullptr));
        return into_any(std::move(root).id("root"));
    });
    t.draw(h);
    t.draw(h);
    show = false;
    t.draw(h);  // not asked for this frame: dropped at the end of the next
    show = true;
    t.draw(h);
    t.draw(h);
    // The frame without the counter ends its state, so the count starts again at 1 and the
    // initialiser has run twice.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(made, 2);
}

TEST(Overlays, AnchoredStaysInsideTheWindowAndDeferredPaintsLast) {
    TestApp t;
    Anchored* placed = nullptr;
    auto h = open(t, {200, 100}, [&](Window&, App&) {
        auto menu =
            anchored().position({190, 90}).margin(4).child(div().w(px(60)).h(px(30)).bg(blue()));
        return into_any(div()
                            .size_full()
                            .child(deferred(std::move(menu)))
                            .child(div().w(px(20)).h(px(20)).bg(red())));
    });
    t.draw(h);
    auto quads = t.window(h).scene().all<QuadPrimitive>();
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(*quads[1]->background, red());  // the overlay comes after its later sibling
    EXPECT_EQ(*quads[2]->background, blue());
    // Placed at (190, 90), the 60 by 30 box would reach 250 and 120. It is moved back to end 4 px
    // inside the window: 200 - 4 - 60 = 136 and 100 - 4 - 30 = 66.
    EXPECT_EQ(quads[2]->bounds, (Bounds{{136, 66}, {60, 30}}));
    (void)placed;
}

// Kept the margin inside every edge, or snapped into the window: moved back from the far edge,
// and to the margin at the near edge only when it would start outside the window.
TEST(Overlays, AnchoredKeepsItsMarginOrSnapsIntoTheWindow) {
    struct Case {
        const char* name;
        float x;  // where the 60 px box would start in the 200 px window; margin 8
        // The expected left edge without and with snapping. Starting at 3, the box is pushed to
        // the margin of 8 when clamped but stays when snapped, as it is already inside the window.
        // Past the right edge both give 200 - 8 - 60 = 132.
        float clamped, snapped;
    };
    const Case cases[] = {
        {"inside the margin at the left", 3, 8, 3},
        {"left of the window", -5, 8, 8},
        {"past the right edge", 180, 132, 132},
        {"in the middle", 50, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool snap : {false, true}) {
            TestApp t;
            auto h = open(t, {200, 100}, [&](Window&, App&) {
                auto box = anchored().position({c.x, 0}).margin(8);
                if (snap)
                    box.snap_to_window();
                return into_any(div().size_full().child(
                    std::move(box).child(div().w(px(60)).h(px(60)).bg(blue()))));
            });
            t.draw(h);
            const auto quads = t.window(h).scene().all<QuadPrimitive>();
            ASSERT_EQ(quads.size(), 2u);
            EXPECT_EQ(quads[1]->bounds.origin.x, snap ? c.snapped : c.clamped) << snap;
        }
    }
    // A box wider than the window starts at the margin either way.
    TestApp t;
    auto h = open(t, {200, 100}, [&](Window&, App&) {
        return into_any(
            div().size_full().child(anchored().position({20, 0}).margin(8).snap_to_window().child(
                div().w(px(300)).h(px(20)).bg(blue()))));
    });
    t.draw(h);
    // Fitting the right edge would put the start at 200 - 8 - 300 = -108, so the near margin has
    // to win.
    EXPECT_EQ(t.window(h).scene().all<QuadPrimitive>()[1]->bounds.origin.x, 8);
}

TEST(Overlays, AnchorCornersPlaceTheBox) {
    TestApp t;
    // Captured by reference and read while the tree is built, so the loop must set it before each
    // draw.
    Corner corner = Corner::top_left;
    auto h = open(t, {300, 300}, [&](Window&, App&) {
        return into_any(div().size_full().child(anchored()
                                                    .position({100, 100})
                                                    .anchor(corner)
                                                    .child(div().w(px(40)).h(px(20)).bg(blue()))));
    });
    // The named corner of the 40 by 20 box lands on (100, 100), so for bottom_right the origin is
    // 100 - 40 = 60 and 100 - 20 = 80. The 300 px window leaves room around each placement, so the
    // box is not moved to fit.
    struct Case {
        Corner corner;
        Point origin;
    };
    for (auto c : {Case{Corner::top_left, {100, 100}}, Case{Corner::top_right, {60, 100}},
                   Case{Corner::bottom_left, {100, 80}}, Case{Corner::bottom_right, {60, 80}}}) {
        corner = c.corner;
        t.draw(h);
        auto quads = t.window(h).scene().all<QuadPrimitive>();
        ASSERT_EQ(quads.size(), 2u);
        EXPECT_EQ(quads[1]->bounds.origin, c.origin);
    }
}

TEST(Overlays, DeferredElementsPaintInPriorityOrder) {
    TestApp t;
    // The tree order is red, green, blue and the paint order is the reverse: the plain child
    // first, then the deferred ones by rising priority, which leaves the highest on top.
    auto h = open(t, {100, 100}, [](Window&, App&) {
        return into_any(div()
                            .size_full()
                            .child(deferred(div().w(px(10)).h(px(10)).bg(red())).priority(2))
                            .child(deferred(div().w(px(10)).h(px(10)).bg(green())).priority(1))
                            .child(div().w(px(10)).h(px(10)).bg(blue())));
    });
    t.draw(h);
    EXPECT_EQ(backgrounds(t.window(h)), (std::vector<Hsla>{blue(), green(), red()}));
}
