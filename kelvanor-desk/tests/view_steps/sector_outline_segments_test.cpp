#include "kelvanor-desk/widgets/sector_outline_segments.hpp"
#include "kelvanor-desk/widgets/widget_value_ranges.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(BestSectorSegments, SpansShrinkByHalfTheGapOrAQuarterOfTheirLength) {
    struct Case {
        const char* name;
        double start, end, gap;
        double shrunk_start, shrunk_end;
    };
    const Case cases[] = {
        {"short sector: a quarter", 0, 4, 10, 1, 3},
        {"long sector: half the gap", 0, 100, 10, 5, 95},
        {"no gap", 0, 100, 0, 0, 100},
        {"empty sector", 5, 5, 10, 5, 5},
        {"NaN gap", 0, 100, nan, 0, 100},
    };
    for (const Case& c : cases) {
        const auto span = shrunk_sector_span({true, c.start, c.end}, c.gap);
        EXPECT_EQ(span.start, c.shrunk_start) << c.name;
        EXPECT_EQ(span.end, c.shrunk_end) << c.name;
    }
}

TEST(BestSectorSegments, SegmentsFollowTheOutlineBetweenInterpolatedEnds) {
    const telemetry::LocalPoint points[] = {{0, 0}, {10, 0}, {20, 0}, {20, 10}};
    const double distances[] = {0, 10, 20, 30};
    const TrackOutline outline{points, distances};
    const SectorSpanEntry sectors[] = {{true, 5, 25}, {false, 0, 10}, {true, 0, 30}};
    const auto segments = best_sector_segments(
        sectors, outline,
        [](const telemetry::LocalPoint& p) {
            return MapPoint{p.east, -p.north};
        },
        0);
    ASSERT_EQ(segments.size(), 3U);
    EXPECT_EQ(segments[0], (std::vector<MapPoint>{{5, 0}, {10, 0}, {20, 0}, {20, -5}}));
    EXPECT_TRUE(segments[1].empty());
    EXPECT_EQ(segments[2].front(), (MapPoint{0, 0}));
    EXPECT_EQ(segments[2].back(), (MapPoint{20, -10}));
    const double short_distances[] = {0, 10};
    EXPECT_TRUE(outline_segment_between({points, short_distances}, 0, 5).empty());
}

TEST(WidgetValueRanges, EarliestFirstValueAndStintExclusion) {
    const std::vector<double> lists[] = {{5, 1}, {}, {3, 9}, {4}};
    EXPECT_EQ(earliest_first_value(lists), 3.0);
    EXPECT_EQ(earliest_first_value({}), std::nullopt);
    const std::vector<double> nans[] = {{-nan}, {1.0}};
    EXPECT_TRUE(std::isnan(*earliest_first_value(nans)));  // a negative NaN sorts first

    EXPECT_FALSE(stint_cell_excluded(true, true));
    EXPECT_TRUE(stint_cell_excluded(true, false));
    EXPECT_TRUE(stint_cell_excluded(false, true));
}

}  // namespace
}  // namespace kelvanor::desk
