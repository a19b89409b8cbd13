/*
 * Checks reads at fractional sample indexes: from index to time, from time or distance back to an
 * index, and channel, position and video values between samples. The tests build small files in
 * memory, choosing uneven times or missing values so that weighting by time and weighting by index
 * give different results. Several then mark a cut on the same file and repeat a read, which must
 * now find nothing because the samples on either side of a cut are not joined.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "small_files.hpp"
#include "telemetry-lib/telemetry_files/interpolation.hpp"
#include "telemetry-lib/telemetry_files/speed_reads.hpp"

namespace kelvanor::telemetry {
namespace {

using namespace testing;

TEST(TimeAtIndex, InterpolatesInsideSegments) {
    const TelemetryFile file = build(samples_with({0, 1, 2, 4}));
    // Halfway between sample 2 at t = 2 and sample 3 at t = 4, hence 3.
    EXPECT_EQ(file.time_at_index(2.5), 3.0);
    EXPECT_EQ(file.time_at_index(3.0), 4.0);
    // The last index is 3, and times are not extrapolated past it.
    EXPECT_TRUE(std::isnan(file.time_at_index(3.5)));
    file.set_discontinuities_from_flags(telemetry::testing::cut_flags(file.sample_count(), {3}));
    EXPECT_TRUE(std::isnan(file.time_at_index(2.5)));
}

TEST(TrySampleAt, GivesTheSampleIdAndTimeInsideTheFile) {
    const TelemetryFile file = build(samples_with({0, 1, 2, 4}));
    // Three ids for four samples, so that sample 3 has a time but no id.
    file.storage().write()->sample_ids =
        std::make_shared<const std::vector<std::uint64_t>>(std::vector<std::uint64_t>{10, 11, 12});
    // The time is interpolated but the id is not: 2.5 reports the id of sample 2.
    EXPECT_EQ(file.try_sample_at(2.5), (SampleAt{.sample_id = 12, .time = 3.0}));
    EXPECT_EQ(file.try_sample_at(-0.0), (SampleAt{.sample_id = 10, .time = 0.0}));
    // A sample beyond the ids has none, but still a time.
    EXPECT_EQ(file.try_sample_at(3.0), (SampleAt{.sample_id = std::nullopt, .time = 4.0}));
    for (const double outside : {-0.5, 3.5, std::nan(""), double(INFINITY)}) {
        EXPECT_FALSE(file.try_sample_at(outside)) << outside;
    }
    EXPECT_FALSE(build(samples_with({})).try_sample_at(0.0));
    // Between the two sides of a gap there is no sample.
    file.set_discontinuities_from_flags(telemetry::testing::cut_flags(file.sample_count(), {3}));
    EXPECT_FALSE(file.try_sample_at(2.5));
}

TEST(FractionalIndexAtTime, FindsIndicesAndGaps) {
    const TelemetryFile empty = build(samples_with({}));
    // An empty file still answers 0 for times up to zero, and nothing for later ones.
    EXPECT_EQ(empty.fractional_index_at_time(0), 0.0);
    EXPECT_EQ(empty.fractional_index_at_time(-5), 0.0);
    EXPECT_FALSE(empty.fractional_index_at_time(1));

    const TelemetryFile file = build(samples_with({0, 1, 2, 4}));
    EXPECT_EQ(file.fractional_index_at_time(3), 2.5);
    // A time this close to a sample snaps onto it. Plain interpolation between t = 2 and t = 4
    // would give 2.99999975.
    EXPECT_EQ(file.fractional_index_at_time(3.9999995), 3.0);
    EXPECT_FALSE(file.fractional_index_at_time(5));
    file.set_discontinuities_from_flags(telemetry::testing::cut_flags(file.sample_count(), {3}));
    EXPECT_FALSE(file.fractional_index_at_time(3));

    const TelemetryFile repeated = build(samples_with({0, 1, 1, 2}));
    // A repeated time stands for its last index, here 2. That also shapes the stretch before it:
    // 0.5 is halfway from index 0 to index 2, which gives 1.0 and not 0.5.
    EXPECT_EQ(repeated.fractional_index_at_time(1), 2.0);
    EXPECT_EQ(repeated.fractional_index_at_time(0.5), 1.0);
}

TEST(FractionalIndexAtDistance, InterpolatesBetweenIndexKeys) {
    auto samples = samples_with({0, 1, 2, 3, 4});
    replace_channel(samples,
                    float_channel("distance", {0.0, 10.0, std::nullopt, std::nullopt, 30.0}));
    // Only samples 1 and 4 hold distances around 20, so the search runs between them: 20 is
    // halfway from 10 to 30, and 1 + 0.5 * 3 = 2.5. Below the first distance the answer is clamped
    // to index 0, while beyond the last there is none.
    const TelemetryFile file = build(std::move(samples));
    EXPECT_EQ(file.fractional_index_at_distance(20), 2.5);
    EXPECT_EQ(file.fractional_index_at_distance(10), 1.0);
    EXPECT_EQ(file.fractional_index_at_distance(-1), 0.0);
    EXPECT_FALSE(file.fractional_index_at_distance(31));
    // The cut at 3 lies between the two samples that were joined above, so 20 can no longer be
    // placed.
    file.set_discontinuities_from_flags(telemetry::testing::cut_flags(file.sample_count(), {3}));
    EXPECT_FALSE(file.fractional_index_at_distance(20));
}

TEST(ChannelValueAt, WeightsByIndexWithoutGapThreshold) {
    auto samples = samples_with({0, 1, 2, 3, 100, 200, 300});
    std::vector<std::optional<double>> speed(7);
    speed[2] = 10.0;
    speed[6] = 30.0;
    replace_channel(samples, float_channel("speed", speed));
    std::vector<std::optional<double>> heading(7, 0.0);
    heading[3] = 350.0;
    heading[4] = 10.0;
    replace_channel(samples, float_channel("heading", heading));
    const TelemetryFile file = build(std::move(samples));
    // Index 3 is a quarter of the way from index 2 to index 6, so 10 + 0.25 * 20 = 15. Weighting
    // by time would give barely more than 10, since sample 3 is 1 s after sample 2 and sample 6 is
    // 298 s after it.
    EXPECT_EQ(file.speed_at_index(3), 15.0);
    // Before the first value present, that value is used.
    EXPECT_EQ(file.speed_at_index(1), 10.0);
    // Halfway from 350 to 10 passes through north; a plain average would give 180.
    EXPECT_EQ(file.heading_at_index(3.5), 0.0);
    EXPECT_FALSE(file.channel_value_at(LabeledChannel::Gear, 1, lerp_clamped));
}

TEST(ChannelValueAt, SpeedsReadTogetherMatchThoseReadOneByOne) {
    auto samples = samples_with({0, 1, 2, 3, 4, 5, 6, 7});
    std::vector<std::optional<double>> speed(8);
    speed[1] = 10.0;
    speed[2] = 12.0;
    speed[5] = 30.0;
    replace_channel(samples, float_channel("speed", speed));
    TelemetryFile file = build(std::move(samples));
    file.set_discontinuities_from_flags(telemetry::testing::cut_flags(file.sample_count(), {4}));
    // Covers indexes outside the file, on a value, between values, in the cut between 3 and 4, and
    // past the last value.
    const std::vector<double> indexes{-1.0, 0.0, 1.0, 1.5, 2.5, 3.9, 4.0, 5.0, 6.5, 7.0, 9.0};
    // Prefilled with a speed that the file does not hold, so a slot left unwritten fails the
    // comparison.
    std::vector<std::optional<double>> together(indexes.size(), -1.0);
    speeds_at_indexes(file, indexes, together);
    for (std::size_t i = 0; i < indexes.size(); ++i)
        EXPECT_EQ(together[i], file.speed_at_index(indexes[i])) << "index " << indexes[i];
}

TEST(PositionAtIndex, UsesSamplesPresentInBothColumns) {
    auto samples = samples_with({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    std::vector<std::optional<double>> lat(10);
    std::vector<std::optional<double>> lon(10);
    for (int i = 0; i < 10; ++i) {
        lat[i] = i;
    }
    lon[0] = 100.0;
    lon[8] = 108.0;
    replace_channel(samples, float_channel("latitude", lat));
    replace_channel(samples, float_channel("longitude", lon));
    const TelemetryFile file = build(std::move(samples));
    // Latitude exists everywhere but longitude only at 0 and 8, so both columns are read from
    // those two samples. At index 4 the weight is one half for each.
    EXPECT_EQ(file.position_at_index(4), (Point{4.0, 104.0}));
    // Latitude 9 is present at this index but has no longitude, so the pair from sample 8 is used.
    EXPECT_EQ(file.position_at_index(9), (Point{8.0, 108.0}));
}

TEST(VideoPositionAt, InterpolatesBetweenPresentEntries) {
    auto samples = samples_with({0, 1, 2, 3, 4, 5});
    VideoPositions video(6);
    video[0] = VideoPosition{0, 10.0};
    video[4] = VideoPosition{1, 14.0};
    samples.video_positions = video;
    const TelemetryFile file = build(std::move(samples));
    // The second member is interpolated, 10 + 0.25 * 4 = 11, while the first is taken whole from
    // the nearer entry. Index 3 is nearer to entry 4 and so reports 1.
    EXPECT_EQ(file.video_position_at(1), (VideoAt{0, 11.0}));
    EXPECT_EQ(file.video_position_at(3), (VideoAt{1, 13.0}));
    EXPECT_EQ(file.video_position_at(5), (VideoAt{1, 14.0}));

    auto no_first = samples_with({0, 1, 2});
    no_first.video_positions = VideoPositions{std::nullopt, std::nullopt, VideoPosition{2, 5.0}};
    EXPECT_EQ(build(std::move(no_first)).video_position_at(0), (VideoAt{2, 5.0}));
    EXPECT_FALSE(build(samples_with({0})).video_position_at(0));
}

TEST(ChannelRowValuesAt, ReadsManyRowsAtOnce) {
    const TelemetryFile file =
        build(samples_with({0, 1, 2}, {float_channel("a", {0.0, 2.0, 4.0})}));
    // Rows are channel positions. The five channels that samples_with supplies come first, so "a"
    // is row 5.
    const auto values = file.channel_row_values_at({4, 5}, 1.5);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].float_value, 1.5);
    EXPECT_EQ(values[1].float_value, 3.0);
    EXPECT_EQ(file.channel_value_by_name_at(named("a"), 0.5)->float_value, 1.0);
    EXPECT_FALSE(file.channel_value_by_name_at(named("b"), 0.5));
}

}  // namespace
}  // namespace kelvanor::telemetry
