/*
 * Checks how a stretch of the track outline is cut out between two distances, and when a stint
 * cell is excluded.
 */
#include "kelvanor-desk/widgets/track_map/sector_outline_segments.hpp"
#include "kelvanor-desk/widgets/stint/widget_value_ranges.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(BestSectorSegments, SegmentsFollowTheOutlineBetweenInterpolatedEnds) {
    const telemetry::LocalPoint points[] = {{0, 0}, {10, 0}, {20, 0}, {20, 10}};
    const double distances[] = {0, 10, 20, 30};
    const TrackOutline outline{points, distances};
    // Both ends fall halfway along an edge, so the result is (5, 0), (10, 0), (20, 0), (20, 5):
    // two interpolated ends around two outline points.
    const auto segment = outline_segment_between(outline, 5, 25);
    ASSERT_EQ(segment.size(), 4U);
    EXPECT_EQ(segment.front().east, 5);
    EXPECT_EQ(segment.back().north, 5);
    const auto whole = outline_segment_between(outline, 0, 30);
    EXPECT_EQ(whole.front().east, 0);
    EXPECT_EQ(whole.back().north, 10);
    // Two distances cannot describe four points, so the mismatch gives an empty segment.
    const double short_distances[] = {0, 10};
    EXPECT_TRUE(outline_segment_between({points, short_distances}, 0, 5).empty());
}

TEST(WidgetValueRanges, StintExclusion) {
    // The cell stays when both flags are true, and either one being false alone excludes it.
    EXPECT_FALSE(stint_cell_excluded(true, true));
    EXPECT_TRUE(stint_cell_excluded(true, false));
    EXPECT_TRUE(stint_cell_excluded(false, true));
}

}  // namespace
}  // namespace kelvanor::desk
