// The easing curve and the chevron step shared by the program's views.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelvanor-desk/page/animation_steps.hpp"

namespace kelvanor::desk {
namespace {

TEST(AnimationSteps, TheEasingCurveIsHeldToItsRangeAndPassesNaN) {
    struct Case {
        float t, eased;
    };
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{0.25F, 0.0625F}, Case{0.5F, 0.5F},
                          Case{0.75F, 0.9375F}, Case{1, 1}, Case{2, 1}}) {
        SCOPED_TRACE(c.t);
        EXPECT_FLOAT_EQ(ease_in_out_cubic(c.t), c.eased);
    }
    EXPECT_EQ(ease_in_out_cubic(0.5F), 0.5F) << "exactly";
    EXPECT_TRUE(std::isnan(ease_in_out_cubic(std::numeric_limits<float>::quiet_NaN())));
}

TEST(AnimationSteps, TheChevronTurnsHalfATurnEitherWay) {
    EXPECT_EQ(chevron_rotation_radians(0, 180, 0), 0.0F);
    EXPECT_FLOAT_EQ(chevron_rotation_radians(0, 180, 0.5F), 1.5707964F);
    EXPECT_FLOAT_EQ(chevron_rotation_radians(0, 180, 1), 3.1415927F);
    EXPECT_EQ(chevron_rotation_radians(180, 0, 1), 0.0F);
}

}  // namespace
}  // namespace kelvanor::desk
