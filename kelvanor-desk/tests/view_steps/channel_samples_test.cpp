#include "kelvanor-desk-model/laps/channel_samples.hpp"

#include "support/lap_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(ChannelSamples, EachRequestReadsItsOwnSourceInOrder) {
    // Row 4 of the fixture file is its distance channel: 10 m per second.
    const auto first = testing::straight_lap(5)->file;
    const auto second = testing::straight_lap(5, 20.0)->file;
    const SampleSource sources[] = {{first, {4}}, {second, {std::nullopt}}};
    const std::optional<SampleRequest> requests[] = {SampleRequest{0, 2.0}, std::nullopt,
                                                     SampleRequest{1, 1.0}, SampleRequest{0, 3.0}};
    const auto samples = sample_channel_at(requests, sources, 0);
    ASSERT_EQ(samples.size(), 4U);
    ASSERT_TRUE(samples[0]);
    EXPECT_EQ(samples[0]->float_value, 20.0);
    EXPECT_FALSE(samples[1]);
    EXPECT_FALSE(samples[2]);  // not present in the second source
    EXPECT_EQ(samples[3]->float_value, 30.0);
    EXPECT_TRUE(sample_channel_at({}, sources, 0).empty());
}

}  // namespace
}  // namespace kelvanor::desk
