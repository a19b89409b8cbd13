/*
 * Checks that hits are tested against the part of a view's recorded rectangle inside its mask,
 * while the rectangle itself is handed back whole.
 */
#include "kelvanor-desk/page/view_bounds.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// View ids are unique to each test, since the registry lives for the whole run.
TEST(ViewBounds, AViewIsHitOnlyOnItsVisiblePart) {
    constexpr kui::EntityId view = 0x5157'0001;
    EXPECT_FALSE(ViewBounds::bounds(view)) << "never painted";
    EXPECT_FALSE(ViewBounds::contains(view, 10, 10));

    // Origin (10, 10) and size 100 by 50 put the right edge at x = 110 and the bottom edge at y =
    // 60.
    const kui::Bounds rect{{10, 10}, {100, 50}};
    ViewBounds::record(view, rect, {{0, 0}, {800, 600}});
    EXPECT_EQ(ViewBounds::bounds(view), rect);
    EXPECT_TRUE(ViewBounds::contains(view, 10, 10)) << "left and top edges are inside";
    EXPECT_FALSE(ViewBounds::contains(view, 110, 30)) << "the right edge is not";
    EXPECT_FALSE(ViewBounds::contains(view, 50, 60)) << "the bottom edge is not";

    ViewBounds::record(view, rect, {{300, 300}, {50, 50}});
    EXPECT_FALSE(ViewBounds::contains(view, 50, 30)) << "masked away entirely";
    EXPECT_EQ(ViewBounds::bounds(view), rect) << "the rectangle itself stays unclipped";
}

}  // namespace
}  // namespace kelvanor::desk
