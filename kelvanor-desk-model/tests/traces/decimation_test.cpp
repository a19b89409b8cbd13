/*
 * Checks how a series is thinned to a point budget and turned into screen polylines. The lower
 * layer is tested on plain point lists: index choice against a slow reference, and budget shares
 * against fixed tables. The upper layer builds a series from samples and decimates it through x
 * and y scales, where missing or undrawable values break the line into runs that share the budget.
 * A scratch object carries chosen points from one call to the next, so reused and fresh scratches
 * are compared. The last tests pin down the rounding and the edge cases of the scale mapping.
 */
#include "kelvanor-desk-model/traces/decimation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "kelvanor-desk-model/traces/lap_series.hpp"
#include "traces/series_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

// A plain LTTB written from the published description, to compare against: bucket k of the
// inner points is [1 + k*(n-2)/(t-2), 1 + (k+1)*(n-2)/(t-2)).
std::vector<std::uint64_t> reference_lttb(const std::vector<SeriesPoint>& p, std::uint64_t t) {
    const std::uint64_t n = p.size();
    // Past this return t is below n, so each bucket holds at least one point. The target must be 2
    // or more here, because t - 2 is unsigned and would wrap.
    if (t >= n)
        return [&] {
            std::vector<std::uint64_t> all(n);
            std::iota(all.begin(), all.end(), 0);
            return all;
        }();
    std::vector<std::uint64_t> kept{0};
    const std::uint64_t buckets = t - 2;
    for (std::uint64_t k = 0; k < buckets; ++k) {
        // Multiplying before dividing spreads the remainder over the buckets. With n = 10 and t =
        // 4 there are two buckets, [1, 5) and [5, 9), which leaves points 0 and 9 as the fixed
        // ends.
        const std::uint64_t lo = 1 + k * (n - 2) / buckets;
        const std::uint64_t hi = 1 + (k + 1) * (n - 2) / buckets;
        double cx = 0;
        double cy = 0;
        // The last bucket has no inner bucket after it, so the final point itself serves as the
        // third corner of the triangle.
        if (k + 1 == buckets) {
            cx = p[n - 1].first;
            cy = p[n - 1].second;
        } else {
            // The third corner is the mean of the next bucket. Dividing each term by the bucket
            // size, which is never zero here, builds that mean without a separate sum.
            const std::uint64_t nhi = 1 + (k + 2) * (n - 2) / buckets;
            for (std::uint64_t i = hi; i < nhi; ++i) {
                cx += p[i].first / double(nhi - hi);
                cy += p[i].second / double(nhi - hi);
            }
        }
        // The corner is the point just kept, so each choice depends on the one before and the
        // buckets must be visited in order.
        const SeriesPoint a = p[kept.back()];
        std::uint64_t best = lo;
        double best_area = -1;
        for (std::uint64_t i = lo; i < hi; ++i) {
            const double area =
                0.5 * std::abs(a.first * (p[i].second - cy) + p[i].first * (cy - a.second) +
                               cx * (a.second - p[i].second));
            // The margin makes near ties go to the earlier point, so rounding noise does not
            // decide the index. Starting from -1 the margin is zero, so even a triangle of area 0
            // is accepted as the first candidate.
            if (area > best_area + 1e-12 * (1 + best_area)) {
                best_area = area;
                best = i;
            }
        }
        kept.push_back(best);
    }
    kept.push_back(n - 1);
    return kept;
}

// The points are evenly spaced in x, and the noise on top of the slow sine gives the buckets
// distinct peaks to choose from.
std::vector<SeriesPoint> wave(std::uint64_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.4);
    std::vector<SeriesPoint> points;
    for (std::uint64_t i = 0; i < n; ++i)
        points.emplace_back(double(i) * 0.1, std::sin(double(i) / 40.0) * 5 + noise(random));
    return points;
}

// Starts each call with an empty output vector, so no result depends on an earlier one.
std::vector<std::uint64_t> decimation_indices(std::span<const SeriesPoint> run,
                                              std::uint64_t target, bool even_only) {
    std::vector<std::uint64_t> kept;
    decimation_indices_into(run, target, even_only, kept);
    return kept;
}

TEST(Decimation, LttbAgreesWithAReferenceImplementation) {
    for (std::uint64_t n : {10u, 97u, 1000u, 4096u}) {
        const auto points = wave(n, static_cast<unsigned>(n));
        // Target 3 leaves a single bucket, and 5000 exceeds each series length, which exercises
        // the path that keeps all points.
        for (std::uint64_t target : {3u, 4u, 17u, 200u, 5000u}) {
            const auto ours = decimation_indices(points, target, false);
            EXPECT_EQ(ours, reference_lttb(points, target)) << n << " -> " << target;
            // Both ends are kept whatever the target, hence the lower limit of 2 on the allowed
            // size.
            EXPECT_LE(ours.size(), std::max<std::uint64_t>(target, 2));
            EXPECT_EQ(ours.front(), 0u);
            EXPECT_EQ(ours.back(), n - 1);
        }
    }
}

