// Histogram bounds, bucket values, count scales and bar geometry, checked against values
// worked out by hand or computed here from the raw samples.

#include "kelvanor-desk/widgets/histogram/histogram_data.hpp"
#include "kelvanor-desk/widgets/histogram/histogram_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kelvanor::desk {
namespace {

using telemetry::TimedSample;

// By default both ends follow the data. In the cases below the two flags say, for the minimum and
// then the maximum, whether that end is automatic.
constexpr HistogramBoundSettings automatic{};

// Equal values would give a range of no width, so it is widened on both sides: 42 by 5 %, which is
// 2.1, and -0.2 by 0.5, as 5 % of it would be only 0.01. Manual ends are kept even when reversed,
// and valid() then reports false. In the last case the manual maximum of 0 is ignored and 20 comes
// from the data.
TEST(HistogramBounds, FollowTheDataOrTheManualValues) {
    struct Case {
        const char* name;
        std::optional<std::pair<double, double>> data;
        HistogramBoundSettings settings;
        HistogramBounds bounds;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"every value 42", std::pair{42.0, 42.0}, automatic, {39.9, 44.1}, true},
        {"a single -0.2", std::pair{-0.2, -0.2}, automatic, {-0.7, 0.3}, true},
        {"no samples", std::nullopt, automatic, {0, 1}, true},
        {"a range", std::pair{-3.0, 8.0}, automatic, {-3, 8}, true},
        {"manual 10 to 5", std::pair{0.0, 1.0}, {10, 5, false, false}, {10, 5}, false},
        {"manual minimum only", std::pair{0.0, 20.0}, {5, 0, false, true}, {5, 20}, true},
    };
    for (const Case& c : cases) {
        const HistogramBounds b = histogram_bounds(c.data, c.settings);
        EXPECT_NEAR(b.lower, c.bounds.lower, 1e-12) << c.name;
        EXPECT_NEAR(b.upper, c.bounds.upper, 1e-12) << c.name;
        EXPECT_EQ(b.valid(), c.valid) << c.name;
    }
}

TEST(HistogramBuckets, SampleCountsMatchACountOfTheRawSamples) {
    // A fixed seed gives the same samples on each run.
    std::mt19937 random(7);
    std::normal_distribution<double> speed(120.0, 30.0);
    std::vector<TimedSample> samples;
    for (int i = 0; i < 5000; ++i)
        samples.push_back({i * 0.01, speed(random)});
    samples[17].value.reset();  // a gap counts nothing
    samples[18].value = std::nan("");
    // These bounds lie two standard deviations either side of the mean, so some samples fall
    // outside and must be left out.
    const HistogramBounds bounds{60.0, 180.0};
    const std::uint64_t buckets = 24;
    const auto values = lap_bucket_values(samples, std::nullopt, bounds, buckets, false);
    std::vector<double> expected(buckets, 0.0);
    for (const auto& s : samples) {
        if (!s.value || !std::isfinite(*s.value) || *s.value < 60.0 || *s.value > 180.0)
            continue;
        // Each bucket is 5 wide: 62 gives 0.4 and lands in bucket 0, while exactly 180 gives 24
        // and is pulled back to the last bucket, 23.
        const auto i = std::min<std::size_t>(
            static_cast<std::size_t>((*s.value - 60.0) / 120.0 * buckets), buckets - 1);
        expected[i] += 1.0;
    }
    EXPECT_EQ(values, expected);
}

