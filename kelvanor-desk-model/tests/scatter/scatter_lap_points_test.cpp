/*
 * Follows a lap's scatter points from pairing to drawing: two timed series are joined into points,
 * an entry keeps those points with their bounds and the first index changed, and thinning cuts
 * them down to a budget. The entry is updated by replacing its tail, so the tests check that
 * bounds and dirty index agree with the points after each replacement. Most inputs come from a
 * simple ramp whose extremes can be worked out by hand.
 */
#include "kelvanor-desk-model/scatter/scatter_lap_points.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "support/timed_series.hpp"

namespace kelvanor::desk {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using testing::pair_timed_series;
using testing::TimedValue;

std::vector<double> times_of(const std::vector<ScatterSample>& points) {
    std::vector<double> times;
    for (const auto& p : points)
        times.push_back(p.carried);
    return times;
}

// Point i has the time first_time + i, x = i and y = 2i - 3, so all three rise together and the
// extremes lie at the two ends.
std::vector<ScatterSample> ramp(std::size_t n, double first_time = 0.0) {
    std::vector<ScatterSample> points;
    for (std::size_t i = 0; i < n; ++i)
        points.push_back({first_time + static_cast<double>(i), static_cast<double>(i),
                          static_cast<double>(i) * 2.0 - 3.0});
    return points;
}

TEST(ScatterPairing, OnlyInstantsBothSeriesHaveWithFiniteValuesBecomePoints) {
    struct Case {
        const char* name;
        std::vector<TimedValue> x;
        std::vector<TimedValue> y;
        std::vector<double> times;
    };
    // The first case is used again by its index after the loop, so it has to stay first.
    const std::vector<Case> cases = {
        {"times only one series has are skipped",
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}},
         {{1, 10}, {2, 20}, {4, 40}},
         {1, 2}},
        {"a NaN pair is dropped and the next pair still matches",
         {{0, nan}, {1, 2}},
         {{0, 5}, {1, 6}},
         {1}},
        {"an infinite Y value is dropped",
         {{0, 1}, {1, 2}},
         {{0, std::numeric_limits<double>::infinity()}, {1, 6}},
         {1}},
        {"-0 and +0 are different instants", {{-0.0, 1}}, {{0.0, 1}}, {}},
        {"an empty series gives nothing", {}, {{0, 1}}, {}},
    };
    for (const Case& c : cases) {
        const auto points = pair_timed_series(c.x, c.y);
        EXPECT_EQ(times_of(points), c.times) << c.name;
    }
    const auto points = pair_timed_series(cases[0].x, cases[0].y);
    ASSERT_EQ(points.size(), 2U);
    // The second point is the instant 2, which is index 2 in X but index 1 in Y; 3 and 20 show
    // that the values are matched by time and not by position.
    EXPECT_EQ(points[1].x, 3.0);
    EXPECT_EQ(points[1].y, 20.0);
}

// Plain < treats -0 and +0 as equal, but this order puts -0 first. Equal times are not before each
// other, which is how pairing can tell a match.
TEST(ScatterPairing, TimesCompareInTheTotalOrder) {
    EXPECT_TRUE(time_before(-0.0, 0.0));
    EXPECT_FALSE(time_before(0.0, -0.0));
    EXPECT_TRUE(time_before(-std::numeric_limits<double>::infinity(), -1e300));
    EXPECT_TRUE(time_before(-2.0, -1.0));
    EXPECT_TRUE(time_before(1.0, 2.0));
    EXPECT_FALSE(time_before(2.0, 2.0));
}

TEST(LapPointEntry, BoundsFollowThePointsThroughTailReplacements) {
    // More than one block of points, so that the kept prefix and the scanned tail both count.
    auto entry = LapPointEntry::build({1, 1}, ramp(1000));
    ASSERT_TRUE(entry.bounds());
    EXPECT_EQ(*entry.bounds(), (ScatterPointBounds{0, 999, -3, 1995}));
    EXPECT_EQ(entry.dirty_from, 0U);
    // Clears the mark as if the points had been taken up. Left at 0, it would hide the 600
    // expected below, because the smaller index is kept.
    entry.dirty_from.reset();

    // The tail from 600 on is rewritten with lower values; the old maximum leaves.
    const std::vector<ScatterSample> revised = {{600, -50, 7}, {601, 20, -9}};
    entry.replace_points_from(600, revised);
    EXPECT_EQ(entry.points().size(), 602U);
    EXPECT_EQ(entry.dirty_from, 600U);
    // The bounds have to combine the 600 kept points with the two new ones. The largest y comes
    // from the kept part, 2 * 599 - 3 = 1195, while the lowest x and y come from the new tail.
    const std::vector<ScatterSample> kept(entry.points().begin(), entry.points().begin() + 600);
    double y_max = -3;
    for (const auto& p : kept)
        y_max = std::max(y_max, p.y);
    EXPECT_EQ(*entry.bounds(), (ScatterPointBounds{-50, 599, -9, y_max}));

    // A later replacement at a higher index keeps the smaller dirty index.
    entry.replace_points_from(602, revised);
    EXPECT_EQ(entry.dirty_from, 600U);
    // Replacing from 0 with nothing empties the entry. It then has no bounds at all instead of a
    // span of zeros, and the dirty index drops to 0.
    entry.replace_points_from(0, {});
    EXPECT_FALSE(entry.bounds());
    EXPECT_EQ(entry.dirty_from, 0U);
}