TEST(Decimation, EvenSamplingKeepsBothEnds) {
    const auto points = wave(1000, 1);
    std::vector<std::uint64_t> expected;
    // Ten samples over indices 0 to 999 have nine gaps, so the step is 999 / 9 = 111 and the last
    // index is exactly 999.
    for (std::uint64_t i = 0; i < 10; ++i)
        expected.push_back(i * 999 / 9);
    EXPECT_EQ(decimation_indices(points, 10, true), expected);
    EXPECT_EQ(expected[1], 111u);
    const auto five = wave(5, 1);
    // A target of 1 still yields both ends, and a target above the point count yields each point
    // once.
    EXPECT_EQ(decimation_indices(five, 1, false), (std::vector<std::uint64_t>{0, 4}));
    EXPECT_EQ(decimation_indices(five, 9, true).size(), 5u);
}

// Each run keeps floor(length x budget / total) points, at least its first and last, and never
// more than it holds. The shares are worked out by hand.
TEST(Decimation, BudgetSharesFollowRunLengthsAndKeepEveryRun) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> lengths;
        std::uint64_t budget;
        std::vector<std::uint64_t> shares;
    };
    // The minimum of two points per run can push the sum over the budget: {995, 5} at 200 gives
    // 199 + 2 = 201. In the mixed case the total is 9263, so 9000 x 64 / 9263 = 62.2 becomes 62,
    // and 250 x 64 / 9263 = 1.7 rounds down to 1 and is raised to 2.
    const Case cases[] = {
        {"one run", {1000}, 10, {10}},
        {"two equal runs", {500, 500}, 100, {50, 50}},
        {"a long and a short run: 199.0 and 1.0", {995, 5}, 200, {199, 2}},
        {"tiny runs keep what they hold, 10000 / 1003 rounds down", {1, 2, 1000}, 10, {1, 2, 9}},
        {"a budget beyond the points keeps them all", {3, 4}, 100, {3, 4}},
        {"a share of one keeps both ends", {5}, 1, {2}},
        {"short runs add to more than the budget", {7, 9000, 3, 3, 250}, 64, {2, 62, 2, 2, 2}},
        {"300 runs of 3 at budget 10", std::vector<std::uint64_t>(300, 3), 10,
         std::vector<std::uint64_t>(300, 2)},
        {"1200 runs of 24 at budget 1920: 1.6 each", std::vector<std::uint64_t>(1200, 24), 1920,
         std::vector<std::uint64_t>(1200, 2)},
        {"nothing in view", {}, 10, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint64_t> shares;
        share_budget_into(c.lengths, c.budget, shares);
        EXPECT_EQ(shares, c.shares) << c.name;
    }
}

LapSeries series_of(const std::vector<test::Sample>& samples) {
    LapSeries series;
    // A non-fatal check is needed because the ASSERT macros return without a value, which a
    // function returning a series cannot do.
    EXPECT_TRUE(series.append_chunk(test::chunk_of(samples)));
    return series;
}

AxisScale x_scale(double from, double to) {
    return {.domain_start = from, .domain_end = to, .range_start = 0, .range_end = 100};
}

// The decimation returns a span, so its elements are copied out to keep a result that does not
// depend on the scratch.
std::vector<ScreenSegment> copied(std::span<const ScreenSegment> segments) {
    return {segments.begin(), segments.end()};
}

// The polylines a fresh decimation draws.
std::vector<ScreenSegment> decimated_segments(const LapSeries& series, const AxisScale& x,
                                              const AxisScale& y, std::uint64_t budget) {
    DecimationScratch scratch;
    return copied(series.decimate_into(x, y, budget, false, scratch));
}

// The range runs backwards so that larger values sit higher on screen: 0 maps to 100 and 10 maps
// to 0.
const AxisScale y_unit{.domain_start = 0, .domain_end = 10, .range_start = 100, .range_end = 0};

TEST(Decimation, VisibleSegmentsAreClippedOnePointPastEachEdge) {
    // The sample at x = 4 has no value, so the series has two runs, x = 0 to 3 and x = 10 to 12.
    const LapSeries series =
        series_of({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, {}}, {10, 5}, {11, 6}, {12, 7}});
    EXPECT_TRUE(decimated_segments(series, x_scale(5, 9), y_unit, 100).empty())
        << "a view between two segments draws nothing";
    const auto inside = decimated_segments(series, x_scale(1.5, 2.5), y_unit, 100);
    ASSERT_EQ(inside.size(), 1u);
    ASSERT_EQ(inside[0].size(), 3u);  // points 1, 2, 3
    EXPECT_FLOAT_EQ(inside[0][0].x, x_scale(1.5, 2.5).to_screen(1.0));
    // Only x = 3 and x = 10 lie inside this view. Each run adds one neighbour beyond the edge, x =
    // 2 and x = 11, so that its line reaches the border of the plot.
    const auto both = decimated_segments(series, x_scale(2.5, 10.5), y_unit, 100);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].size(), 2u);
    EXPECT_EQ(both[1].size(), 2u);
}

