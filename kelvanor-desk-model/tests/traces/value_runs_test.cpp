#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelvanor-desk-model/traces/value_runs.hpp"

namespace kelvanor::desk::traces {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::vector<SeriesPoint> points_at(std::vector<double> xs, std::vector<double> ys = {}) {
    std::vector<SeriesPoint> points;
    for (std::size_t i = 0; i < xs.size(); ++i)
        points.emplace_back(xs[i], i < ys.size() ? ys[i] : 1.0);
    return points;
}

// Each run as the x values of its points.
std::vector<std::vector<double>> runs_of(const std::vector<SeriesPoint>& points,
                                         std::vector<PointSegment> segments, double min, double max,
                                         bool logarithmic) {
    std::vector<std::vector<double>> runs;
    split_value_runs(points, segments, min, max, logarithmic,
                     [&](std::span<const SeriesPoint> run) {
                         EXPECT_FALSE(run.empty());
                         auto& xs = runs.emplace_back();
                         for (const auto& p : run)
                             xs.push_back(p.first);
                     });
    return runs;
}

TEST(ValueRuns, TheWindowKeepsOneNeighbourOnEachSideOfTheVisibleRange) {
    const auto points = points_at({0, 5, 12, 18, 25, 30});
    using Runs = std::vector<std::vector<double>>;
    EXPECT_EQ(runs_of(points, {{0, 6}}, 10, 20, false), (Runs{{5, 12, 18, 25}}));
    EXPECT_EQ(runs_of(points, {{0, 6}}, 20, 10, false), (Runs{{5, 12, 18, 25}}));
    EXPECT_EQ(runs_of(points, {{0, 6}}, 12, 18, false), (Runs{{5, 12, 18, 25}}));
    EXPECT_EQ(runs_of(points, {{0, 6}}, nan, 12, false), (Runs{{5, 12, 18}}));
    EXPECT_TRUE(runs_of(points, {{0, 6}}, 31, 40, false).empty());  // wholly to the left
    EXPECT_TRUE(runs_of(points, {{0, 6}}, -9, -1, false).empty());  // wholly to the right
    EXPECT_TRUE(runs_of(points, {}, 0, 30, false).empty());
    EXPECT_TRUE(runs_of(points, {{3, 3}}, 0, 30, false).empty());
}

TEST(ValueRuns, PointsWithoutAPositionBreakRunsAndNoRunIsEmpty) {
    struct Case {
        std::vector<double> ys;
        bool logarithmic;
        std::vector<std::vector<double>> runs;  // by x = index
    };
    const Case cases[] = {
        {{1, 2, nan, 3, 4}, false, {{0, 1}, {3, 4}}},
        {{1, 2, inf, 3, 4}, false, {{0, 1}, {3, 4}}},
        {{5, 0, -1, 2}, true, {{0}, {3}}},
        {{5, 0, -1, 2}, false, {{0, 1, 2, 3}}},
        {{nan, 1, -inf, nan, 2, nan}, false, {{1}, {4}}},
        {{nan, nan}, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<double> xs;
        for (std::size_t i = 0; i < c.ys.size(); ++i)
            xs.push_back(static_cast<double>(i));
        const auto points = points_at(xs, c.ys);
        EXPECT_EQ(runs_of(points, {{0, points.size()}}, 0, 10, c.logarithmic), c.runs);
    }
}

TEST(ValueRuns, ARunNeverCrossesIntoTheNextSegment) {
    const auto points = points_at({0, 1, 2, 3, 4, 5});
    EXPECT_EQ(runs_of(points, {{0, 3}, {3, 6}}, 0, 5, false),
              (std::vector<std::vector<double>>{{0, 1, 2}, {3, 4, 5}}));
}

TEST(SampleProjection, MapsThroughLinearLogarithmicAndInvertedScales) {
    const AxisScale linear{
        .domain_start = 0, .domain_end = 10, .range_start = 100, .range_end = 300};
    AxisScale inverted = linear;
    inverted.inverted = true;
    const AxisScale logarithmic{.domain_start = 1,
                                .domain_end = 100,
                                .range_start = 0,
                                .range_end = 100,
                                .logarithmic = true};
    const AxisScale reversed{
        .domain_start = 10, .domain_end = 0, .range_start = 100, .range_end = 300};
    const AxisScale flat{.domain_start = 5, .domain_end = 5, .range_start = 0, .range_end = 1};
    AxisScale log_from_zero = logarithmic;
    log_from_zero.domain_start = 0;

    struct Case {
        AxisScale scale;
        double value;
        float expected;  // NaN when the value has no position
    };
    const Case cases[] = {
        {linear, 5, 200},       {linear, 20, 500},  {inverted, 5, 200}, {inverted, 0, 300},
        {logarithmic, 10, 50},  {reversed, 0, 300}, {flat, 5, NAN},     {log_from_zero, 10, NAN},
        {logarithmic, -1, NAN}, {linear, inf, NAN}, {linear, nan, NAN},
    };
    for (const Case& c : cases) {
        const auto screen = project_samples_to_screen({{c.value, c.value}}, c.scale, c.scale);
        ASSERT_EQ(screen.size(), 1U);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(screen[0].x)) << c.value;
        } else {
            EXPECT_NEAR(screen[0].x, c.expected, 1e-3) << c.value;
            EXPECT_NEAR(screen[0].y, c.expected, 1e-3) << c.value;
        }
    }
}

TEST(SampleProjection, EachCoordinateIsMappedOnItsOwnInOrder) {
    const AxisScale x{.domain_start = 0, .domain_end = 10, .range_start = 0, .range_end = 100};
    const AxisScale y{.domain_start = 0, .domain_end = 1, .range_start = 50, .range_end = 0};
    const auto screen = project_samples_to_screen({{nan, 0.5}, {5, nan}, {10, 1}}, x, y);
    ASSERT_EQ(screen.size(), 3U);
    EXPECT_TRUE(std::isnan(screen[0].x));
    EXPECT_FLOAT_EQ(screen[0].y, 25);
    EXPECT_FLOAT_EQ(screen[1].x, 50);
    EXPECT_TRUE(std::isnan(screen[1].y));
    EXPECT_FLOAT_EQ(screen[2].x, 100);
    EXPECT_FLOAT_EQ(screen[2].y, 0);
}

}  // namespace
}  // namespace kelvanor::desk::traces
