#include "telemetry-lib/laps/segment_channels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::CircuitSpec;
using testing::OutingBuilder;

std::vector<LapPtr> laps_of(const FileHandle& file, const TrackHandle& track) {
    std::vector<LapPtr> laps;
    for (Lap& lap : LapDetector::from_track(file, track).detect_all_laps()) {
        laps.push_back(std::make_shared<const Lap>(std::move(lap)));
    }
    return laps;
}

// An optimal lap of two outings on one track: the even outing drives every sector in 20 s, the
// quick one its second lap's first sector in 18 s and all else in 22 s, so the quick file
// supplies piece 0 and the even file pieces 1 and 2. The quick
// outing records "gear" before "boost"; the even one records only "boost".
struct TwoOutingOptimal {
    TrackHandle track = testing::make_circuit_track(CircuitSpec{});
    FileHandle even =
        OutingBuilder(CircuitSpec{}, 10.0).constant_channel("boost", 1.0).drive(200, 60.0).build();
    FileHandle quick = OutingBuilder(CircuitSpec{}, 10.0)
                           .constant_channel("gear", 3.0)
                           .constant_channel("boost", 2.0)
                           .drive(5, 60.0)
                           .drive(66, 66.0)
                           .drive(18, 54.0)
                           .drive(50, 66.0)
                           .build();
    OptimalLap lap = [this] {
        std::vector<LapPtr> laps = laps_of(even, track);
        const std::vector<LapPtr> fast = laps_of(quick, track);
        laps.insert(laps.end(), fast.begin(), fast.end());
        return *OptimalLap::from_laps(laps);
    }();
};

std::size_t channel_row(const TelemetryFile& file, const char* name) {
    const std::vector<ChannelName> names = file.channels();
    return static_cast<std::size_t>(
        std::find(names.begin(), names.end(), ChannelName("test", name)) - names.begin());
}

TEST(SegmentAtTime, FindsThePieceAndKeepsTheTimeInsideIt) {
    const TwoOutingOptimal fixture;
    const OptimalLap& lap = fixture.lap;
    ASSERT_EQ(lap.pieces.size(), 3u);
    const double end = lap.times.back();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double time;
        std::optional<std::size_t> piece;
        double kept;
    };
    const Case cases[] = {
        {"within the tolerance before the start", -5e-7, 0, 0.0},
        {"beyond the tolerance before the start", -2e-6, std::nullopt, 0.0},
        {"inside the first piece", 5.0, 0, 5.0},
        {"just before a boundary", lap.times[1] - 1e-3, 0, lap.times[1] - 1e-3},
        {"on a boundary: the later piece", lap.times[1], 1, lap.times[1]},
        {"at the very end: the last piece", end, 2, end},
        {"within the tolerance after the end", end + 5e-7, 2, end},
        {"beyond the tolerance after the end", end + 2e-6, std::nullopt, 0.0},
        {"not a number", nan, std::nullopt, 0.0},
    };
    for (const Case& c : cases) {
        const auto at = segment_at_time(lap, c.time);
        ASSERT_EQ(at.has_value(), c.piece.has_value()) << c.what;
        if (at) {
            EXPECT_EQ(at->piece, *c.piece) << c.what;
            EXPECT_EQ(at->time, c.kept) << c.what;
        }
    }
    EXPECT_FALSE(segment_at_time(OptimalLap{}, 0.0));
    // The lap's own time lookup reads a time kept at the lap's ends as the end itself.
    EXPECT_EQ(lap.position_at(LapAxis::Time, -5e-7), lap.position_at(LapAxis::Time, 0.0));
    EXPECT_EQ(lap.position_at(LapAxis::Time, end + 5e-7), lap.position_at(LapAxis::Time, end));
    EXPECT_FALSE(lap.position_at(LapAxis::Time, end + 2e-6));
}

// The lookup by time walks an optimal lap's times straight to its pieces' files: the same
// segment table and items as turning each time into a lap position and locating that.
TEST(SegmentChannelResolver, LooksAnOptimalLapUpByTimeOncePerPieceFile) {
    const TwoOutingOptimal fixture;
    const OptimalLap& lap = fixture.lap;
    ASSERT_EQ(*lap.pieces[0]->file, *fixture.quick);
    ASSERT_EQ(*lap.pieces[1]->file, *fixture.even);
    const std::vector<double> times{
        5.0, 10.0, lap.times[1] + 4.0, lap.times.back() + 1.0, lap.times[2] + 1.0, 30.0};
    const std::vector<bool> keep{true, true, true, true, true, false};
    const std::vector<ChannelName> requested{ChannelName("test", "gear"),
                                             ChannelName("test", "boost")};
    // The resolver reads the positions and flags in place: both outlive it.
    const SamplePositions positions = SamplePositions::of_list(times);
    SegmentTable table;
    SegmentChannelResolver resolver(requested, positions, keep, optimal_lap_time_lookup(lap),
                                    table);
    std::vector<SegmentItem> items;
    while (const auto item = resolver.next_segment_item()) {
        items.push_back(*item);
    }

    // The masked last time gives no item; the time after the lap is not found.
    ASSERT_EQ(items.size(), 5u);
    const std::vector<bool> found{true, true, true, false, true};
    const std::vector<std::size_t> entries{0, 0, 1, 0, 1};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].found, found[i]) << i;
        EXPECT_EQ(items[i].entry, entries[i]) << i;
        if (!items[i].found) {
            EXPECT_EQ(items[i].position, 0.0) << i;
            continue;
        }
        const auto located = lap.locate(*lap.position_at(LapAxis::Time, times[i]));
        ASSERT_TRUE(located) << i;
        EXPECT_EQ(*located->file, *table[items[i].entry].segment) << i;
        EXPECT_NEAR(items[i].position, located->index, 1e-6) << i;
    }

    // One entry per piece file, each with the channels where that file lists them.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(*table[0].segment, *fixture.quick);
    EXPECT_EQ(*table[1].segment, *fixture.even);
    const std::uint32_t quick_gear = channel_row(*fixture.quick, "gear");
    const std::uint32_t quick_boost = channel_row(*fixture.quick, "boost");
    const std::uint32_t even_boost = channel_row(*fixture.even, "boost");
    EXPECT_NE(quick_boost, even_boost);
    EXPECT_TRUE(table[0].channels[0].present);
    EXPECT_EQ(table[0].channels[0].index, quick_gear);
    EXPECT_TRUE(table[0].channels[1].present);
    EXPECT_EQ(table[0].channels[1].index, quick_boost);
    EXPECT_FALSE(table[1].channels[0].present);
    EXPECT_TRUE(table[1].channels[1].present);
    EXPECT_EQ(table[1].channels[1].index, even_boost);
}

}  // namespace
}  // namespace kelvanor::telemetry
