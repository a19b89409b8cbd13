// The colouring range of a track map, from the saved bounds and the laps' extremes.

#include <gtest/gtest.h>

#include "kelvanor-desk/widgets/track_map/track_map_value_range.hpp"

namespace kelvanor::desk::widgets {
namespace {

using application::records::widgets::PersistedTrackMapWidget;
using application::records::widgets::TrackMapPalette;

// One flag sets both the lower and the upper bound to automatic, so no row here mixes an automatic
// bound with a manual one. Rows with automatic bounds leave `low` and `high` at 0, and their
// expected ranges come from the laps or a fallback instead.
PersistedTrackMapWidget map(TrackMapPalette palette, bool automatic, bool logarithmic = false,
                            double low = 0.0, double high = 0.0) {
    PersistedTrackMapWidget m;
    m.palette = palette;
    m.value_min_auto = automatic;
    m.value_max_auto = automatic;
    m.logarithmic = logarithmic;
    m.value_min = low;
    m.value_max = high;
    return m;
}

TEST(TrackMapValueRange, AutomaticManualAndRepairedRanges) {
    struct Case {
        const char* name;
        PersistedTrackMapWidget widget;
        // One (minimum, maximum) pair per lap; empty when no lap has data.
        std::vector<ValueRange> laps;
        ValueRange expected;
    };
    // Equal extremes must still give a range with width: 5 to 5 widens by 0.5 each way, or on a
    // log scale by a factor of ten each way, to 0.5 and 50. Manual -2 to 3 becomes -3 to 3 under
    // green-gray-red, the larger magnitude on both sides of zero, but stays as given under
    // sequential. A log range cannot start at 0, so {0, 8} gives 0.1 to 1, and the 8 is not kept.
    // In the last row each bound comes from a different lap.
    const std::vector<Case> cases = {
        {"no lap with data", map(TrackMapPalette::sequential, true), {}, {0.0, 1.0}},
        {"no lap, diverging", map(TrackMapPalette::diverging, true), {}, {-1.0, 1.0}},
        {"constant laps", map(TrackMapPalette::sequential, true), {{5, 5}, {5, 5}}, {4.5, 5.5}},
        {"constant laps, log", map(TrackMapPalette::sequential, true, true), {{5, 5}}, {0.5, 50.0}},
        {"manual, green-gray-red",
         map(TrackMapPalette::green_gray_red, false, false, -2, 3),
         {},
         {-3.0, 3.0}},
        {"manual, sequential",
         map(TrackMapPalette::sequential, false, false, -2, 3),
         {},
         {-2.0, 3.0}},
        {"log from a zero minimum",
         map(TrackMapPalette::sequential, true, true),
         {{0, 8}},
         {0.1, 1.0}},
        {"laps' extremes", map(TrackMapPalette::viridis, true), {{1, 4}, {-2, 3}}, {-2.0, 4.0}},
    };
    for (const Case& c : cases) {
        const ValueRange range = track_map_value_range(c.widget, c.laps);
        EXPECT_DOUBLE_EQ(range.first, c.expected.first) << c.name;
        EXPECT_DOUBLE_EQ(range.second, c.expected.second) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk::widgets

#include "kelvanor-desk/widgets/track_map/track_map_legend.hpp"

namespace kelvanor::desk::widgets {
namespace {

// The magnitude picks the decimals, not the sign: -150 gets none, like 123.456, while -0.5 gets
// two, like 1.2345.
TEST(TrackMapLegend, BoundsAreShownWithFewerDecimalsAsTheyGrow) {
    EXPECT_EQ(format_track_map_legend_value(123.456), "123");
    EXPECT_EQ(format_track_map_legend_value(12.345), "12.3");
    EXPECT_EQ(format_track_map_legend_value(1.2345), "1.23");
    EXPECT_EQ(format_track_map_legend_value(-0.5), "-0.50");
    EXPECT_EQ(format_track_map_legend_value(-150.0), "-150");
    EXPECT_EQ(format_track_map_legend_value(12345.0), "12345");
}

}  // namespace
}  // namespace kelvanor::desk::widgets
