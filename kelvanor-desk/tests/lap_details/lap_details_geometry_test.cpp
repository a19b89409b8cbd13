/*
 * Checks two layout calculations of the lap table: its total size for a list of row groups, and
 * the scroll offset that brings one column into view. The expected sizes are rebuilt here from
 * design tokens and a few pixel constants over 14, all scaled by rem. Both calculations take plain
 * values, so no window is opened.
 */
#include "kelvanor-desk/lap_details/lap_details_geometry.hpp"

#include <gtest/gtest.h>

#include "orsolt-ui/design/token_lookups.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// The rows stay default-built, since these cases differ only in row count and in whether the group
// has an outing.
LapDetailsGroup group_of(OutingKey key, std::size_t rows) {
    LapDetailsGroup group;
    group.rows.resize(rows);
    group.outing = key;
    return group;
}

constexpr OutingKey sized_outing{.index = 3, .generation = 1};
constexpr OutingKey no_outing{};

TEST(LapDetailsTableSize, GroupRowsLapRowsAndTheGapBeforeAFollowingOptimalGroupAddHeight) {
    const float rem = 28;  // twice the design base: every term doubles
    const float title_bar =
        (design::design_geometry("icon_tile") + 2 * design::design_geometry("dialog_padding")) *
        rem;
    // Dividing by 14 turns design pixels into rem, so at rem 28 the 16 pixel term gives 32.
    const float fixed = rem / 14 + title_bar +
                        2 * design::design_geometry("domain_table_inset_y") * rem +
                        design::design_geometry("domain_table_header") * rem + 16.F / 14 * rem;
    const float row = design::design_geometry("domain_table_row") * rem;
    const float group_row = 32.F / 14 * rem;
    const float gap = 12.F / 14 * rem;
    struct Case {
        const char* name;
        std::vector<LapDetailsGroup> groups;
        float height;
    };
    // A group with an outing adds its own group row, while the optimal group adds only its lap
    // row. The gap is expected only when that group follows another one.
    const Case cases[] = {
        {"no groups", {}, fixed},
        {"one outing of three laps", {group_of(sized_outing, 3)}, fixed + group_row + 3 * row},
        {"an outing, then the global optimal lap",
         {group_of(sized_outing, 3), group_of(no_outing, 1)},
         fixed + group_row + 4 * row + gap},
        {"the global optimal lap alone", {group_of(no_outing, 1)}, fixed + row},
    };
    for (const Case& c : cases) {
        const kui::Size size = lap_details_table_size(c.groups, 500, rem);
        EXPECT_NEAR(size.height, c.height, 1e-3) << c.name;
        EXPECT_NEAR(size.width,
                    500 + (2 * design::design_geometry("domain_table_inset_x") + 16.F / 14) * rem,
                    1e-3)
            << c.name;
    }
}

TEST(LapDetailsColumnScroll, AColumnComesIntoViewByTheLeastMoveAndAWideOneByItsLeftEdge) {
    const std::vector<float> widths{100, 100, 300, 100};  // columns start at 0, 100, 200, 500
    struct Case {
        const char* name;
        std::size_t column;
        float current;
        float free;
        std::optional<float> target;
    };
    // Column 3 spans 500 to 600, so a view 250 wide must start at 350 to show its right edge.
    // Column 2 is 300 wide and cannot fit, so its left edge at 200 is the target.
    const Case cases[] = {
        {"already shown", 1, 50, 200, 50},
        {"left of the view", 0, 50, 200, 0},
        {"right of the view", 3, 0, 250, 350},
        {"wider than the view", 2, 0, 250, 200},
        {"no such column", 4, 30, 200, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(column_scroll_target(widths, c.column, c.current, c.free), c.target) << c.name;
}

}  // namespace
}  // namespace kelvanor::desk
