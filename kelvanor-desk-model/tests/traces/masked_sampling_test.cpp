/*
 * Checks that the three masked collectors walk positions and mask in step and give one entry for
 * each position the mask takes, so their results line up by index.
 */
#include "kelvanor-desk-model/traces/masked_sampling.hpp"

#include <gtest/gtest.h>

#include "traces/real_laps_fixture.hpp"

namespace kelvanor::desk::traces {
namespace {

TEST(MaskedSampling, EveryTakenPositionGivesOneEntryAbsentOutsideTheLap) {
    const auto run = test::amg_laps();
    ASSERT_FALSE(run.laps.empty());
    const telemetry::LapView& lap = *run.laps.back();
    const double inside = lap.all_sample_positions().at(10);
    // With the mask below, inside + 1 is skipped and inside + 2 has no mask entry. The entries are
    // therefore inside, -1e9 and inside + 0.25, in that order.
    const auto positions =
        telemetry::SamplePositions::of_list({inside, inside + 1, -1e9, inside + 0.25, inside + 2});
    // The mask ends before the last position: the walk ends with it.
    const std::uint8_t mask[] = {1, 0, 1, 1};

    const auto points = collect_masked_positions(lap, positions, mask);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_TRUE(points[0]);
    EXPECT_FALSE(points[1]) << "outside the lap: an absent entry, not a gap";
    EXPECT_TRUE(points[2]);

    const auto headings = collect_masked_headings(lap, positions, mask);
    ASSERT_EQ(headings.size(), 3u);
    EXPECT_FALSE(headings[1]);

    const auto breaks = collect_masked_discontinuities(lap, positions, mask);
    ASSERT_EQ(breaks.size(), 3u);
    EXPECT_FALSE(breaks[1]);
    EXPECT_FALSE(breaks[2]) << "a fractional index is never a discontinuity";
}

}  // namespace
}  // namespace kelvanor::desk::traces
