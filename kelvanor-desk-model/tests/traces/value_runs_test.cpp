/*
 * Checks which points of a series matter for a visible range, and which x values end a run of
 * points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelvanor-desk-model/traces/value_runs.hpp"

namespace kelvanor::desk::traces {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The tests vary x alone, so the points share one y.
std::vector<SeriesPoint> points_at(std::vector<double> xs) {
    std::vector<SeriesPoint> points;
    for (const double x : xs)
        points.emplace_back(x, 1.0);
    return points;
}

TEST(ValueRuns, TheWindowKeepsOneNeighbourOnEachSideOfTheVisibleRange) {
    const auto points = points_at({0, 5, 12, 18, 25, 30});
    const PointSegment whole{0, 6};
    struct Case {
        double min;
        double max;
        PointSegment window;
    };
    // Windows are half-open index pairs. For 10 to 20 the points inside are 12 and 18, at indices
    // 2 and 3, and one neighbour on each side gives {1, 5}. Swapped limits give the same window,
    // and with a NaN minimum the range acts as 12 to 12.
    const Case cases[] = {
        {10, 20, {1, 5}},  {20, 10, {1, 5}}, {12, 18, {1, 5}},
        {nan, 12, {1, 4}}, {31, 40, {0, 0}}, {-9, -1, {0, 0}},  // wholly left or right
    };
    for (const Case& c : cases)
        EXPECT_EQ(segment_window(points, whole, visible_range(c.min, c.max)), c.window)
            << c.min << " " << c.max;
    // An empty segment stays empty and keeps its place.
    EXPECT_EQ(segment_window(points, {3, 3}, visible_range(0, 30)), (PointSegment{3, 3}));
}

TEST(ValueRuns, PointsWithoutAPositionBreakARun) {
    EXPECT_TRUE(breaks_value_run(nan, false));
    EXPECT_TRUE(breaks_value_run(inf, false));
    EXPECT_TRUE(breaks_value_run(-inf, false));
    EXPECT_FALSE(breaks_value_run(-1, false));
    EXPECT_FALSE(breaks_value_run(0, false));
    // With the flag set, zero and negative positions break the run as well.
    EXPECT_TRUE(breaks_value_run(0, true));
    EXPECT_TRUE(breaks_value_run(-1, true));
    EXPECT_FALSE(breaks_value_run(2, true));
}

}  // namespace
}  // namespace kelvanor::desk::traces
