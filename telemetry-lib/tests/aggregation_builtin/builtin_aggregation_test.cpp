/*
 * Checks the built-in aggregations, the clipping of a series to a window and the two histogram
 * weightings on series small enough to work out by hand. The functions under test take samples as
 * time and optional value, and the cases mix in missing values, not-a-number and infinity to fix
 * how gaps are treated. Results are compared exactly, so the inputs are chosen to give the same
 * doubles as the expected literals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "telemetry-lib/aggregation/aggregate_samples.hpp"
#include "telemetry-lib/aggregation/histogram_bins.hpp"
#include "telemetry-lib/aggregation/window_samples.hpp"

namespace kelvanor::telemetry {
namespace {

using Samples = std::vector<TimedSample>;
constexpr auto kNone = std::nullopt;

TEST(BuiltinAggregation, EveryKindOverSmallRanges) {
    struct Case {
        Samples samples;
        Aggregation kind;
        std::optional<double> expected;
    };
    const Samples pair{{0, 1}, {1, 3}};
    // The line from 0 to 10 over the first second has area 5. The missing value at time 2 breaks
    // the line, so the sample at 3 adds no area, and the mean is 5 over 1 covered second.
    const Samples hole{{0, 0}, {1, 10}, {2, kNone}, {3, 10}};
    const Samples same_time{{0, 1}, {0, 3}};
    const Samples one{{4, 7}};
    // The entries with a not-a-number value or time drop out, leaving 4, 1, 3, 2: the median is (2
    // + 3) / 2 = 2.5 and the change is 2 - 4 = -2.
    const Samples mixed{{0, 4}, {1, NAN}, {2, 1}, {NAN, 9}, {3, 3}, {4, 2}};
    const Case cases[] = {
        {pair, Aggregation::Current, kNone},
        {pair, Aggregation::Mean, 2.0},
        {pair, Aggregation::Integral, 2.0},
        {pair, Aggregation::Change, 2.0},
        {pair, Aggregation::Median, 2.0},
        {hole, Aggregation::Integral, 5.0},
        {hole, Aggregation::Mean, 5.0},
        {same_time, Aggregation::Mean, kNone},
        {same_time, Aggregation::Integral, kNone},
        {one, Aggregation::Mean, 7.0},
        {one, Aggregation::Integral, 0.0},
        {one, Aggregation::Change, 0.0},
        {mixed, Aggregation::First, 4.0},
        {mixed, Aggregation::Last, 2.0},
        {mixed, Aggregation::Min, 1.0},
        {mixed, Aggregation::Max, 4.0},
        {mixed, Aggregation::Median, 2.5},
        {mixed, Aggregation::Change, -2.0},
        {{{0, 1}, {1, 2}, {2, 3}, {3, 4}}, Aggregation::Median, 2.5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aggregate_samples(c.samples, c.kind), c.expected)
            << static_cast<int>(c.kind) << " over " << c.samples.size();
    // Empty input gives no value for all nine kinds, Integral included, although a single sample
    // integrates to 0.
    for (std::uint8_t k = 0; k < 9; ++k)
        EXPECT_EQ(aggregate_samples({}, static_cast<Aggregation>(k)), kNone) << int(k);
}

TEST(BuiltinAggregation, WindowClipsWithInterpolatedEnds) {
    const Samples line{{0, 0}, {10, 10}};
    EXPECT_EQ(window_samples(line, 2, 5), (Samples{{2, 2}, {5, 5}}));
    EXPECT_EQ(window_samples(line, 5, 5), (Samples{{5, 5}}));
    EXPECT_EQ(window_samples(line, 5, 2), Samples{});
    EXPECT_EQ(window_samples(line, NAN, 2), Samples{});
    EXPECT_EQ(window_samples(line, -5, 20), (Samples{{0, 0}, {10, 10}}));
    // Neither edge can be interpolated, because each has a neighbour without a finite value; the
    // infinite value inside is handed on as a missing one.
    const Samples gapped{{0, 0}, {1, kNone}, {2, 2}, {3, INFINITY}, {4, 4}};
    EXPECT_EQ(window_samples(gapped, 0.5, 3.5), (Samples{{1, kNone}, {2, 2}, {3, kNone}}));
    EXPECT_EQ(window_samples(Samples{{0, kNone}, {1, NAN}}, 0, 1), Samples{});
}

TEST(BuiltinAggregation, HistogramByCountAndByTimeOccupancy) {
    // With bins one wide, 0 and 1.5 fill the first two, while 3.99 and the upper limit 4 itself
    // share the last. 4.5 and -1 lie outside and are not counted.
    const Samples values{{0, 0}, {1, 1.5}, {2, 4}, {3, 4.5}, {4, -1}, {5, 3.99}};
    EXPECT_EQ(histogram_bins(values, 0, 4, 4, HistogramWeight::SampleCount),
              (std::vector<double>{1, 1, 0, 2}));
    EXPECT_EQ(histogram_bins(Samples{{0, 0}, {1, 4}}, 0, 4, 4, HistogramWeight::TimeOccupancy),
              (std::vector<double>{0.25, 0.25, 0.25, 0.25}));
    // A flat step sits in one bin; the part of a ramp outside the range counts nowhere.
    EXPECT_EQ(
        histogram_bins(Samples{{0, 1}, {2, 1}, {3, 6}}, 0, 4, 2, HistogramWeight::TimeOccupancy),
        (std::vector<double>{2.2, 0.4}));
    EXPECT_EQ(histogram_bins(values, 4, 4, 3, HistogramWeight::SampleCount),
              (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(histogram_bins(values, 0, INFINITY, 2, HistogramWeight::SampleCount),
              (std::vector<double>{0, 0}));
    EXPECT_TRUE(histogram_bins(values, 0, 4, 0, HistogramWeight::SampleCount).empty());
}

}  // namespace
}  // namespace kelvanor::telemetry
