/*
 * Checks two operations on a finished file: measuring the memory its columns and indexes take, and
 * making a new file with computed channels added. Both start from the same four-sample file, whose
 * sizes are small enough to work out by hand. The tests also look at the storage itself, to see
 * that columns are shared with the given file and that the file is left as it was.
 */
#include "telemetry-lib/telemetry_files/worker_file_operations.hpp"

#include <gtest/gtest.h>

#include "small_files.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::build;
using testing::float_channel;
using testing::int_channel;
using testing::named;
using testing::samples_with;

// Four samples: the five mandatory channels (every value present) and a gear column with
// one gap.
TelemetryFile four_samples(bool video = false) {
    // The gear column follows the five mandatory ones, so it is channel 5. Its gap makes the
    // number of present values differ from the number of samples.
    TelemetrySamples samples =
        samples_with({0.0, 0.1, 0.2, 0.3}, {int_channel("gear", {1, 2, std::nullopt, 3})});
    if (video)
        samples.video_positions = VideoPositions(4);
    return build(std::move(samples));
}

TEST(StorageFootprint, CountsEveryColumnAndIndexOfTheFile) {
    const StorageFootprint footprint = storage_footprint(four_samples());
    EXPECT_EQ(footprint.samples, 4u);
    EXPECT_EQ(footprint.channel_count, 6u);
    // 8 x (4 times + 4 ids) + 4 x 4 revisions + 16 x 24 cells.
    EXPECT_EQ(footprint.used_bytes, 64u + 16u + 384u);
    // Time index 4 + distance index 4; presence 5 x 4 + 3; no discontinuity.
    EXPECT_EQ(footprint.index_entries, 8u + 23u);
    // Time and distance entries take 16 bytes each and presence entries 8, so the index comes to
    // 128 + 184 = 312 bytes.
    EXPECT_EQ(footprint.index_bytes, 16u * 8u + 8u * 23u);

    // Video positions add 24 bytes a sample; a file without them adds nothing.
    EXPECT_EQ(storage_footprint(four_samples(true)).used_bytes, footprint.used_bytes + 96u);
}

TEST(StorageFootprint, ReservedBytesExceedUsedByTheSpareCapacityOfTheColumns) {
    const TelemetryFile file = four_samples();
    // The read hold ends with the return statement, so it cannot block the write hold taken
    // further down.
    const auto gear_capacity = [&] {
        return file.storage().read()->channels->at(5).values.capacity();
    };
    const StorageFootprint before = storage_footprint(file);
    const std::uint64_t capacity_before = gear_capacity();
    // The write guard is a temporary and is released at the end of this statement, before the same
    // thread reads the file again.
    file.storage().write()->channels_for_change()[5].values.reserve(100);
    const StorageFootprint after = storage_footprint(file);
    // The column may reserve more than was asked for, so the expected growth is worked out from
    // the measured capacity, at 16 bytes a cell.
    ASSERT_GE(gear_capacity(), 100u);
    EXPECT_EQ(after.used_bytes, before.used_bytes);
    EXPECT_EQ(after.reserved_bytes - before.reserved_bytes,
              16u * (gear_capacity() - capacity_before));
}

TEST(DerivedChannels, AddsTheComputedChannelsAfterTheRecordedOnesAndLeavesTheFileAlone) {
    const TelemetryFile file = four_samples();
    auto extended = with_derived_channels(
        file, {float_channel("lateral g", {0.1, 0.2, 0.3, 0.4}), int_channel("lap", {1, 1, 2, 2})});
    ASSERT_TRUE(extended.has_value()) << extended.error();
    EXPECT_EQ(file.channels().size(), 6u);
    const std::vector<ChannelName> names = extended->channels();
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names[6], named("lateral g"));
    EXPECT_EQ(names[7], named("lap"));
    // The range from row 2 to row 2 includes both ends and so holds one value, the third of the
    // column, found at index 0 of the result.
    EXPECT_EQ(extended->channel_values_in(named("lateral g"), 2, 2)->value_at(0),
              SampleValue::of_float(0.3));
    // The recorded columns are shared with the given file, not copied.
    EXPECT_TRUE(extended->storage().read()->channels->at(0).values.shares_storage_with(
        file.storage().read()->channels->at(0).values));

    // With nothing to add, the new file shares the very same channel list: the comparison is
    // between the pointers, not the contents.
    auto same = with_derived_channels(file, {});
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->state_copy().channels, file.state_copy().channels);
}

TEST(DerivedChannels, RefusalsCreateNothing) {
    struct Case {
        const char* name;
        bool live;
        std::vector<TelemetryChannel> derived;
        std::string message;
    };
    // Each case breaks one rule and keeps the others, so the message shows which check refused it.
    // The name check covers the recorded channels as well as the derived ones already accepted.
    const std::vector<Case> cases = {
        {"a file still being received",
         true,
         {float_channel("x", {1, 2, 3, 4})},
         "Live telemetry cannot be extended with derived channels."},
        {"a column of another length",
         false,
         {float_channel("x", {1, 2, 3})},
         "Derived channel t::x has 3 values for 4 samples."},
        {"a recorded channel's name",
         false,
         {float_channel("speed", {1, 2, 3, 4})},
         "A channel named t::speed already exists."},
        {"the same name twice",
         false,
         {float_channel("x", {1, 2, 3, 4}), float_channel("x", {4, 3, 2, 1})},
         "A channel named t::x already exists."},
    };
    for (const Case& c : cases) {
        const TelemetryFile file = four_samples();
        // Setting an input boundary is what makes the file count as live. The column offered has
        // the right length and a new name, so nothing else can cause the refusal.
        if (c.live)
            file.storage().write()->input_boundary = 2;
        auto extended = with_derived_channels(file, c.derived);
        ASSERT_FALSE(extended.has_value()) << c.name;
        EXPECT_EQ(extended.error(), c.message) << c.name;
        EXPECT_EQ(file.channels().size(), 6u) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
