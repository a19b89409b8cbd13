// The chevron step shared by the program's views.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelvanor-desk/page/animation_steps.hpp"

namespace kelvanor::desk {
namespace {

TEST(AnimationSteps, TheChevronTurnsHalfATurnEitherWay) {
    EXPECT_EQ(chevron_rotation_radians(0, 180, 0), 0.0F);
    EXPECT_FLOAT_EQ(chevron_rotation_radians(0, 180, 0.5F), 1.5707964F);
    EXPECT_FLOAT_EQ(chevron_rotation_radians(0, 180, 1), 3.1415927F);
    EXPECT_EQ(chevron_rotation_radians(180, 0, 1), 0.0F);
}

}  // namespace
}  // namespace kelvanor::desk
