#include "telemetry-lib/laps/channel_samples_at_times.hpp"

#include <gtest/gtest.h>

#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry {
namespace {

// Two sources: the first has "boost" (float), "gear" (integer) and "spare" (no value at all)
// after the five standard channels, the second "boost" only and its own, denser times.
struct TwoSources {
    TelemetryFile first = testing::build(testing::samples_with(
        {0.0, 1.0, 2.0, 3.0},
        {testing::float_channel("boost", {10.0, 20.0, 30.0, 40.0}),
         testing::int_channel("gear", {1, 2, 3, 4}),
         testing::float_channel("spare", std::vector<std::optional<double>>(4))}));
    TelemetryFile second = testing::build(
        testing::samples_with({0.0, 0.5, 1.0}, {testing::float_channel("boost", {5.0, 6.0, 7.0})}));
    // Slots: boost, gear, spare; row 5 is the first channel after the standard ones.
    std::vector<SampleSource> table{{first.storage(), {5, 6, 7}},
                                    {second.storage(), {5, std::nullopt, std::nullopt}}};
};

std::optional<ChannelSampleAt> at(double position, SampleValue value) {
    return ChannelSampleAt{position, value};
}

TEST(ChannelSamplesAtTimes, EachRequestReadsItsOwnSourceAndKeepsItsPlace) {
    const TwoSources sources;
    const std::vector<std::optional<SampleRequest>> requests{
        SampleRequest{0, 1.5}, SampleRequest{1, 0.5},
        std::nullopt,          SampleRequest{0, 10.0},  // after the source's last sample
        SampleRequest{0, 2.0},
    };
    struct Case {
        const char* channel;
        std::size_t slot;
        std::vector<std::optional<ChannelSampleAt>> expected;
    };
    const Case cases[] = {
        {"boost (in both sources)",
         0,
         {at(1.5, SampleValue::of_float(25.0)), at(1.0, SampleValue::of_float(6.0)), std::nullopt,
          std::nullopt, at(2.0, SampleValue::of_float(30.0))}},
        // Integers are not blended: halfway takes the lower sample.
        {"gear (missing from the second source only)",
         1,
         {at(1.5, SampleValue::of_int(2)), std::nullopt, std::nullopt, std::nullopt,
          at(2.0, SampleValue::of_int(3))}},
        {"spare (no value where it is read)", 2, std::vector<std::optional<ChannelSampleAt>>(5)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sample_channel_at(requests, sources.table, c.slot), c.expected) << c.channel;
    }
}

TEST(ChannelSamplesAtTimes, NoRequestsGiveNoSamples) {
    const TwoSources sources;
    EXPECT_TRUE(sample_channel_at({}, sources.table, 0).empty());
    const std::vector<std::optional<SampleRequest>> absent(3);
    EXPECT_EQ(sample_channel_at(absent, sources.table, 1),
              std::vector<std::optional<ChannelSampleAt>>(3));
}

}  // namespace
}  // namespace kelvanor::telemetry
