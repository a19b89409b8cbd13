#include "kelvanor-desk/plot/plot_row_overlay.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvanor::desk {
namespace {

TEST(PlotRowOverlay, RangeLengthsReadInTheAxisUnit) {
    EXPECT_EQ(range_length_text(120.0, true, UnitSet::Metric), "120.00m");
    EXPECT_EQ(range_length_text(120.0, true, UnitSet::Imperial), "393.70 ft");
    EXPECT_EQ(range_length_text(2.0, false, UnitSet::Metric), "2.000s");
    EXPECT_EQ(range_length_text(2.0, false, UnitSet::Imperial), "2.000s");
    EXPECT_EQ(range_length_text(12.34, true, UnitSet::Metric), "12.34m");
}

TEST(PlotRowOverlay, TheRangeIsClippedToThePlottingAreaAndNeedsFourPixels) {
    const OverlayGeometry geometry{.plot_left = 10, .plot_width = 200, .x_min = 0, .x_max = 100};
    const auto inside = visible_range_span(geometry, 10, 20, 4);
    ASSERT_TRUE(inside);
    EXPECT_FLOAT_EQ(inside->a, 30);
    EXPECT_FLOAT_EQ(inside->b, 50);
    const auto beyond = visible_range_span(geometry, -50, 150, 4);
    ASSERT_TRUE(beyond);
    EXPECT_FLOAT_EQ(beyond->a, 10);
    EXPECT_FLOAT_EQ(beyond->b, 210);
    EXPECT_FALSE(visible_range_span(geometry, 10, 11, 4)) << "2 px wide";
    EXPECT_FALSE(visible_range_span(geometry, 150, 180, 4)) << "right of the view";
    const OverlayGeometry no_bounds{.plot_left = 10, .plot_width = 200, .x_min = 5, .x_max = 5};
    EXPECT_FALSE(visible_range_span(no_bounds, 0, 10, 4));
    EXPECT_TRUE(std::isnan(no_bounds.project(1)));
}

TEST(PlotRowOverlay, TheReadoutStandsBesideTheRangeEndOnTheRoomierSide) {
    const OverlayGeometry geometry{.plot_left = 10, .plot_width = 200, .x_min = 0, .x_max = 100};
    const ReadoutAnchor right_half = readout_anchor(geometry, 80, 4);  // ends at x = 170
    ASSERT_TRUE(right_half.right);
    EXPECT_FALSE(right_half.left);
    EXPECT_FLOAT_EQ(*right_half.right, 210 - 170 + 4);
    const ReadoutAnchor left_half = readout_anchor(geometry, 20, 4);  // ends at x = 50
    ASSERT_TRUE(left_half.left);
    EXPECT_FLOAT_EQ(*left_half.left, 50 - 10 + 4);
    EXPECT_FLOAT_EQ(*readout_anchor(geometry, 500, 4).right, 4) << "clipped to the right edge";
}

}  // namespace
}  // namespace kelvanor::desk
