/*
 * Checks the lookup of the scatter point under the pointer. A grid is built over the plot area
 * from points in pixels, each carrying an item number, and nearest then returns the item of the
 * best point within the radius. A predicate marks items as background, which lose to any other
 * item in reach.
 */
#include "kelvanor-desk-model/scatter/scatter_hover_grid.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

constexpr HoverGridArea plot{.left = 100, .top = 50, .width = 400, .height = 300};
constexpr float hit_radius = 8.0F;  // 8/14 of a 14 px rem

bool no_background(std::uint32_t) {
    return false;
}

// Builds a new grid for each query, with the same radius for building and searching. An empty
// answer means no point was in reach.
std::optional<std::uint32_t> hovered(
    const std::vector<HoverGridPoint>& points, float x, float y,
    const std::function<bool(std::uint32_t)>& background = no_background) {
    return ScatterHoverGrid::build(plot, hit_radius, points).nearest(x, y, hit_radius, background);
}

TEST(ScatterHoverGrid, APointIsInReachUpToTheHitRadius) {
    const std::vector<HoverGridPoint> points = {{{300, 200}, 0}};
    EXPECT_EQ(hovered(points, 308, 200), 0U) << "8 px away";
    EXPECT_FALSE(hovered(points, 308.1F, 200)) << "8.1 px away";
    EXPECT_EQ(hovered(points, 300, 192), 0U);
    EXPECT_FALSE(hovered({}, 300, 200));
}

TEST(ScatterHoverGrid, TheNearestPointWinsAndTheLaterOneOnATie) {
    const std::vector<HoverGridPoint> points = {
        {{300, 200}, 0}, {{305, 200}, 1}, {{302, 200}, 2}, {{302, 200}, 3}};
    EXPECT_EQ(hovered(points, 301.5F, 200), 3U) << "points 2 and 3 share a pixel: 3 is on top";
    EXPECT_EQ(hovered(points, 305, 201), 1U);
}

TEST(ScatterHoverGrid, SelectedLapsComeBeforeBackgroundLapsInReach) {
    // The predicate gets the item number carried by the point, not its index in the list; the
    // second list below gives both points item 0 for that reason.
    const auto background = [](std::uint32_t item) { return item == 0; };
    const std::vector<HoverGridPoint> points = {{{301, 200}, 0}, {{307, 200}, 1}};
    EXPECT_EQ(hovered(points, 300, 200, background), 1U)
        << "a selected point 7 px away over a background point 1 px away";
    const std::vector<HoverGridPoint> only_background = {{{301, 200}, 0}, {{303, 200}, 0}};
    EXPECT_EQ(hovered(only_background, 300, 200, background), 0U) << "the nearest background one";
}

TEST(ScatterHoverGrid, PointsOutsideThePlotAreNeverIndexed) {
    const std::vector<HoverGridPoint> points = {
        {{99, 200}, 0}, {{300, 49}, 1}, {{500.5F, 200}, 2}, {{100, 50}, 3}};
    // Cells are 8 px wide, so 400 px make 50 columns and 300 px make 37.5, rounded up to 38 rows.
    // Points on the left and top edges still belong to the plot.
    const auto grid = ScatterHoverGrid::build(plot, hit_radius, points);
    EXPECT_EQ(grid.cols(), 50U);
    EXPECT_EQ(grid.rows(), 38U);
    EXPECT_FALSE(grid.nearest(100, 200, hit_radius, no_background)) << "left of the plot";
    EXPECT_FALSE(grid.nearest(300, 50, hit_radius, no_background)) << "above the plot";
    EXPECT_EQ(grid.nearest(101, 51, hit_radius, no_background), 3U) << "the top-left corner";
}

TEST(ScatterHoverGrid, TheGridIsAtMost4096CellsASide) {
    // At 1 px per cell this width would need 100000 columns. The cap leaves 4096, so the point at
    // 4095.5 falls into the last column and the one at 4096.5 is not indexed.
    const HoverGridArea huge{.left = 0, .top = 0, .width = 100000, .height = 10};
    const std::vector<HoverGridPoint> points = {{{4095.5F, 5}, 0}, {{4096.5F, 5}, 1}};
    const auto grid = ScatterHoverGrid::build(huge, 1.0F, points);
    EXPECT_EQ(grid.cols(), ScatterHoverGrid::most_cells_per_side);
    EXPECT_EQ(grid.nearest(4095.5F, 5, 0.9F, no_background), 0U);
    EXPECT_FALSE(grid.nearest(4096.5F, 5, 0.4F, no_background)) << "beyond the last column";
}

}  // namespace
}  // namespace kelvanor::desk
