#include "kelvanor-desk/track_editor/compass_badge.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk {
namespace {

struct ArrowCase {
    float degrees;
    kui::Point tip;  // in a 100 px square at the origin: k = 35 px from the centre (50, 50)
};

TEST(CompassBadge, TheArrowPointsNorthOfATurnedMap) {
    const kui::Bounds square{{0, 0}, {100, 100}};
    for (const ArrowCase c : {ArrowCase{90.f, {85, 50}}, ArrowCase{180.f, {50, 85}},
                              ArrowCase{-90.f, {15, 50}}, ArrowCase{360.f, {50, 15}}}) {
        SCOPED_TRACE(c.degrees);
        const auto arrow = compass_arrow(square, c.degrees);
        ASSERT_TRUE(arrow);
        EXPECT_NEAR((*arrow)[0].x, c.tip.x, 1e-3);
        EXPECT_NEAR((*arrow)[0].y, c.tip.y, 1e-3);
    }
    // Turned by 90 degrees: north on the right, the notch 0.45 k behind the centre, the barbs
    // 0.6 k to either side of the tail.
    const auto right = *compass_arrow(square, 90.f);
    EXPECT_NEAR(right[2].x, 50.f - 0.45f * 35.f, 1e-3);
    EXPECT_NEAR(right[1].x, 15.f, 1e-3);
    EXPECT_NEAR(right[1].y, 50.f + 0.6f * 35.f, 1e-3);
    EXPECT_NEAR(right[3].y, 50.f - 0.6f * 35.f, 1e-3);
    // A wide area takes its shorter side.
    const auto wide = *compass_arrow(kui::Bounds{{10, 0}, {200, 40}}, 90.f);
    EXPECT_NEAR(wide[0].x, 110.f + 0.35f * 40.f, 1e-3);
}

TEST(CompassBadge, AnUprightMapOrATurnThatIsNoNumberHasNone) {
    for (const float degrees : {0.f, -0.f, std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(compass_arrow(kui::Bounds{{0, 0}, {20, 20}}, degrees)) << degrees;
        EXPECT_FALSE(compass_badge(degrees).has_value()) << degrees;
    }
}

}  // namespace
}  // namespace kelvanor::desk
