#include <gtest/gtest.h>

#include "telemetry-lib/telemetry_files/channel_sampling.hpp"

namespace kelvanor::telemetry {
namespace {

std::vector<double> repeated(double value, std::size_t count) {
    return std::vector<double>(count, value);
}

TEST(EstimateSamplingInterval, NeedsSixteenRegularDifferences) {
    EXPECT_TRUE(estimate_sampling_interval((repeated(0.1, 16))).is_regular());
    EXPECT_FALSE(estimate_sampling_interval((repeated(0.1, 15))).is_regular());
    auto with_junk = repeated(0.1, 15);
    with_junk.insert(with_junk.end(), {0.0, -1.0, std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN()});
    EXPECT_FALSE(estimate_sampling_interval(std::move(with_junk)).is_regular());
}

TEST(EstimateSamplingInterval, ToleratesDropoutsUpToFortyPercent) {
    auto mostly_regular = repeated(0.1, 65);
    mostly_regular.insert(mostly_regular.end(), 35, 0.3);
    const auto estimate = estimate_sampling_interval(std::move(mostly_regular));
    EXPECT_EQ(estimate.interval, 0.1);
    EXPECT_NEAR(*estimate.gap_threshold, 0.4, 1e-12);

    auto irregular = repeated(0.1, 55);
    irregular.insert(irregular.end(), 45, 0.3);
    EXPECT_FALSE(estimate_sampling_interval(std::move(irregular)).is_regular());

    const auto fast = estimate_sampling_interval((repeated(0.001, 20)));
    EXPECT_EQ(fast.gap_threshold, 0.25);
}

std::vector<double> times(std::size_t n, double step) {
    std::vector<double> t(n);
    for (std::size_t i = 0; i < n; ++i) {
        t[i] = static_cast<double>(i) * step;
    }
    return t;
}

TEST(EstimateChannelSampling, IgnoresPairsAcrossDiscontinuities) {
    // 20 samples 0.1 s apart, with a long break after sample 9.
    std::vector<double> t = times(20, 0.1);
    for (std::size_t i = 10; i < 20; ++i) {
        t[i] += 100.0;
    }
    const auto present = PresentSamples::all(20);
    // 19 pairs, one of them the break: 18 regular, still regular enough.
    EXPECT_TRUE(estimate_channel_sampling(present, t, {}).is_regular());
    // The discontinuity at q = 10 removes the break pair; one at p = 9 would not.
    const std::vector<std::uint64_t> cut_at_q = {10};
    const auto estimate = estimate_channel_sampling(present, t, cut_at_q);
    EXPECT_NEAR(*estimate.interval, 0.1, 1e-9);
    // Dropping pairs until fewer than 16 remain gives no estimate.
    const std::vector<std::uint64_t> many_cuts = {2, 4, 6, 8};
    EXPECT_FALSE(estimate_channel_sampling(present, t, many_cuts).is_regular());
}

TEST(EstimateChannelSampling, SamplesLargeChannelsWithProbes) {
    const auto t = times(10000, 0.01);
    EXPECT_NEAR(*estimate_channel_sampling(PresentSamples::all(4097), t, {}).interval, 0.01, 1e-9);
    EXPECT_NEAR(*estimate_channel_sampling(PresentSamples::all(4098), t, {}).interval, 0.01, 1e-9);
    EXPECT_NEAR(*estimate_channel_sampling(PresentSamples::all(10000), t, {}).interval, 0.01, 1e-9);
}

TEST(ChannelSamplingCache, ReusesWhileGrowingByAQuarterAtMost) {
    std::vector<double> t = times(200, 0.1);
    ChannelSamplingCache cache;
    const auto first = cache.estimate(0, PresentSamples::all(100), t, {});
    EXPECT_TRUE(first.is_regular());
    // Change the tail times so a recomputation would give another interval.
    for (std::size_t i = 100; i < 200; ++i) {
        t[i] = t[99] + static_cast<double>(i - 99) * 0.5;
    }
    EXPECT_EQ(cache.estimate(0, PresentSamples::all(120), t, {}), first);        // 20 % more
    const auto recomputed = cache.estimate(0, PresentSamples::all(130), t, {});  // 30 % more
    EXPECT_NE(recomputed, first);

    ChannelSamplingCache small;
    small.estimate(3, PresentSamples::all(16), times(16, 0.1), {});
    // Built from only 16 samples: never reused after growth.
    EXPECT_EQ(small.estimate(3, PresentSamples::all(17), times(17, 1.0), {}).interval, 1.0);
    // Uneven inner times with the same ends: the cache keeps its entry until cleared.
    std::vector<double> uneven = times(20, 0.1);
    for (std::size_t i = 1; i < 19; i += 2) {
        uneven[i] -= 0.09;
    }
    const auto kept = small.estimate(5, PresentSamples::all(20), times(20, 0.1), {});
    ASSERT_TRUE(kept.is_regular());
    EXPECT_EQ(small.estimate(5, PresentSamples::all(20), uneven, {}), kept);
    small.clear();
    EXPECT_FALSE(small.estimate(5, PresentSamples::all(20), uneven, {}).is_regular());
}

}  // namespace
}  // namespace kelvanor::telemetry
