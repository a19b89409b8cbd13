/*
 * Checks the horizontal extents of laps, the boundaries between the laps of a stint row, and the
 * value range that grows over lap series. Extents are worked per cursor mode: 0 measures in lap
 * time, 1 in lap distance and 2 in track distance. Unknown measures give a fallback extent, and
 * values that are not finite never reach a range.
 */
#include "kelvanor-desk/widgets/stint_lap_extents.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::desk {
namespace {

TEST(StintLapExtents, FollowTheCursorMode) {
    struct Case {
        const char* name;
        StintLapMeasures lap;
        std::uint8_t mode;
        LapExtent extent;
    };
    // In mode 2 an end below the start means the lap crossed the start line, so the end becomes
    // start plus lap distance: 5200 + 5300 = 10500, not 150. Without track distances the extent
    // runs from 0 to the lap distance, here 100.
    const Case cases[] = {
        {"no lap", {.present = false}, 0, {false, 0, 0}},
        {"lap time", {.lap_time = 92.5}, 0, {true, 0, 92.5}},
        {"distance", {.lap_distance = 5300}, 1, {true, 0, 5300}},
        {"distance unknown", {}, 1, {true, 0, 0}},
        {"track distance",
         {.lap_distance = 5300, .track_distance_at_start = 10, .track_distance_at_end = 5290},
         2,
         {true, 10, 5290}},
        {"track distance wraps past the start line",
         {.lap_distance = 5300, .track_distance_at_start = 5200, .track_distance_at_end = 150},
         2,
         {true, 5200, 10500}},
        {"track distance unknown", {.lap_distance = 100}, 2, {true, 0, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stint_lap_extents({&c.lap, 1}, c.mode), std::vector<LapExtent>{c.extent})
            << c.name;
}

TEST(StintLapExtents, BoundariesAreEveryStartAndTheLastEnd) {
    // The missing lap in the middle adds no boundary: the starts 0 and 90 are followed by the last
    // end, 182. Rows without a lap still give a list, an empty one, so results line up with rows.
    const StintRow rows[] = {
        {StintRowLap{0, 90}, std::nullopt, StintRowLap{90, 182}}, {std::nullopt}, {}};
    EXPECT_EQ(stint_lap_boundaries(rows), (std::vector<std::vector<double>>{{0, 90, 182}, {}, {}}));
}

TEST(StintLapExtents, ValueRangesSkipValuesThatAreNotFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const LapSeriesValues junk{{nan, inf, -inf}};
    EXPECT_EQ(extend_value_range({}, {&junk, 1}), ValueRange{});
    const LapSeriesValues laps[] = {{{3, nan}, {-1}}, {{7, inf}}};
    EXPECT_EQ(extend_value_range({}, laps), (ValueRange{true, -1, 7}));
    EXPECT_EQ(extend_value_range({true, -5, 2}, laps), (ValueRange{true, -5, 7}));
    // NaN bounds count as unset even though the range says it is present, so the single finite
    // value 7 becomes both ends.
    EXPECT_EQ(extend_value_range({true, nan, nan}, {&laps[1], 1}), (ValueRange{true, 7, 7}));
}

}  // namespace
}  // namespace kelvanor::desk
