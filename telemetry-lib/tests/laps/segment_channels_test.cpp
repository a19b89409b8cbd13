// Channels of a source made of several files, resolved once per file while its positions are
// walked.
#include <gtest/gtest.h>

#include <memory>

#include "telemetry-lib/laps/segment_channels.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::build;
using testing::float_channel;
using testing::named;
using testing::samples_with;

FileHandle file_with(std::vector<TelemetryChannel> extra) {
    return std::make_shared<const TelemetryFile>(
        build(samples_with({0.0, 1.0, 2.0}, std::move(extra))));
}

struct TwoSegments {
    // The first holds gear then rpm; the second only rpm, so rpm sits at another index.
    FileHandle first =
        file_with({float_channel("gear", {1.0, 2.0, 3.0}), float_channel("rpm", {1.0, 2.0, 3.0})});
    FileHandle second = file_with({float_channel("rpm", {4.0, 5.0, 6.0})});
    std::vector<TimedSegment> timed() const { return {{first, 0.0, 10.0}, {second, 20.0, 30.0}}; }
};

std::vector<SegmentItem> walk(SegmentChannelResolver& resolver) {
    std::vector<SegmentItem> items;
    while (auto item = resolver.next_segment_item())
        items.push_back(*item);
    return items;
}

TEST(SegmentChannels, EachSegmentIsResolvedOnceWithItsOwnIndices) {
    TwoSegments source;
    SegmentTable table;
    SegmentChannelResolver resolver(
        {named("rpm"), named("gear")},
        SegmentPositions::of_times({1.0, 2.0, 25.0, 3.0, 26.0}, std::vector<bool>(5, true)),
        timed_segment_lookup(source.timed()), table);
    const std::vector<SegmentItem> items = walk(resolver);

    ASSERT_EQ(items.size(), 5u);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].segment, source.first);
    EXPECT_EQ(table[1].segment, source.second);
    const std::vector<std::size_t> entries = {0, 0, 1, 0, 1};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_TRUE(items[i].found);
        EXPECT_EQ(items[i].entry, entries[i]) << i;
    }
    // The five mandatory channels come first: rpm is the seventh in one file, the sixth in the
    // other, and gear is missing from the second only.
    EXPECT_TRUE(table[0].channels[0].present);
    EXPECT_EQ(table[0].channels[0].index, 6u);
    EXPECT_EQ(table[0].channels[1].index, 5u);
    EXPECT_TRUE(table[1].channels[0].present);
    EXPECT_EQ(table[1].channels[0].index, 5u);
    EXPECT_FALSE(table[1].channels[1].present);
}

TEST(SegmentChannels, SkippedAndUnheldPositionsAddNothing) {
    TwoSegments source;
    SegmentTable table;
    // 15 lies between the segments; the flags skip 25 and end before the last time.
    SegmentChannelResolver resolver(
        {named("rpm")}, SegmentPositions::of_times({15.0, 25.0, 5.0, 26.0}, {true, false, true}),
        timed_segment_lookup(source.timed()), table);
    const std::vector<SegmentItem> items = walk(resolver);

    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(items[0].found);
    EXPECT_EQ(items[0].entry, 0u);
    EXPECT_EQ(items[0].position, 0.0);
    EXPECT_TRUE(items[1].found);
    EXPECT_EQ(items[1].position, 5.0);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].segment, source.first);
}

TEST(SegmentChannels, TimesJustOutsideASegmentAreClampedIntoIt) {
    TwoSegments source;
    struct Case {
        double time;
        bool found;
        double position;
    };
    const Case cases[] = {{-5e-7, true, 0.0},
                          {10.0 + 5e-7, true, 10.0},
                          {-2e-6, false, 0.0},
                          {19.9999995, true, 20.0},
                          {30.000002, false, 0.0}};
    for (const Case& c : cases) {
        SegmentTable table;
        SegmentChannelResolver resolver({named("rpm")},
                                        SegmentPositions::of_times({c.time}, {true}),
                                        timed_segment_lookup(source.timed()), table);
        const std::optional<SegmentItem> item = resolver.next_segment_item();
        ASSERT_TRUE(item) << c.time;
        EXPECT_EQ(item->found, c.found) << c.time;
        EXPECT_DOUBLE_EQ(item->position, c.position) << c.time;
        EXPECT_FALSE(resolver.next_segment_item());
    }
}

TEST(SegmentChannels, ARangeOfIndicesIsReadFromItsBase) {
    TwoSegments source;
    SegmentTable table;
    std::vector<double> asked;
    SegmentLookup lookup = [&](double position) -> std::optional<FileLocation> {
        asked.push_back(position);
        return FileLocation{position < 102.0 ? source.first : source.second, position - 100.0};
    };
    SegmentChannelResolver resolver(
        {named("gear")}, SegmentPositions::of_range(98.0, 2, 6, {true, true, false, true}), lookup,
        table);
    const std::vector<SegmentItem> items = walk(resolver);

    EXPECT_EQ(asked, (std::vector<double>{100.0, 101.0, 103.0}));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].entry, 1u);
    EXPECT_EQ(items[2].position, 3.0);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_TRUE(table[0].channels[0].present);
    EXPECT_FALSE(table[1].channels[0].present);
}

}  // namespace
}  // namespace kelvanor::telemetry
