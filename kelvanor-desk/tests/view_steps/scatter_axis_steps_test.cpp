#include "kelvanor-desk/widgets/scatter_axis_steps.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvanor::desk {
namespace {

TEST(ScatterAxisSteps, MarkersCycleAndCachesAreHandedOverOnce) {
    EXPECT_EQ(scatter_marker_shape(0), ScatterMarkerShape::circle);
    EXPECT_EQ(scatter_marker_shape(3), ScatterMarkerShape::diamond);
    EXPECT_EQ(scatter_marker_shape(4), ScatterMarkerShape::circle);

    std::vector<ScatterYAxis> axes(2);
    axes[0].traces = {{DataRange{0, 1}, DataRange{2, 3}}};
    const auto first = take_scatter_axis_caches(axes);
    ASSERT_EQ(first.size(), 2U);
    EXPECT_EQ(first[0].size(), 1U);
    EXPECT_TRUE(axes[0].traces.empty());
    const auto second = take_scatter_axis_caches(axes);
    EXPECT_TRUE(second[0].empty() && second[1].empty());
}

TEST(ScatterAxisSteps, TooltipEntriesAndStintLabelPositions) {
    const ScatterTooltipRow rows[] = {{std::nullopt, 3, "x"}, {"GPS / Speed", 1, "km/h"}};
    const auto entries = scatter_tooltip_entries(rows, 12.5);
    EXPECT_EQ(entries[0], (ScatterTooltipEntry{std::nullopt, 12.5, 0, ""}));
    EXPECT_EQ(entries[1], (ScatterTooltipEntry{"GPS / Speed", 12.5, 1, "km/h"}));

    const double values[] = {100.0, 0.0, 1.0};
    const traces::AxisScale log{.domain_start = 1,
                                .domain_end = 10000,
                                .range_start = 0,
                                .range_end = 200,
                                .inverted = false,
                                .logarithmic = true};
    const auto placed = stint_axis_label_positions(values, log);
    EXPECT_FLOAT_EQ(placed[0], 100.0F);  // the middle of four decades
    EXPECT_TRUE(std::isnan(placed[1]));
    EXPECT_FLOAT_EQ(placed[2], 0.0F);
    const traces::AxisScale flat{.domain_start = 10,
                                 .domain_end = 10,
                                 .range_start = 0,
                                 .range_end = 100,
                                 .inverted = false,
                                 .logarithmic = false};
    EXPECT_TRUE(std::isnan(stint_axis_label_positions(values, flat)[0]));
    const traces::AxisScale inverted{.domain_start = 0,
                                     .domain_end = 10,
                                     .range_start = 0,
                                     .range_end = 100,
                                     .inverted = true,
                                     .logarithmic = false};
    const double low[] = {0.0};
    EXPECT_FLOAT_EQ(stint_axis_label_positions(low, inverted)[0], 100.0F);
}

}  // namespace
}  // namespace kelvanor::desk