// A lap whose tail changed is counted by folding the change into its values: the same as
// counting the changed lap whole, for an append, a rewritten tail, a tail cut back and a gap at
// the cut, by time or by sample.
TEST(HistogramBuckets, AChangedTailFoldedInCountsAsTheWholeChangedLap) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(0.0, 10.0);
    std::vector<TimedSample> before;
    for (int i = 0; i < 200; ++i)
        before.push_back({i * 0.1, value(random)});
    before[120].value.reset();  // a gap just before the rewritten tail
    struct Case {
        const char* name;
        std::size_t kept;  // samples of the lap before the change that stay
        std::size_t added;
    };
    const std::vector<Case> cases = {{"append", 200, 50},
                                     {"rewritten tail", 150, 80},
                                     {"cut back", 160, 0},
                                     {"rewritten after a gap", 121, 30},
                                     {"rewritten whole", 0, 40}};
    // Wider than the values' range of 0 to 10, so every sample that has a value counts and none is
    // lost at an edge.
    const HistogramBounds bounds{-1.0, 11.0};
    for (const bool by_time : {true, false})
        for (const Case& c : cases) {
            std::vector<TimedSample> after(before.begin(), before.begin() + c.kept);
            for (std::size_t i = 0; i < c.added; ++i)
                after.push_back({(static_cast<double>(c.kept + i)) * 0.1, value(random)});
            const std::vector<TimedSample> removed(before.begin() + c.kept, before.end());
            const std::vector<TimedSample> appended(after.begin() + c.kept, after.end());
            // The last unchanged sample starts the stretch that crosses the cut, which is needed
            // both to take the old tail out and to put the new one in. It stays empty when nothing
            // is kept or when that sample is a gap, as with 121 kept, where sample 120 has no
            // value: no stretch crosses the cut then.
            std::optional<TimedSample> kept;
            if (c.kept > 0 && before[c.kept - 1].value)
                kept = before[c.kept - 1];
            const auto counted = lap_bucket_values(before, std::nullopt, bounds, 24, by_time);
            const auto folded =
                changed_bucket_values(counted, removed, appended, kept, bounds, 24, by_time);
            const auto whole = lap_bucket_values(after, std::nullopt, bounds, 24, by_time);
            ASSERT_EQ(folded.size(), whole.size()) << c.name;
            // Folding adds and subtracts fractions of seconds, so the results may differ from a
            // whole count by rounding.
            for (std::size_t i = 0; i < whole.size(); ++i)
                EXPECT_NEAR(folded[i], whole[i], 1e-9)
                    << c.name << (by_time ? " time " : " ") << "bucket " << i;
        }
}

TEST(HistogramBuckets, TimeOccupancyGivesEachBucketTheSecondsTheValueSpendsThere) {
    // A ramp from 1 to 3 over 2 s spends 1 s in [1, 2) and 1 s in [2, 3).
    const std::vector<TimedSample> ramp = {{0, 1.0}, {2, 3.0}};
    EXPECT_EQ(lap_bucket_values(ramp, std::nullopt, {0, 4}, 4, true),
              (std::vector<double>{0, 1, 1, 0}));
    // A held value puts its whole step into its bucket; a gap breaks the stretch.
    const std::vector<TimedSample> held = {{0, 2.5}, {3, 2.5}, {4, std::nullopt}, {5, 0.5}};
    // The closing 0.5 adds nothing, since the only step leading to it starts at the gap.
    EXPECT_EQ(lap_bucket_values(held, std::nullopt, {0, 4}, 4, true),
              (std::vector<double>{0, 0, 3, 0}));
    // Appended samples carry the last counted one: the stretch between them is counted.
    const std::vector<TimedSample> appended = {{2, 3.0}};
    EXPECT_EQ(lap_bucket_values(appended, TimedSample{0, 1.0}, {0, 4}, 4, true),
              (std::vector<double>{0, 1, 1, 0}));
    // Counted by sample, 3.0 falls in the bucket from 3 to 4 and adds one there.
    EXPECT_EQ(lap_bucket_values(appended, TimedSample{0, 1.0}, {0, 4}, 4, false),
              (std::vector<double>{0, 0, 0, 1}))
        << "counting samples ignores the previous one";
}

TEST(HistogramBuckets, TimeWeightsOfALongOutingSumToTheTimeInsideTheBounds) {
    // A sine sampled at 60 Hz for ten minutes: every step lies inside the bounds, so the
    // buckets share the whole duration; each bucket's share is checked against the time the
    // linear pieces spend in it, computed here piece by piece.
    std::vector<TimedSample> samples;
    // 36000 steps of 1/60 s make 600 s, the total expected below; the loop includes its end to
    // close the last step.
    for (int i = 0; i <= 36000; ++i) {
        const double t = i / 60.0;
        samples.push_back({t, std::sin(t * 0.7) * 50.0 + 50.0});
    }
    const std::uint64_t buckets = 512;
    const auto values = lap_bucket_values(samples, std::nullopt, {0, 100}, buckets, true);
    double total = 0.0;
    for (double v : values)
        total += v;
    EXPECT_NEAR(total, 600.0, 1e-6);
    std::vector<double> expected(buckets, 0.0);
    const double w = 100.0 / static_cast<double>(buckets);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double a = *samples[i - 1].value;
        const double b = *samples[i].value;
        const double dt = samples[i].time - samples[i - 1].time;
        const double lo = std::min(a, b);
        const double hi = std::max(a, b);
        for (std::size_t k = 0; k < buckets; ++k) {
            // A step is taken as a straight line, so a bucket gets the part of its time that
            // matches the part of its height inside the bucket. With buckets about 0.195 wide, a
            // step from 0.1 to 0.3 gives bucket 0 about 48 % of its time. A flat step has no
            // overlap above zero, so the division by its height is never reached.
            const double overlap = std::min(hi, (k + 1) * w) - std::max(lo, k * w);
            if (overlap > 0.0)
                expected[k] += overlap / (hi - lo) * dt;
        }
    }
    for (std::size_t k = 0; k < buckets; ++k)
        EXPECT_NEAR(values[k], expected[k], 1e-9) << "bucket " << k;
}