TEST(Decimation, UndrawablePointsSplitTheLine) {
    // On the linear axis only the NaN breaks the line, giving runs of 3 and 2 points. The log axis
    // also rejects -1, which leaves runs of 1, 1 and 2, so a lone point still counts as a segment.
    const LapSeries series =
        series_of({{0, 1}, {1, -1}, {2, 2}, {3, std::nan("")}, {4, 3}, {5, 4}});
    AxisScale log_y = y_unit;
    // A log axis needs a positive start, and the shared scale begins at 0.
    log_y.domain_start = 0.1;
    log_y.logarithmic = true;
    EXPECT_EQ(decimated_segments(series, x_scale(0, 5), log_y, 100).size(), 3u);
    EXPECT_EQ(decimated_segments(series, x_scale(0, 5), y_unit, 100).size(), 2u);
}

// Samples 0..n-1 at x = i, with every `period`-th sample (the last of each period) missing.
LapSeries gapped_series(int n, int period) {
    std::vector<test::Sample> samples;
    for (int i = 0; i < n; ++i)
        samples.push_back(
            {double(i), i % period == period - 1 ? std::nullopt : std::optional(double(i % 7))});
    return series_of(samples);
}

// Every run in view is drawn from its first point to its last, however many runs share the
// budget.
TEST(Decimation, EveryRunInViewKeepsItsEnds) {
    struct Case {
        const char* name;
        int samples;
        int period;
        std::uint64_t budget;
        std::size_t runs;
    };
    // In both cases the proportional share is below two points (3 x 10 / 900 = 0.03 and 24 x 1920
    // / 28800 = 1.6), so each run falls back to its two ends.
    const Case cases[] = {
        {"300 runs of 3 at budget 10", 1200, 4, 10, 300},
        {"30,000 samples with 4 % gaps on a 1920-pixel plot", 30000, 25, 1920, 1200},
    };
    for (const Case& c : cases) {
        const LapSeries series = gapped_series(c.samples, c.period);
        const AxisScale x = x_scale(0, c.samples - 1);
        const auto segments = decimated_segments(series, x, y_unit, c.budget);
        ASSERT_EQ(segments.size(), c.runs) << c.name;
        for (std::size_t r = 0; r < segments.size(); ++r) {
            // With period 4, run 0 holds samples 0 to 2 and sample 3 is missing, so the last point
            // lies at first + period - 2.
            const double first = double(r) * c.period;
            ASSERT_EQ(segments[r].size(), 2u) << c.name << " run " << r;
            EXPECT_FLOAT_EQ(segments[r].front().x, x.to_screen(first)) << c.name << " run " << r;
            EXPECT_FLOAT_EQ(segments[r].back().x, x.to_screen(first + c.period - 2))
                << c.name << " run " << r;
        }
    }
}

TEST(Decimation, ALongAndAShortRunShareByLength) {
    std::vector<test::Sample> samples;
    // The gap at 995 leaves runs of 995 and 5 points, 1000 in total. At budget 200 the shares are
    // 199 and 1, and the second is raised to 2.
    for (int i = 0; i < 1001; ++i)
        samples.push_back({double(i), i == 995 ? std::nullopt : std::optional(std::sin(i / 9.0))});
    const auto segments = decimated_segments(series_of(samples), x_scale(0, 1000), y_unit, 200);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].size(), 199u);
    EXPECT_EQ(segments[1].size(), 2u);
}

