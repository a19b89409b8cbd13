#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scripting/aggregation/channel_cursor.hpp"
#include "telemetry-lib/scripting/aggregation/channel_samples.hpp"

namespace kelvanor::telemetry::scripting::aggregation_detail {
namespace {

using Samples = std::vector<TimedSample>;

// A channel with what a block's reads meet: an exact hit, a gap (no value, a
// NaN), a repeated time, a long even run and a sparse tail.
Samples uneven_channel() {
    Samples out{{0, 1}, {0.5, 2}, {1, std::nullopt}, {1.5, 4}, {2, NAN}, {2.5, 6}, {3, 7}, {3, 8}};
    for (int i = 0; i < 200; ++i)
        out.push_back({4 + i * 0.01, static_cast<double>(i % 13)});
    out.push_back({100, 1});
    out.push_back({1000, 3});
    return out;
}

// The reader walking forward answers every read as a search from the start
// does, whatever the steps between reads; a read earlier than the last one
// starts over and still agrees.
TEST(ChannelCursor, AgreesWithASearchFromTheStart) {
    const Samples samples = uneven_channel();
    const ChannelSamples channels{{"c", samples}};
    const std::vector<std::vector<double>> reads = {
        {-1,  0, 0.25,  0.5,  0.75, 1,  1.25, 1.75, 2,    2.25, 3,
         3.5, 4, 4.005, 5.99, 6,    50, 100,  999,  1000, 1001},
        {0.1, 4.5, 4.51, 4.52, 700, 2000},     // long jumps, then reads past the end
        {3, 2.5, 0, 4.3, 1.5, 100, -5, 1000},  // falling reads start over
        {1000, 0.5},                           // the last sample, then back near the start
    };
    for (const auto& times : reads) {
        ChannelCursor cursor(samples);
        for (double t : times) {
            auto walked = cursor.value_at(t);
            auto searched = channel_value_at_time(channels, "c", t);
            ASSERT_EQ(walked.has_value(), searched.has_value()) << "at " << t;
            if (walked) {
                EXPECT_DOUBLE_EQ(*walked, *searched) << "at " << t;
            }
        }
    }
}

TEST(ChannelCursor, EmptyChannelHasNoValue) {
    ChannelCursor none;
    EXPECT_EQ(none.value_at(0), std::nullopt);
    const Samples empty;
    ChannelCursor cursor(empty);
    EXPECT_EQ(cursor.value_at(1), std::nullopt);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting::aggregation_detail