// 0.0 goes to the first bucket and 4.0, the upper bound itself, to the last; -0.1 and 4.1 are
// dropped. Reversed bounds still give one zero for each bucket, so the result keeps its length.
TEST(HistogramBuckets, BoundsAreInclusiveAtTheTop) {
    const std::vector<TimedSample> samples = {{0, 0.0}, {1, 4.0}, {2, -0.1}, {3, 4.1}};
    EXPECT_EQ(lap_bucket_values(samples, std::nullopt, {0, 4}, 4, false),
              (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(lap_bucket_values(samples, std::nullopt, {4, 0}, 3, false),
              (std::vector<double>{0, 0, 0}))
        << "invalid bounds count nothing";
}

// The lower end is the greatest power of ten strictly below the smallest count above zero: 3 gives
// 1, but 10 also gives 1 and 100 gives 10. A bar at the lower end has no height, so starting at 10
// itself would hide a count of 10.
TEST(HistogramCountScale, StartsALogarithmicAxisADecadeBelowThePowerOfTen) {
    struct Case {
        double smallest;
        double lower;
    };
    for (const Case& c : std::vector<Case>{{3, 1}, {10, 1}, {0.25, 0.1}, {100, 10}}) {
        const std::vector<std::vector<double>> arrays = {{0, c.smallest, 500}};
        const CountScale scale = count_scale(arrays, true);
        EXPECT_EQ(scale.kind, CountScaleKind::logarithmic);
        EXPECT_NEAR(scale.lower, c.lower, 1e-12) << c.smallest;
        EXPECT_EQ(scale.upper, 500);
    }
    // Zeros and empty arrays hold nothing to scale, so the kind is empty.
    const std::vector<std::vector<double>> none = {{0, 0}, {}};
    EXPECT_EQ(count_scale(none, false).kind, CountScaleKind::empty);
    // A linear scale starts at 0 and not at the smallest count, here 2.
    const std::vector<std::vector<double>> some = {{2, 8}};
    EXPECT_EQ(count_scale(some, false), (CountScale{0, 8, CountScaleKind::linear}));
}

TEST(HistogramBars, OneSeriesFillsItsBucketSlots) {
    // Of 300 by 200 px, 10 px go at the left, right and top, and 18 px below for the value labels;
    // no label column is asked for.
    const kui::Bounds plot = histogram_plot_area({{0, 0}, {300, 200}}, 14, 0, true);
    EXPECT_EQ(plot, (kui::Bounds{{10, 10}, {280, 172}}));
    std::vector<double> values(10, 0.0);
    values[0] = 5;
    values[3] = 10;
    values[4] = 20;  // above the scale's upper: full height
    values[5] = -1;
    const CountScale scale{0, 10, CountScaleKind::linear};
    const auto bars = histogram_bars(plot, values, scale, 0, 1, 14);
    // Only values above zero get a bar, so the three bars belong to buckets 0, 3 and 4, and
    // bars[2] is the one for bucket 4.
    ASSERT_EQ(bars.size(), 3U);
    // Ten buckets over 280 px give slots of 28 px, and a 1 px gap leaves bars 27 px wide. A value
    // of 5 on a scale up to 10 takes half of the 172 px, 86.
    EXPECT_FLOAT_EQ(bars[0].bounds.left(), 10.5F) << "half a bar gap into the plot";
    EXPECT_FLOAT_EQ(bars[0].bounds.size.width, 27.0F);
    EXPECT_FLOAT_EQ(bars[0].bounds.size.height, 86.0F);
    EXPECT_FLOAT_EQ(bars[2].bounds.size.height, 172.0F);
    EXPECT_EQ(bars[2].bucket, 4U);
}

// With three series, 14 % of the 28 px slot, 3.92 px, is kept as a gap and the rest is split into
// three parts of about 8.03 px. The third bar starts after half the gap, two parts and 3 % of its
// own: 1.96 + 16.05 + 0.24, or about 18.25 px.
TEST(HistogramBars, InterleavedSeriesShareABucketSideBySide) {
    const kui::Bounds plot{{10, 10}, {280, 172}};
    const CountScale scale{0, 1, CountScaleKind::linear};
    std::vector<double> ten(10, 0.0);
    ten[0] = 1.0;
    const auto third = histogram_bars(plot, ten, scale, 2, 3, 14);
    ASSERT_EQ(third.size(), 1U);
    const float gap = 3.92F;
    const float series = (28.0F - gap) / 3.0F;
    EXPECT_NEAR(third[0].bounds.left() - 10.0F, gap / 2 + 2 * series + 0.06F * series / 2, 1e-4);
    EXPECT_NEAR(third[0].bounds.left() - 10.0F, 18.3F, 0.05F);
    // Fifty buckets in a plot 1 px wide have slots of 0.02 px, which would be too thin to see
    // without the minimum width.
    const auto narrow =
        histogram_bars({{0, 0}, {1, 100}}, std::vector<double>(50, 1.0), scale, 0, 1, 14);
    EXPECT_FLOAT_EQ(narrow[0].bounds.size.width, 0.25F) << "never thinner than a quarter pixel";
    // A value at or below the lower end must not give a negative height; any bar made for it is
    // flat.
    const CountScale log{1, 100, CountScaleKind::logarithmic};
    const std::vector<double> at_lower = {1.0, 0.5};
    for (const auto& bar : histogram_bars(plot, at_lower, log, 0, 1, 14))
        EXPECT_FLOAT_EQ(bar.bounds.size.height, 0.0F);
}

// Larger numbers get fewer decimals, from none at 150 to four at 0.00123, and the sign does not
// count: -12.34 is treated like 12.34.
TEST(HistogramLabels, BucketBoundsTakeDecimalsByMagnitude) {
    const std::vector<std::pair<double, std::string>> cases = {
        {150.4, "150"},    {12.34, "12.3"},     {1.234, "1.23"},
        {0.1234, "0.123"}, {0.00123, "0.0012"}, {-12.34, "-12.3"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(format_bucket_value(value), text) << value;
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// Four buckets over 0 to 100 are 25 wide, so index 3 runs from 75 to 100. A time is rounded to
// milliseconds, 1.23456 to 1.235, and an empty unit leaves no trailing space. Index 9 of three
// buckets is read as 2, which runs from 0.667 to 1.
TEST(HistogramTooltips, NameTheBucketsBoundsAndItsCountOrTime) {
    EXPECT_EQ(bucket_tooltip_text({0, 100}, 0, 4, 12.0, false, "km/h"),
              (BucketTooltip{"0.0000\u201325.0 km/h", "Count: 12"}));
    EXPECT_EQ(bucket_tooltip_text({0, 100}, 3, 4, 1.23456, true, ""),
              (BucketTooltip{"75.0\u2013100", "Time: 1.235 s"}))
        << "the last bucket ends at the upper bound";
    EXPECT_EQ(bucket_tooltip_text({0, 1}, 9, 3, 0.0, false, "").title, "0.667\u20131.00")
        << "a bucket past the last reads as the last";
}

// No charts still give one column, and the number stops growing at three, however many charts
// there are.
TEST(HistogramTooltips, TheGridOfChartsHasOneToThreeColumns) {
    for (const auto& [charts, columns] : std::vector<std::pair<std::size_t, std::size_t>>{
             {0, 1}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {12, 3}})
        EXPECT_EQ(histogram_grid_columns(charts), columns) << charts;
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk::widgets {
namespace {

// Zero is raised to 1 so that there is always a bucket to divide the range into, and 513 is the
// first count to be cut back.
TEST(HistogramWidget, ASavedBucketCountIsClampedIntoOneTo512) {
    for (const auto& [saved, kept] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
             {0, 1}, {1, 1}, {512, 512}, {513, 512}, {100000, 512}})
        EXPECT_EQ(clamp_histogram_buckets(saved), kept) << saved;
}

}  // namespace
}  // namespace kelvanor::desk::widgets

namespace kelvanor::desk {
namespace {

// The groups hold lap positions, not outing numbers. Outing 7 appears first, at 0 and 2, so its
// group comes before that of outing 3, at 1 and 4; the zeros at 3 and 5 mark laps without an
// outing. Without grouping by outing, all six positions share one group.
TEST(HistogramLapGroups, LapsNotShownAreAveragedTogetherOrPerOutingInOrderOfFirstLap) {
    using Groups = std::vector<std::vector<std::size_t>>;
    const std::vector<std::uint64_t> outings = {7, 3, 7, 0, 3, 0};
    EXPECT_EQ(histogram_lap_groups(outings, false), (Groups{{0, 1, 2, 3, 4, 5}}));
    // Laps without an outing form one group of their own.
    EXPECT_EQ(histogram_lap_groups(outings, true), (Groups{{0, 2}, {1, 4}, {3, 5}}));
    EXPECT_TRUE(histogram_lap_groups({}, true).empty());
}

}  // namespace
}  // namespace kelvanor::desk