TEST(LapPointEntry, ReplacingFromThreeOfFivePointsKeepsFive) {
    auto entry =
        LapPointEntry::build({}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 30, 30}, {4, 40, 40}});
    entry.dirty_from.reset();
    const std::vector<ScatterSample> fresh = {{3, 3, 3}, {4, 4, 4}};
    // The new tail is as long as the old one, so the size alone cannot show the change. The old
    // maximum of 40 has to give way to 4.
    entry.replace_points_from(3, fresh);
    EXPECT_EQ(entry.points().size(), 5U);
    EXPECT_EQ(*entry.bounds(), (ScatterPointBounds{0, 4, 0, 4}));
    EXPECT_EQ(entry.dirty_from, 3U);
}

TEST(LapPointEntry, TheYRangeOfALogarithmicAxisStartsAboveZero) {
    const auto negative = LapPointEntry::build({}, {{0, 1, -2}, {1, 2, 0}});
    EXPECT_FALSE(negative.y_range(true)) << "no y above 0";
    EXPECT_EQ(negative.y_range(false), (ScatterValueSpan{-2, 0}));
    const auto mixed = LapPointEntry::build({}, {{0, 1, -2}, {1, 2, 0.5}, {2, 3, 4}});
    EXPECT_EQ(mixed.y_range(true), (ScatterValueSpan{0.5, 4}));
    EXPECT_FALSE(LapPointEntry::build({}, {}).y_range(false));
}

TEST(LapPointEntry, PointsBeforeATimeAreFoundByTheirTimes) {
    // The times run from 100 to 109. The count is strict, so a point exactly at 100 is not before
    // 100, and 104.5 has the five points 100 to 104 before it.
    const auto entry = LapPointEntry::build({}, ramp(10, 100));
    EXPECT_EQ(entry.points_before(100), 0U);
    EXPECT_EQ(entry.points_before(104.5), 5U);
    EXPECT_EQ(entry.points_before(1e9), 10U);
}

TEST(ThinPoints, TakesPowerOfTwoStepsEndingOnTheLastPoint) {
    struct Case {
        std::size_t n;
        std::size_t budget;
        std::vector<double> times;
    };
    // With 10 points and a budget of 4 the step is 4, giving 0, 4 and 8, and the last point 9
    // follows after a shorter step. Inputs that fit the budget come back whole.
    const std::vector<Case> cases = {
        {10, 4, {0, 4, 8, 9}}, {100, 8, {0, 16, 32, 48, 64, 80, 96, 99}},
        {3, 4, {0, 1, 2}},     {4, 4, {0, 1, 2, 3}},
        {5, 4, {0, 2, 3, 4}},  // stride 1, the first step two long
    };
    for (const Case& c : cases) {
        const auto points = ramp(c.n);
        const auto thinned = thin_points(points, c.budget);
        EXPECT_EQ(times_of(thinned), c.times) << "n " << c.n << " budget " << c.budget;
    }
    const auto whole = ramp(selected_lap_point_budget);
    EXPECT_EQ(thin_points(whole, selected_lap_point_budget).size(), selected_lap_point_budget);
    // Far above the budget the result has to use it in full and still keep both ends, so that the
    // drawn lap starts and stops where the recorded one does.
    const auto many = ramp(216000);
    const auto thinned = thin_points(many, selected_lap_point_budget);
    EXPECT_EQ(thinned.size(), selected_lap_point_budget);
    EXPECT_EQ(thinned.front().carried, 0.0);
    EXPECT_EQ(thinned.back().carried, 215999.0);
}

}  // namespace
}  // namespace kelvanor::desk
