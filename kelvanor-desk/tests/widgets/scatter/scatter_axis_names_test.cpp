/*
 * Checks where axis names are placed inside a scatter plot, using boxes computed by hand. Names of
 * the Y axes stack down from the top left corner and the X name sits at the bottom right, giving
 * way when it would come too close to a Y name.
 */
#include "kelvanor-desk/widgets/scatter/scatter_axis_names.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

constexpr float rem = 14.0F;  // one design pixel is one pixel
constexpr float line = 14.0F;

TEST(ScatterAxisNames, YNamesStackFromTheTopLeftUntilOneDoesNotFit) {
    const kui::Bounds plot{{100, 50}, {200, 30}};
    // The first box covers y 54 to 68. A second 14 px line would end at 82 or lower, past the
    // plot's bottom edge at 80.
    const auto boxes = place_scatter_axis_names(plot, rem, line, {50, 40, 30}, 0, std::nullopt);
    ASSERT_EQ(boxes.y.size(), 1U) << "the second name would reach below the plot";
    EXPECT_EQ(boxes.y[0], (kui::Bounds{{104, 54}, {50, 14}}));
    const kui::Bounds tall{{100, 50}, {200, 100}};
    const auto legend =
        place_scatter_axis_names(tall, rem, line, {50, 500, 30}, line, std::nullopt);
    ASSERT_EQ(legend.y.size(), 1U) << "a name too wide drops it and every later one";
    EXPECT_EQ(legend.y[0].size.width, 64.0F) << "the marker slot is one line wide";
}

TEST(ScatterAxisNames, TheXNameSitsBottomRightClearOfTheYNames) {
    const kui::Bounds plot{{0, 0}, {200, 100}};
    const ScatterXName x{.width = 60, .line_height = 14};
    const auto alone = place_scatter_axis_names(plot, rem, line, {}, 0, x);
    ASSERT_TRUE(alone.x);
    EXPECT_EQ(*alone.x, (kui::Bounds{{136, 85}, {60, 14}}));
    // A Y name reaching into the 2 px margin around the X name's box keeps it from being drawn.
    const kui::Bounds short_plot{{0, 0}, {200, 34}};
    // The Y name covers y 4 to 18 and the X name would cover 19 to 33, so only the 2 px margin
    // makes them collide.
    const auto crowded = place_scatter_axis_names(short_plot, rem, line, {190}, 0, x);
    ASSERT_EQ(crowded.y.size(), 1U);
    EXPECT_FALSE(crowded.x);
    const auto wide = place_scatter_axis_names(plot, rem, line, {}, 0,
                                               ScatterXName{.width = 300, .line_height = 14});
    EXPECT_FALSE(wide.x) << "a name wider than the plot is not drawn";
}

}  // namespace
}  // namespace kelvanor::desk
