/*
 * Checks that marker shapes repeat every four indices: 3 still gives the diamond and 4 starts
 * again at the circle.
 */
#include "kelvanor-desk/widgets/scatter/scatter_axis_steps.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(ScatterAxisSteps, MarkersCycleThroughTheFourShapes) {
    EXPECT_EQ(scatter_marker_shape(0), ScatterMarkerShape::circle);
    EXPECT_EQ(scatter_marker_shape(3), ScatterMarkerShape::diamond);
    EXPECT_EQ(scatter_marker_shape(4), ScatterMarkerShape::circle);
}

}  // namespace
}  // namespace kelvanor::desk