// A scratch remembers the points it chose: a new y range or a log axis, a new x range, a new
// budget and a changed series give exactly what a fresh decimation gives.
TEST(Decimation, RememberedChoicesServeOnlyWhatTheyWereChosenFor) {
    std::vector<test::Sample> samples;
    // The dips to -1 can be drawn on a linear axis but not on a log one, so changing only the y
    // scale also changes where the runs split.
    for (int i = 0; i < 5000; ++i)
        samples.push_back({double(i), i % 900 == 5 ? -1.0 : 5.0 + 4.0 * std::sin(i / 37.0)});
    LapSeries series = series_of(samples);
    // This scratch lives through the whole test, so each call meets the choices left by the call
    // before it.
    DecimationScratch kept;
    AxisScale log_y = y_unit;
    log_y.domain_start = 0.1;
    log_y.logarithmic = true;
    AxisScale tall_y = y_unit;
    tall_y.domain_end = 40;
    tall_y.range_start = 300;
    struct Step {
        AxisScale x;
        AxisScale y;
        std::uint64_t budget;
    };
    // The order matters, since each step is compared after the one before it has filled the
    // scratch. The second step changes only the y range, the third makes that axis logarithmic,
    // the fourth moves the x range and returns to a linear axis, the fifth lowers the budget and
    // the last changes only y again.
    const Step steps[] = {{x_scale(0, 5000), y_unit, 200},  {x_scale(0, 5000), tall_y, 200},
                          {x_scale(0, 5000), log_y, 200},   {x_scale(100, 4000), tall_y, 200},
                          {x_scale(100, 4000), tall_y, 90}, {x_scale(100, 4000), y_unit, 90}};
    for (const Step& step : steps) {
        DecimationScratch fresh;
        EXPECT_EQ(copied(series.decimate_into(step.x, step.y, step.budget, false, kept)),
                  copied(series.decimate_into(step.x, step.y, step.budget, false, fresh)))
            << step.x.domain_start << " " << step.budget;
    }
    // The same series object grows by one sample, so its identity alone cannot show that
    // remembered choices still apply.
    ASSERT_TRUE(series.append_chunk(test::chunk_of({{5000.0, 9.0}}, series.appended())));
    DecimationScratch fresh;
    EXPECT_EQ(copied(series.decimate_into(x_scale(0, 5001), y_unit, 90, false, kept)),
              copied(series.decimate_into(x_scale(0, 5001), y_unit, 90, false, fresh)));
    // The scales and budget equal those of the previous call and only the series differs. Indices
    // chosen for the 5001-point series would not fit this one, which has two points.
    const LapSeries other = series_of({{0.0, 1.0}, {2.0, 3.0}});
    EXPECT_EQ(other.decimate_into(x_scale(0, 5001), y_unit, 90, false, kept).front().size(), 2u)
        << "another series is decimated afresh";
}

// A trace point lands where the 32-bit sum puts it, the fraction along the axis rounded to 32 bits
// first, so points and axis labels drawn from one scale agree to the last bit. At these values
// the sum worked in 64 bits and then rounded lands one step off.
TEST(Decimation, ScreenPointsAreWorkedOutInThirtyTwoBitFloats) {
    const AxisScale x{.domain_start = 0, .domain_end = 1000, .range_start = 0, .range_end = 800};
    const AxisScale y{
        .domain_start = 0, .domain_end = 1000, .range_start = 600.5F, .range_end = 20.25F};
    const LapSeries series = series_of({{1.11, 42.18}, {900, 500}});
    const auto segments = decimated_segments(series, x, y, 100);
    ASSERT_EQ(segments.size(), 1u);
    ASSERT_EQ(segments[0].size(), 2u);

    // The division is done in 64 bits and only its result is rounded; the multiplication and
    // addition after it stay in 32 bits.
    const float tx = static_cast<float>(1.11 / 1000.0);
    const float ty = static_cast<float>(42.18 / 1000.0);
    const float expected_x = (800.0F - 0.0F) * tx + 0.0F;
    const float expected_y = (20.25F - 600.5F) * ty + 600.5F;
    // These two checks prove that the chosen values tell the two ways of rounding apart. Without
    // that, the comparison below could pass for either.
    ASSERT_NE(expected_x, static_cast<float>(800.0 * (1.11 / 1000.0)));
    ASSERT_NE(expected_y, static_cast<float>((20.25 - 600.5) * (42.18 / 1000.0) + 600.5));
    // Exact equality is needed, because EXPECT_FLOAT_EQ accepts a difference of up to four
    // representable steps and would hide the one-step error.
    EXPECT_EQ(segments[0][0].x, expected_x);
    EXPECT_EQ(segments[0][0].y, expected_y);
}

TEST(Decimation, AxisScaleMapping) {
    AxisScale inverted = x_scale(0, 10);
    inverted.inverted = true;
    EXPECT_FLOAT_EQ(inverted.to_screen(0), 100.0f);
    EXPECT_FLOAT_EQ(x_scale(0, 10).to_screen(2.5), 25.0f);
    // A domain of zero width gives no usable fraction, so the result is NaN rather than a
    // position.
    EXPECT_TRUE(std::isnan(x_scale(3, 3).to_screen(3)));
    AxisScale log = x_scale(1, 100);
    log.logarithmic = true;
    // On a log axis from 1 to 100, the value 10 is one decade out of two, so it lands halfway.
    // Zero has no logarithm and maps to NaN, as does an infinite value on a linear axis.
    EXPECT_FLOAT_EQ(log.to_screen(10), 50.0f);
    EXPECT_TRUE(std::isnan(log.to_screen(0)));
    EXPECT_TRUE(std::isnan(x_scale(0, 10).to_screen(INFINITY)));
}

}  // namespace
}  // namespace kelvanor::desk::traces
