/*
 * Checks the layout snapshot that tells whether the order or the heights of page rows have
 * changed, and separately how drawn laps receive their colours and keys.
 */
#include "kelvanor-desk/page/page_row_layout.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/widgets/drawn_laps.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::desk {
namespace {

TEST(PageRowLayout, TheSnapshotChangesWithOrderAndExactHeights) {
    std::vector<PageRow> rows(2);
    rows[0].id = Uuid::random_v4();
    rows[0].height = 0.5F;
    rows[1].id = Uuid::random_v4();
    rows[1].height = 0.5F;
    const auto current = page_row_layout(rows);
    ASSERT_EQ(current.size(), 2U);
    EXPECT_TRUE(same_row_layout(current, page_row_layout(rows)));
    const std::vector<RowLayoutEntry> swapped{current[1], current[0]};
    EXPECT_FALSE(same_row_layout(current, swapped));
    // The heights differ by only 0.00001, so a comparison with a tolerance would miss this change.
    std::vector<RowLayoutEntry> taller = current;
    taller[0].height = 0.50001F;
    EXPECT_FALSE(same_row_layout(current, taller));
    // NaN is unequal to itself, so a layout holding one does not even match itself.
    std::vector<RowLayoutEntry> nan = current;
    nan[0].height = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(same_row_layout(nan, nan));
    // A matching prefix is not enough; the lengths must agree too.
    EXPECT_FALSE(same_row_layout(current, {current.data(), 1}));
}

TEST(DrawnLaps, EveryLapTakesTheColourAtItsIndex) {
    // The colour follows the index stored in the record, not the list position. The second record
    // has no handle, so it gets a colour but no key.
    const DrawnLapRecord laps[] = {{LapHandle{}, 1}, {std::nullopt, 0}};
    const auto drawn = drawn_laps_with_colors(laps);
    ASSERT_EQ(drawn.size(), 2U);
    EXPECT_EQ(drawn[0].color, lap_color(1));
    EXPECT_EQ(drawn[1].color, lap_color(0));
    const auto keys = drawn_lap_keys(laps);
    EXPECT_TRUE(keys[0].has_value());
    EXPECT_FALSE(keys[1].has_value());
}

}  // namespace
}  // namespace kelvanor::desk
